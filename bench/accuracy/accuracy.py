"""Word error rate (English) and character error rate (Mandarin) of the test speech model on
held-out speech (voice-variant combinations and speed and pitch bands kept out of its training,
tools/speech/voices.py), per voice, through the engine builds given on the command line; and how
often each build after the first gives the first build's text. The utterances take turns: with
silence around them, ending in the last 0.05 s of a 30-s recording, across 30 s in a 31-s one and
across 60 s in a 61-s one; every recording carries a faint noise floor. For the recordings whose
speech crosses a window boundary it also counts those that come back as every word once and in
order.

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

# (voice, speed, pitch, language): the plain voices the phone's "say" uses (trained on), the
# held-out variants, and trained variants at a held-out speed or pitch.
VOICES = [("en", 175, 50, "en"), ("en-us+f2", 160, 45, "en"), ("en-gb-x-rp+m3", 150, 40, "en"),
          ("en-029+f4", 170, 35, "en"), ("en-gb-scotland+klatt", 180, 45, "en"),
          ("en-us", 190, 50, "en"), ("en-gb-x-rp+f1", 160, 60, "en"),
          ("cmn", 175, 50, "zh"), ("cmn+f2", 160, 45, "zh"), ("cmn+m3", 150, 40, "zh"),
          ("cmn+m1", 192, 58, "zh")]
SEED = 4242
RATE = voices.RATE


def utterances(voice, language, count):
    rng = random.Random(f"{SEED}|{voice}")
    return [voices.random_sequence(rng, language, rng.randint(2, 8)) for _ in range(count)]


def placed(samples, k):
    """Utterance k's recording and whether its speech crosses a window boundary: 0.3 s of
    silence around it, or ending 0.03 s before the end of 30 s, or from 29.6 s in 31 s, or from
    59.6 s in 61 s (across the boundary when longer than 0.4 s)."""
    if k % 4 == 0:
        x = np.zeros(len(samples) + int(0.9 * RATE), dtype=np.float32)
        at = int(0.3 * RATE)
    elif k % 4 == 1:
        x = np.zeros(30 * RATE, dtype=np.float32)
        at = len(x) - int(0.03 * RATE) - len(samples)
    else:
        boundary = 30 if k % 4 == 2 else 60
        at = int((boundary - 0.4) * RATE)
        x = np.zeros(max((boundary + 1) * RATE, at + len(samples) + int(0.3 * RATE)), dtype=np.float32)
    x[at:at + len(samples)] += samples
    noise = np.random.default_rng(len(x)).standard_normal(len(x)).astype(np.float32) * (32 / 32768)
    return x + noise, k % 4 >= 2 and len(samples) > int(0.4 * RATE)


def request(samples):
    return bytes([0]) + np.clip(np.round(samples * 32768), -32768, 32767).astype("<i2").tobytes()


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
    whole = {name: [0, 0] for name, _ in builds}  # crossing recordings: every word once, in order
    print(f"{'voice':24} {'lang':4} {'n':>3} " + " ".join(f"{name:>12}" for name, _ in builds))
    for voice, speed, pitch, language in VOICES:
        errors = {name: [0, 0] for name, _ in builds}
        for k, sequence in enumerate(utterances(voice, language, count)):
            text = voices.spoken_text(sequence, language, random.Random(0))
            recording, crosses = placed(voices.synthesize(text, voice, speed, pitch), k)
            said = request(recording)
            expected = units(" ".join(sequence) if language == "en" else "".join(sequence), language)
            outputs = {}
            for name, command in builds:
                run = subprocess.run(shlex.split(command) + [model, language], input=said, capture_output=True)
                outputs[name] = run.stdout.decode("utf-8", "replace").strip() if run.returncode == 0 else "<failed>"
                errors[name][0] += distance(expected, units(outputs[name], language))
                errors[name][1] += len(expected)
                if crosses:
                    whole[name][0] += units(outputs[name], language) == expected
                    whole[name][1] += 1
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
    print("across a window boundary,   " + " ".join(f"{100.0 * w / max(1, n):11.1f}%" for w, n in whole.values()) +
          "  every word once and in order (" + ", ".join(f"{w} of {n}" for w, n in whole.values()) + ")")
    for name, (agree, n) in same.items():
        print(f"{name}: the same text as {builds[0][0]} on {agree} of {n} utterances ({100.0 * agree / max(1, n):.0f} %)")


if __name__ == "__main__":
    main()
