#!/usr/bin/env python3
"""Writes a generated game folder for the update benchmark.

usage: make_game.py <folder> <files> <total MiB> <big file MiB> [<smallest> <largest>]

<files> files from <smallest> to <largest> bytes (1 KiB and 8 MiB unless
given), most of them small, about <total MiB> in all (as near as the range
allows), spread over 40 folders, plus one file of <big file MiB>. The content is
random over a 64-symbol alphabet, so gzip packs it to about three quarters,
and the same arguments always give the same game.
"""
import os
import random
import sys

KIB = 1024
MIB = 1024 * KIB
ALPHABET = bytes(range(0x30, 0x70))
TABLE = bytes(ALPHABET[b % len(ALPHABET)] for b in range(256))


def sizes(count, total, smallest, largest, rng):
    draws = [rng.random() for _ in range(count)]
    span = largest / smallest

    def with_skew(p):
        return [int(smallest * span ** (u ** p)) for u in draws]

    # A larger skew gives smaller files; find the one whose total fits.
    low, high = 0.05, 50.0
    for _ in range(60):
        mid = (low + high) / 2
        if sum(with_skew(mid)) > total:
            low = mid
        else:
            high = mid
    return with_skew(high)


def write(path, size, rng):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        left = size
        while left:
            n = min(left, 4 * MIB)
            out.write(rng.randbytes(n).translate(TABLE))
            left -= n


def main():
    folder, count, total_mib, big_mib = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
    smallest = int(sys.argv[5]) if len(sys.argv) > 5 else 1 * KIB
    largest = int(sys.argv[6]) if len(sys.argv) > 6 else 8 * MIB
    rng = random.Random(20240601)
    for i, size in enumerate(sizes(count, int(total_mib * MIB), smallest, largest, rng)):
        write(os.path.join(folder, "data", f"d{i % 40:02d}", f"f{i:05d}.bin"), size, rng)
    if big_mib > 0:
        write(os.path.join(folder, "Dofus Retro.exe"), int(big_mib * MIB), rng)


if __name__ == "__main__":
    main()
