#!/usr/bin/env bash
# Remakes every picture, the window icons and the music track under ui/.
# Deterministic: fixed seeds, so a second run gives the same files.
# Needs Debian's python3-pil, python3-numpy, lame and fonts-dejavu-core.
set -euo pipefail
tools="$(cd "$(dirname "$0")" && pwd)"
ui="$(dirname "$tools")"
py=/usr/bin/python3  # Debian's interpreter, where python3-pil and python3-numpy live
export PYTHONDONTWRITEBYTECODE=1

mkdir -p "$ui/assets/classes" "$ui/audio" "$ui/icons"
cd "$tools"
"$py" draw_hero.py "$ui/assets/hero.png"
"$py" draw_cards.py "$ui/assets/news.png" "$ui/assets/community.png"
"$py" draw_emblems.py "$ui"
"$py" draw_classes.py "$ui/assets/classes"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$py" make_music.py "$work/valmori.wav"
# Constant bit rate at 48 kHz and no ID3 tag, so the first frame opens the file.
lame --quiet --cbr -b 192 --resample 48 -q 2 --noreplaygain "$work/valmori.wav" "$ui/audio/valmori.mp3"
echo "assets written under $ui"
