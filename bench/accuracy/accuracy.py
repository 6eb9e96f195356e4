"""Word error rate (English) and character error rate (Mandarin) of the test speech model on
held-out speech (voice x word-order combinations kept out of its training), per voice, through
the engine builds given on the command line; and how often each build after the first gives the
first build's text.

    accuracy.py MODEL COUNT NAME=COMMAND... (COMMAND is the engine program, prefixed by e.g. wine)

Needs espeak-ng and NumPy (tools/speech/voices.py)."""
import os
import random
import shlex
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "speech"))
import voices  # noqa: E402

# (voice, speed, pitch, language): the plain voices the phone's "say" uses, and variants.
VOICES = [("en", 175, 50, "en"), ("en-us+f2", 160, 60, "en"), ("en-gb-x-rp+m3", 190, 40, "en"),
          ("en-029+f4", 150, 55, "en"), ("en-gb-scotland+klatt", 180, 45, "en"),
          ("cmn", 175, 50, "zh"), ("cmn+f2", 160, 60, "zh"), ("cmn+m3", 190, 40, "zh")]
SEED = 4242


def utterances(voice, language, count):
    rng = random.Random(f"{SEED}|{voice}")
    found = []
    while len(found) < count:
        sequence = voices.random_sequence(rng, language, rng.randint(2, 8))
        if voices.held_out(voice, sequence):
            found.append(sequence)
    return found


def request(samples):
    silence = np.zeros(int(0.3 * voices.RATE), dtype=np.float32)
    x = np.concatenate([silence, samples, silence, silence])
    return bytes([0]) + np.clip(np.round(x * 32768), -32768, 32767).astype("<i2").tobytes()


def distance(a, b):
    row = list(range(len(b) + 1))
    for i, x in enumerate(a, 1):
        previous, row[0] = row[0], i
        for j, y in enumerate(b, 1):
            previous, row[j] = row[j], min(row[j] + 1, row[j - 1] + 1, previous + (x != y))
    return row[-1]


def units(text, language):
    return text.split() if language == "en" else [c for c in text if not c.isspace()]


def main():
    model, count = sys.argv[1], int(sys.argv[2])
    builds = [arg.split("=", 1) for arg in sys.argv[3:]]
    totals = {name: {"en": [0, 0], "zh": [0, 0]} for name, _ in builds}
    same = {name: [0, 0] for name, _ in builds[1:]}
    print(f"{'voice':24} {'lang':4} {'n':>3} " + " ".join(f"{name:>12}" for name, _ in builds))
    for voice, speed, pitch, language in VOICES:
        errors = {name: [0, 0] for name, _ in builds}
        for sequence in utterances(voice, language, count):
            text = voices.spoken_text(sequence, language, random.Random(0))
            said = request(voices.synthesize(text, voice, speed, pitch))
            expected = units(" ".join(sequence) if language == "en" else "".join(sequence), language)
            outputs = {}
            for name, command in builds:
                run = subprocess.run(shlex.split(command) + [model, language], input=said, capture_output=True)
                outputs[name] = run.stdout.decode("utf-8", "replace").strip() if run.returncode == 0 else "<failed>"
                errors[name][0] += distance(expected, units(outputs[name], language))
                errors[name][1] += len(expected)
            for name, _ in builds[1:]:
                same[name][0] += outputs[name] == outputs[builds[0][0]]
                same[name][1] += 1
        for name, _ in builds:
            totals[name][language][0] += errors[name][0]
            totals[name][language][1] += errors[name][1]
        print(f"{voice:24} {language:4} {count:3} " +
              " ".join(f"{100.0 * e / n:11.1f}%" for e, n in errors.values()))
    print("all English (WER)          " + " ".join(f"{100.0 * t['en'][0] / max(1, t['en'][1]):11.1f}%" for t in totals.values()))
    print("all Mandarin (CER)         " + " ".join(f"{100.0 * t['zh'][0] / max(1, t['zh'][1]):11.1f}%" for t in totals.values()))
    for name, (agree, n) in same.items():
        print(f"{name}: the same text as {builds[0][0]} on {agree} of {n} utterances ({100.0 * agree / max(1, n):.0f} %)")


if __name__ == "__main__":
    main()
