"""The built-in music track "Valmori": a calm ambient loop made by additive
synthesis (soft pads, a low drone, a harp arpeggio and a slow bell melody).

Every voice is mixed into a circular buffer: whatever rings past the end of the
loop is folded back onto its start, and the reverb is a circular convolution,
so the last sample leads into the first without a seam.

Writes a 16-bit stereo WAV at 48 kHz; make_assets.sh encodes it with lame."""
import sys
import wave

import numpy as np

RATE = 48000
BEAT = 1.25  # 48 beats per minute
BAR = 4 * BEAT
# One chord per bar; the last one (A) leads back into the first (Dm).
CHORDS = [
    ("D", "m"), ("Bb", ""), ("F", ""), ("C", ""),
    ("D", "m"), ("G", "m"), ("Bb", ""), ("C", ""),
    ("D", "m"), ("Bb", ""), ("G", "m"), ("A", "sus"),
]
LENGTH = len(CHORDS) * BAR  # 60 seconds
N = int(round(LENGTH * RATE))

NOTE = {"C": 0, "C#": 1, "D": 2, "Eb": 3, "E": 4, "F": 5, "F#": 6, "G": 7, "Ab": 8, "A": 9, "Bb": 10, "B": 11}
QUALITY = {"m": (0, 3, 7), "": (0, 4, 7), "sus": (0, 5, 7)}


def freq(midi):
    return 440.0 * 2.0 ** ((midi - 69) / 12.0)


def chord_notes(root, quality, octave):
    base = 12 * (octave + 1) + NOTE[root]
    return [base + i for i in QUALITY[quality]]


class Loop:
    """A stereo circular mix buffer."""

    def __init__(self):
        self.buf = np.zeros((2, N))

    def add(self, start_s, signal, pan):
        start = int(round(start_s * RATE)) % N
        idx = (start + np.arange(signal.size)) % N
        left = np.cos((pan + 1) * np.pi / 4)
        right = np.sin((pan + 1) * np.pi / 4)
        np.add.at(self.buf[0], idx, signal * left)
        np.add.at(self.buf[1], idx, signal * right)


def envelope(n, attack, release):
    t = np.arange(n) / RATE
    a = np.clip(t / attack, 0, 1)
    r = np.clip((n / RATE - t) / release, 0, 1)
    return np.sin(a * np.pi / 2) ** 2 * np.sin(r * np.pi / 2) ** 2


def pad_voice(f, dur, gen):
    """A warm string-like pad: detuned additive partials with a slow shimmer."""
    n = int(dur * RATE)
    t = np.arange(n) / RATE
    out = np.zeros(n)
    for detune in (-0.12, 0.0, 0.13):
        ff = f * 2 ** (detune / 12)
        phase = gen.uniform(0, 2 * np.pi)
        for k in range(1, 7):
            amp = 1.0 / (k ** 1.6)
            vib = 1 + 0.0015 * np.sin(2 * np.pi * 0.21 * t + k)
            out += amp * np.sin(2 * np.pi * ff * k * t * vib + phase * k)
    return out * envelope(n, 1.6, 1.8) / 3.0


def bell(f, dur):
    """A soft mallet/bell tone with inharmonic partials that die away."""
    n = int(dur * RATE)
    t = np.arange(n) / RATE
    parts = ((1.0, 1.0, 1.4), (2.0, 0.35, 0.9), (3.01, 0.12, 0.6), (4.2, 0.05, 0.35))
    out = np.zeros(n)
    for ratio, amp, decay in parts:
        out += amp * np.sin(2 * np.pi * f * ratio * t) * np.exp(-t / decay)
    attack = np.clip(t / 0.012, 0, 1)
    return out * attack * envelope(n, 0.001, 0.3)


def harp(f, dur):
    n = int(dur * RATE)
    t = np.arange(n) / RATE
    out = np.zeros(n)
    for k in range(1, 6):
        out += (0.6 ** k) * np.sin(2 * np.pi * f * k * t) * np.exp(-t * (1.2 + 0.9 * k))
    return out * np.clip(t / 0.004, 0, 1) * envelope(n, 0.001, 0.2)


def drone(loop):
    """A low D and A that breathe slowly, two cycles per loop so they wrap cleanly."""
    t = np.arange(N) / RATE
    swell = 0.75 + 0.25 * np.sin(2 * np.pi * t / (LENGTH / 2))
    for midi, amp in ((38, 0.07), (45, 0.04)):
        f = freq(midi)
        # a whole number of cycles across the loop keeps the join seamless
        f = round(f * LENGTH) / LENGTH
        sig = amp * swell * (np.sin(2 * np.pi * f * t) + 0.2 * np.sin(4 * np.pi * f * t))
        loop.add(0, sig, 0.0)


def pads(loop, gen):
    for bar, (root, quality) in enumerate(CHORDS):
        notes = chord_notes(root, quality, 3)
        # voice leading: keep the pad between A3 and A4
        notes = [m + 12 if m < 57 else m for m in notes]
        for i, m in enumerate(sorted(notes)):
            sig = 0.05 * pad_voice(freq(m), BAR + 1.8, gen)
            loop.add(bar * BAR - 0.4, sig, (-0.5, 0.0, 0.5)[i])
        bass = chord_notes(root, quality, 2)[0]
        sig = 0.06 * pad_voice(freq(bass), BAR + 1.0, gen)
        loop.add(bar * BAR, sig, 0.0)


def arpeggio(loop):
    """A harp in eighth notes up and down the chord, quiet and panned wide."""
    pattern = (0, 1, 2, 3, 2, 1, 2, 1)
    for bar, (root, quality) in enumerate(CHORDS):
        notes = chord_notes(root, quality, 4)
        notes = notes + [notes[0] + 12]
        for step, p in enumerate(pattern):
            when = bar * BAR + step * BEAT / 2
            pan = -0.6 + 1.2 * (p / 3)
            loop.add(when, 0.05 * harp(freq(notes[p]), 2.2), pan)


def melody(loop, gen):
    """A slow bell melody in D minor; each bar picks chord tones and passing notes."""
    scale = [62, 64, 65, 67, 69, 70, 72, 74, 76, 77]  # D minor, D4..F5
    rhythm_bank = [(2.0, 2.0), (1.0, 1.0, 2.0), (3.0, 1.0), (2.0, 1.0, 1.0), (4.0,)]
    current = 69
    for bar, (root, quality) in enumerate(CHORDS):
        if bar % 4 == 3 and bar != len(CHORDS) - 1:
            rhythm = (2.0, 2.0)
        else:
            rhythm = rhythm_bank[int(gen.integers(len(rhythm_bank)))]
        tones = [m for m in scale if (m - NOTE[root]) % 12 in QUALITY[quality]]
        beat = 0.0
        for i, length in enumerate(rhythm):
            if i == 0 or gen.uniform() < 0.6:
                choice = min(tones, key=lambda m: abs(m - current) + gen.uniform(0, 4))
            else:
                near = [m for m in scale if 0 < abs(m - current) <= 3]
                choice = near[int(gen.integers(len(near)))]
            current = choice
            when = bar * BAR + beat * BEAT
            loop.add(when, 0.16 * bell(freq(choice), length * BEAT + 2.0), 0.15)
            beat += length


def reverb(mix, gen):
    """A circular convolution with a decaying noise tail, different per channel."""
    length = int(3.2 * RATE)
    t = np.arange(length) / RATE
    out = np.empty_like(mix)
    for ch in range(2):
        ir = gen.normal(0, 1, length) * np.exp(-t / 0.9)
        # darker tail: a simple one-pole smoothing
        for _ in range(2):
            ir = np.convolve(ir, np.array([0.5, 0.5]), mode="same")
        ir[:int(0.02 * RATE)] = 0
        ir /= np.sqrt(np.sum(ir ** 2))
        padded = np.zeros(N)
        padded[:length] = ir
        wet = np.fft.irfft(np.fft.rfft(mix[ch]) * np.fft.rfft(padded), n=N)
        out[ch] = 0.72 * mix[ch] + 0.5 * wet
    return out


def main(out):
    gen = np.random.default_rng(20240601)
    loop = Loop()
    drone(loop)
    pads(loop, gen)
    arpeggio(loop)
    melody(loop, gen)
    mix = reverb(loop.buf, gen)
    mix *= 0.89 / np.max(np.abs(mix))  # peak at about -1 dBFS
    dither = gen.uniform(-0.5, 0.5, mix.shape) + gen.uniform(-0.5, 0.5, mix.shape)
    pcm = np.clip(np.rint(mix * 32767 + dither), -32768, 32767).astype("<i2")
    with wave.open(out, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm.T.tobytes())


if __name__ == "__main__":
    main(sys.argv[1])
