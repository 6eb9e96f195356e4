"""What a training checkpoint's encoder already tells apart: the words of its CTC classifier
(greedy, repeats and blanks dropped) on the first window of bench/accuracy's utterances that
start near a recording's start or end 0.03 s before 30 s, beside the library's text for the
same recording from a model file, as word (English) or character (Mandarin) error rates.

    encoder_words.py CHECKPOINT MODEL COUNT VOICE[,VOICE...]

CHECKPOINT is train.py's checkpoint.pt (the classifier is never exported), MODEL a ggml file,
COUNT utterances per voice (as accuracy.py draws them; only the two placements above count).
Needs the host engine (build/host/engine/whisper), PyTorch, NumPy and espeak-ng."""
import os
import random
import subprocess
import sys

import torch

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(root, "bench", "accuracy"))
import accuracy  # noqa: E402
import features  # noqa: E402
import model as whisper  # noqa: E402
import words  # noqa: E402

PLACES = ("start", "window end")


def encoder_text(m, recording, language):
    mel = features.recording_features(recording)[:, :features.WINDOW_FRAMES].unsqueeze(0)
    with torch.no_grad():
        classes = m.ctc(m.encoder(mel)).argmax(-1)[0].tolist()
    said, last = [], None
    for c in classes:
        if c != last and c != whisper.CTC_BLANK:
            said.append(words.STRINGS[c + words.BYTE_TOKENS].decode().strip())
        last = c
    return (" " if language == "en" else "").join(said)


def library_text(model_file, recording, language):
    run = subprocess.run([os.path.join(root, "build", "host", "engine", "whisper"), model_file, language],
                         input=accuracy.request(recording), capture_output=True)
    return run.stdout.decode("utf-8", "replace").strip() if run.returncode == 0 else "<failed>"


def main():
    checkpoint, model_file, count, chosen = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4].split(",")
    saved = torch.load(checkpoint)
    m = whisper.Whisper(**saved["shape"])
    m.load_state_dict(saved["average"])
    m.eval()
    print(f"{'voice':22} " + " ".join(f"{'encoder ' + p:>19} {'library ' + p:>19}" for p in PLACES))
    for voice, speed, pitch, language in [v for v in accuracy.VOICES if v[0] in chosen]:
        errors = {(who, k): [0, 0] for who in ("encoder", "library") for k in range(len(PLACES))}
        for k, sequence in enumerate(accuracy.utterances(voice, language, count)):
            if k % 4 >= len(PLACES):
                continue
            text = accuracy.voices.spoken_text(sequence, language, random.Random(0))
            recording, _ = accuracy.placed(accuracy.voices.synthesize(text, voice, speed, pitch), k)
            expected = accuracy.units(" ".join(sequence) if language == "en" else "".join(sequence), language)
            for who, said in (("encoder", encoder_text(m, recording, language)),
                              ("library", library_text(model_file, recording, language))):
                errors[who, k % 4][0] += accuracy.distance(expected, accuracy.units(said, language))
                errors[who, k % 4][1] += len(expected)
        print(f"{voice:22} " + " ".join(f"{100.0 * errors['encoder', k][0] / max(1, errors['encoder', k][1]):18.1f}% "
                                        f"{100.0 * errors['library', k][0] / max(1, errors['library', k][1]):18.1f}%"
                                        for k in range(len(PLACES))), flush=True)


if __name__ == "__main__":
    main()
