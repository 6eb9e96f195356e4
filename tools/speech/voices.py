"""espeak-ng's voices and speech at 16 kHz, and which voices are kept out of training: whole
voice-variant combinations and whole speed and pitch bands. NumPy only, so measuring needs no
PyTorch."""
import subprocess

import numpy as np

import words

RATE = 16000
ENGLISH_VOICES = ["en", "en-us", "en-gb-x-rp", "en-gb-scotland", "en-029", "en-gb-x-gbclan",
                  "en-gb-x-gbcwmd", "en-us-nyc"]
VARIANTS = ["", "m1", "m2", "m3", "m4", "m5", "m6", "m7", "f1", "f2", "f3", "f4", "f5",
            "klatt", "klatt3"]
# What the phone tool's "say" uses: the plain voice at espeak-ng's own speed and pitch.
DEFAULT_SPEED, DEFAULT_PITCH = 175, 50


# Never in training; bench/accuracy measures on them.
HELD_VOICES = {"en-us+f2", "en-gb-x-rp+m3", "en-029+f4", "en-gb-scotland+klatt", "cmn+f2", "cmn+m3"}
HELD_SPEEDS = range(186, 197)
HELD_PITCHES = range(56, 63)


def held_out(voice, speed, pitch):
    return voice in HELD_VOICES or speed in HELD_SPEEDS or pitch in HELD_PITCHES


def synthesize(text, voice, speed, pitch):
    """espeak-ng's speech at 16 kHz as float samples, its own silence at both ends removed."""
    wav = subprocess.run(["espeak-ng", "-v", voice, "-s", str(speed), "-p", str(pitch), "--stdout",
                          "--", text], check=True, capture_output=True).stdout
    x = np.frombuffer(wav[44:], dtype="<i2").astype(np.float32) / 32768.0
    n = int(round(len(x) * RATE / 22050))
    y = np.fft.irfft(np.fft.rfft(x)[: n // 2 + 1], n) * (n / len(x))
    frame = np.abs(y[: len(y) // 160 * 160]).reshape(-1, 160).max(axis=1)
    loud = np.nonzero(frame > 0.02 * frame.max())[0]
    if len(loud) == 0:
        return y[:160].astype(np.float32)
    return y[max(0, loud[0] - 2) * 160: (loud[-1] + 3) * 160].astype(np.float32)


class Voice:
    """A training voice: the plain one at espeak-ng's own speed and pitch, or a variant at a
    random speed and pitch, never a held-out one."""
    def __init__(self, rng, language, plain):
        self.name = "cmn" if language == "zh" else "en"
        self.speed, self.pitch = DEFAULT_SPEED, DEFAULT_PITCH
        while not plain:
            base = "cmn" if language == "zh" else rng.choice(ENGLISH_VOICES)
            variant = rng.choice(VARIANTS)
            self.name = base + ("+" + variant if variant else "")
            self.speed, self.pitch = rng.randint(140, 210), rng.randint(30, 70)
            plain = not held_out(self.name, self.speed, self.pitch)


def random_sequence(rng, language, count):
    vocabulary = words.ENGLISH if language == "en" else words.MANDARIN
    return [rng.choice(vocabulary) for _ in range(count)]


def spoken_text(sequence, language, rng):
    if language == "en":
        return " ".join(sequence)
    return ("" if rng.random() < 0.7 else " ").join(sequence)
