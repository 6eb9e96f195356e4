"""Checks that the trainer's features are the library's: the same recordings through
features.recording_features and through whisper.cpp's own spectrogram (speech-mel, with the
mel filters the model file carries) agree within TOLERANCE everywhere.

    /usr/bin/python3 tools/speech/check_features.py SPEECH_MEL MODEL

Exit code 0 when they agree, 1 when not, 77 when PyTorch is missing (the check is skipped)."""
import subprocess
import sys

try:
    import numpy as np
    import torch  # noqa: F401
except ImportError:
    print("skipped: the trainer needs PyTorch and NumPy (see tools/speech/README.md)")
    sys.exit(77)

import os
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import features  # noqa: E402
import speech  # noqa: E402

# Normalised log-mel units ((log10 + 4) / 4): 1e-3 is a power ratio of about 1 %.
TOLERANCE = 1e-3


def recordings():
    rng = np.random.default_rng(5)
    t = np.arange(16000 * 3) / 16000
    yield "hello world, en", speech.synthesize("hello world send the message", "en", 175, 50)
    yield "你好谢谢, cmn", speech.synthesize("你好谢谢", "cmn", 175, 50)
    yield "noise, 0.3 s", rng.standard_normal(4800).astype(np.float32) * 0.1
    yield "tone and silence, 31 s", np.concatenate([0.5 * np.sin(2 * np.pi * 440 * t),
                                                   np.zeros(16000 * 28)]).astype(np.float32)


def library(tool, model, pcm):
    out = subprocess.run([tool, model], input=pcm.tobytes(), capture_output=True, check=True).stdout
    frames, mels = np.frombuffer(out[:8], dtype="<i4")
    return np.frombuffer(out[8:], dtype="<f4").reshape(mels, frames)


def main():
    tool, model = sys.argv[1], sys.argv[2]
    worst = 0.0
    for name, samples in recordings():
        pcm = np.clip(np.round(samples * 32768), -32768, 32767).astype("<i2")
        theirs = library(tool, model, pcm)
        ours = features.recording_features(pcm.astype(np.float32) / 32768).numpy()
        if ours.shape != theirs.shape:
            print(f"FAIL {name}: shape {ours.shape}, the library's {theirs.shape}")
            return 1
        difference = float(np.abs(ours - theirs).max())
        worst = max(worst, difference)
        print(f"{name}: {theirs.shape[1]} frames, largest difference {difference:.2e}")
    if worst > TOLERANCE:
        print(f"FAIL: largest difference {worst:.2e} > {TOLERANCE}")
        return 1
    print(f"agree within {TOLERANCE} (largest difference {worst:.2e})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
