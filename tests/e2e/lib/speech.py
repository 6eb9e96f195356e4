"""Recordings of espeak-ng speech for the transcription tests, in plain Python.

    speech.py OUT --seconds S [--voice V] [--speed N] [--format wav|pcm|request] [--prompt TEXT]
              [--noise LEVEL] (--at SECONDS TEXT | --end SECONDS TEXT)... [--crosses SECONDS]...

Each --at places TEXT's speech so that it starts SECONDS into the recording; --end so that it
ends SECONDS into it. The rest is silence with a faint noise floor (a microphone's, the same for
the same length), so that no stretch of a recording is the exact digital zeros that only the
engine's padding holds; the recording is exactly S seconds (16 kHz, 16-bit mono). Speech that would not fit is an error (exit 2), so a test never sends less than it
meant to, and so is speech over other speech, and so is a --crosses time that no piece of speech
starts before and ends after (a check that says its words cross a window boundary does). Prints, for each piece, where its speech starts and ends."""
import argparse
import math
import random
import struct
import subprocess
import sys

RATE = 16000
HALF_TAPS = 16


def espeak(text, voice, speed):
    wav = subprocess.run(["espeak-ng", "-v", voice, "-s", str(speed), "--stdout", "--", text],
                         check=True, capture_output=True).stdout
    rate = struct.unpack_from("<I", wav, 24)[0]
    data = wav[44:]
    return rate, list(struct.unpack("<%dh" % (len(data) // 2), data[: len(data) // 2 * 2]))


def resample(samples, source):
    """Windowed-sinc resampling to 16 kHz."""
    cutoff = 0.95 * min(source, RATE) / (2.0 * source)
    out = []
    for i in range(len(samples) * RATE // source):
        at = i * source / RATE
        centre = int(math.floor(at))
        total = weights = 0.0
        for j in range(centre - HALF_TAPS + 1, centre + HALF_TAPS + 1):
            x = at - j
            phase = math.pi * (x / HALF_TAPS + 1)
            w = 0.42 - 0.5 * math.cos(phase) + 0.08 * math.cos(2 * phase)
            s = 2 * cutoff * (1.0 if x == 0 else math.sin(math.pi * 2 * cutoff * x) / (math.pi * 2 * cutoff * x))
            weights += s * w
            if 0 <= j < len(samples):
                total += s * w * samples[j]
        out.append(max(-32768, min(32767, int(round(total / weights)))))
    return out


def trimmed(samples):
    """The speech without espeak-ng's own silence around it."""
    loud = [i for i, s in enumerate(samples) if abs(s) > 300]
    if not loud:
        return samples
    return samples[max(0, loud[0] - 160): loud[-1] + 160]


def noise_floor(total, level):
    """`total` samples of white noise whose standard deviation is `level` (in 16-bit steps)."""
    rng = random.Random(total)
    return [int(round(rng.gauss(0.0, level))) for _ in range(total)] if level > 0 else [0] * total


def main():
    p = argparse.ArgumentParser()
    p.add_argument("out")
    p.add_argument("--seconds", type=float, required=True)
    p.add_argument("--voice", default="en")
    p.add_argument("--speed", type=int, default=175)
    p.add_argument("--format", choices=["wav", "pcm", "request"], default="wav")
    p.add_argument("--prompt", default="")
    p.add_argument("--noise", type=float, default=32.0,
                   help="the noise floor's standard deviation in 16-bit steps (0: exact zeros)")
    p.add_argument("--at", nargs=2, action="append", default=[], metavar=("SECONDS", "TEXT"))
    p.add_argument("--end", nargs=2, action="append", default=[], metavar=("SECONDS", "TEXT"))
    p.add_argument("--crosses", type=float, action="append", default=[])
    args = p.parse_args()
    total = int(round(args.seconds * RATE))
    recording = noise_floor(total, args.noise)
    pieces = [(float(s), t, False) for s, t in args.at] + [(float(s), t, True) for s, t in args.end]
    placed = []
    for seconds, text, ending in pieces:
        rate, samples = espeak(text, args.voice, args.speed)
        speech = trimmed(resample(samples, rate) if rate != RATE else samples)
        start = int(round(seconds * RATE)) - (len(speech) if ending else 0)
        if start < 0 or start + len(speech) > total:
            print(f"speech.py: '{text}' ({len(speech) / RATE:.2f} s) does not fit at {seconds} s", file=sys.stderr)
            return 2
        for other_start, other_end, other in placed:
            if start < other_end and other_start < start + len(speech):
                print(f"speech.py: '{text}' would overlap '{other}'", file=sys.stderr)
                return 2
        placed.append((start, start + len(speech), text))
        for i, s in enumerate(speech):
            recording[start + i] = max(-32768, min(32767, recording[start + i] + s))
        print(f"{text}: {start / RATE:.2f} s to {(start + len(speech)) / RATE:.2f} s")
    for seconds in args.crosses:
        at = int(round(seconds * RATE))
        if not any(start < at < end for start, end, _ in placed):
            print(f"speech.py: no speech crosses {seconds} s", file=sys.stderr)
            return 2
    pcm = struct.pack("<%dh" % total, *recording)
    with open(args.out, "wb") as out:
        if args.format == "wav":
            out.write(b"RIFF" + struct.pack("<I", 36 + len(pcm)) + b"WAVEfmt " +
                      struct.pack("<IHHIIHH", 16, 1, 1, RATE, 2 * RATE, 2, 16) + b"data" + struct.pack("<I", len(pcm)))
        elif args.format == "request":
            prompt = args.prompt.encode()
            out.write(bytes([len(prompt)]) + prompt)
        out.write(pcm)
    return 0


if __name__ == "__main__":
    sys.exit(main())
