"""Greedy decoding of one window as the library does it with timestamps on: the logit rules
of whisper.cpp 1.5.5 (blank and end suppressed first, first timestamp at most 1 s, timestamps in
pairs and increasing, a timestamp whenever their total probability beats every text token)."""
import torch

import words

INITIAL_LIMIT = words.TIMESTAMP_BEGIN + 50


def full_logits(active_logits):
    full = torch.zeros(words.N_VOCAB)
    full[torch.tensor(words.ACTIVE)] = active_logits
    return full


def constrain(logits, sequence):
    beg = words.TIMESTAMP_BEGIN
    logits[words.NO_TIMESTAMPS] = float("-inf")
    for special in (words.SOT, words.TRANSLATE, words.TRANSCRIBE, words.PREV, 50360, 50362):
        logits[special] = float("-inf")
    logits[words.SOT + 1: words.SOT + 100] = float("-inf")
    if not sequence:
        logits[words.EOT] = float("-inf")
        logits[ord(" ")] = float("-inf")
        logits[INITIAL_LIMIT + 1:] = float("-inf")
    last_ts = len(sequence) > 0 and sequence[-1] >= beg
    before_ts = len(sequence) < 2 or sequence[-2] >= beg
    if last_ts:
        if before_ts:
            logits[beg:] = float("-inf")
        else:
            logits[:words.EOT] = float("-inf")
    stamps = [t for t in sequence if t > beg]
    if stamps:
        logits[beg:stamps[-1]] = float("-inf")
    logprobs = torch.log_softmax(logits, -1)
    if torch.logsumexp(logprobs[beg:], -1) > logprobs[:beg].max():
        logits[:beg] = float("-inf")
    return logits


@torch.no_grad()
def decode(m, mel, start, limit=60):
    """Tokens the library would pick for one window after the `start` tokens."""
    audio = m.encoder(mel[None])
    sequence = []
    for _ in range(limit):
        tokens = torch.tensor([start + sequence])
        logits = full_logits(m.decoder(tokens, audio)[0, -1])
        token = int(constrain(logits, sequence).argmax())
        sequence.append(token)
        if token == words.EOT:
            break
    return sequence


def text_of(sequence):
    pieces = []
    for t in sequence:
        if t < words.EOT:
            pieces.append(words.STRINGS[t].decode("utf-8", "replace"))
    return "".join(pieces)
