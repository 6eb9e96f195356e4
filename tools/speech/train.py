"""Trains the test speech model and writes it in whisper.cpp's format.

    /usr/bin/python3 tools/speech/train.py --out DIR [--seed 20] [--steps N] ...

Examples are made on the fly (speech.py) from the seed: example i comes from its own
generator alone, so the data does not depend on the number of workers or which of them made
it; a checkpoint holds which examples wait for a batch and the batch picker's state, so a
resume replays the same steps. `--init FILE` starts from a model file (the committed one), so
that no checkpoint has to outlive a machine. Most steps see only the part
of each 30-s window that holds its speech (the encoder's positions kept, the silent rest left
out); the last steps see whole windows, as the library runs the model."""
import os

# Idle training threads sleep rather than spin, so that a busy machine (or the example makers
# on the same processors) does not stall every step.
os.environ.setdefault("OMP_WAIT_POLICY", "PASSIVE")

import argparse  # noqa: E402
import collections  # noqa: E402
import copy
import math
import multiprocessing
import random
import sys
import time

import numpy as np
import torch

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ggml  # noqa: E402
import model as whisper  # noqa: E402
import speech  # noqa: E402
import words  # noqa: E402

WORD_ID_SET = set(words.WORD_IDS)
FRAMES = 3000
MARGIN = 40  # frames of context kept around the speech of a cropped window


def make_example(args):
    seed, i, plain_share, most_words, easy = args
    mel, start, target, w, language = speech.example(random.Random(seed * 1_000_003 + i),
                                                     plain_share, most_words, easy)
    lo, hi = (int(v) // 160 for v in w.span)
    return mel.half().numpy(), start, target, lo, hi, i


def quiet_worker(cores):
    torch.set_num_threads(1)
    if cores:
        os.sched_setaffinity(0, cores)


def examples(seed, replay, first, workers, cores, plain_share, most_words, easy, ahead=64):
    """Examples `replay` (in that order), then first, first + 1, ..., at most `ahead` of them
    made before use."""
    context = multiprocessing.get_context("spawn")
    with context.Pool(workers, initializer=quiet_worker, initargs=(cores,)) as pool:
        waiting = collections.deque(pool.apply_async(make_example, ((seed, i, plain_share, most_words, easy),))
                                    for i in replay)
        i = first
        while True:
            while len(waiting) < ahead:
                waiting.append(pool.apply_async(make_example, ((seed, i, plain_share, most_words, easy),)))
                i += 1
            yield waiting.popleft().get()


def crop_length(items, full):
    if full:
        return FRAMES
    need = max(hi - lo for _, _, _, lo, hi, _ in items) + 2 * MARGIN
    length = max(300, int(math.ceil(need / 100.0)) * 100)
    return FRAMES if length > 2000 else length


def make_batch(items, full, rng, index):
    length = crop_length(items, full)
    mels, offsets = [], []
    for mel, _, _, lo, hi, _ in items:
        first = max(0, min(hi + MARGIN, FRAMES) - length)
        last = max(first, min(max(lo - MARGIN, 0), FRAMES - length))
        c = rng.randint(first // 2, last // 2) * 2
        mels.append(torch.from_numpy(mel[:, c:c + length].astype(np.float32)))
        offsets.append(c // 2)
    width = max(len(s) + len(t) - 1 for _, s, t, _, _, _ in items)
    tokens = torch.zeros(len(items), width, dtype=torch.long)
    labels = torch.full((len(items), width), -1, dtype=torch.long)
    for b, (_, start, target, _, _, _) in enumerate(items):
        sequence = start + target
        tokens[b, :len(sequence) - 1] = torch.tensor(sequence[:-1])
        labels[b, len(start) - 1:len(sequence) - 1] = index[torch.tensor(target)]
    spoken = [[t for t in target if t in WORD_ID_SET] for _, _, target, _, _, _ in items]
    return torch.stack(mels), torch.tensor(offsets), tokens, labels, spoken


def weights_of(labels, index, rare):
    """Each predicted token's weight in the loss: `rare` for the tokens that the examples seldom
    hold and that the product's faults show through (the padding marker, and the second
    timestamp of a pair, which starts a segment after a pause), 1 for the rest."""
    stamp = labels >= index[words.TIMESTAMP_BEGIN]
    second = torch.zeros_like(stamp)
    second[:, 1:] = stamp[:, 1:] & stamp[:, :-1]
    weights = torch.ones(labels.shape)
    weights[(labels == index[words.PADDING]) | second] = rare
    return weights


def learning_rate(step, steps, peak, warmup=150):
    if step < warmup:
        return peak * (step + 1) / warmup
    return peak * (0.1 + 0.9 * 0.5 * (1 + math.cos(math.pi * (step - warmup) / max(1, steps - warmup))))


def save(m, average, optimizer, step, out, data):
    """`data`: the example indices waiting for a batch, the next index and the picker's state."""
    torch.save({"model": m.state_dict(), "average": average.state_dict(), "optimizer": optimizer.state_dict(),
                "step": step, "shape": m.shape, "data": data}, os.path.join(out, "checkpoint.tmp"))
    os.replace(os.path.join(out, "checkpoint.tmp"), os.path.join(out, "checkpoint.pt"))
    ggml.export(average, os.path.join(out, "model.tmp"))
    os.replace(os.path.join(out, "model.tmp"), os.path.join(out, f"ggml-speech-{step}.bin"))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--out", required=True)
    p.add_argument("--seed", type=int, default=20)
    p.add_argument("--steps", type=int, default=3000)
    p.add_argument("--full-from", type=float, default=0.8, help="fraction of steps after which windows are whole")
    p.add_argument("--full-every", type=int, default=0,
                   help="also make every K-th step (before --full-from) a batch of whole windows")
    p.add_argument("--batch", type=int, default=24)
    p.add_argument("--full-batch", type=int, default=8)
    p.add_argument("--lr", type=float, default=2e-3)
    p.add_argument("--state", type=int, default=128)
    p.add_argument("--encoder-layers", type=int, default=2)
    p.add_argument("--decoder-layers", type=int, default=None,
                   help="1 for fresh weights; with --init, more than the file's adds blocks that start as identities")
    p.add_argument("--heads", type=int, default=2)
    p.add_argument("--ctc-weight", type=float, default=0.5, help="weight of the encoder's CTC loss")
    p.add_argument("--rare-weight", type=float, default=1.0,
                   help="loss weight of the padding marker and of a pair's second timestamp")
    p.add_argument("--threads", type=int, default=6)
    p.add_argument("--workers", type=int, default=2)
    p.add_argument("--data-cores", default="", help="processors for the example makers, e.g. 13,14; "
                   "the training threads keep off them")
    p.add_argument("--save-every", type=int, default=250)
    p.add_argument("--average", type=float, default=0.99,
                   help="decay of the weights' moving average, which is what gets exported")
    p.add_argument("--resume", action="store_true")
    p.add_argument("--init", help="start from this model file (ggml) rather than fresh weights")
    p.add_argument("--stop-at", type=int, help="end (and save) after this step, before --steps")
    p.add_argument("--plain-share", type=float, default=0.35,
                   help="share of examples in the plain voices at espeak-ng's own speed and pitch")
    p.add_argument("--most-words", type=int, default=12)
    p.add_argument("--easy", action="store_true", help="only clean single stretches of speech near a recording's start")
    args = p.parse_args()
    if args.decoder_layers == 2:
        sys.exit("two decoder layers make whisper.cpp 1.5.5 take the model for a distilled one (no timestamps)")
    os.makedirs(args.out, exist_ok=True)
    data_cores = {int(c) for c in args.data_cores.split(",") if c}
    if data_cores:
        os.sched_setaffinity(0, os.sched_getaffinity(0) - data_cores)
    torch.set_num_threads(args.threads)
    torch.manual_seed(args.seed)
    shape = dict(n=args.state, heads=args.heads, encoder_layers=args.encoder_layers, decoder_layers=args.decoder_layers or 1)
    if args.init:
        shape, tensors = ggml.read(args.init)
        shape["decoder_layers"] = max(shape["decoder_layers"], args.decoder_layers or 0)
    if args.resume:  # the heads change no tensor's shape, so only the checkpoint knows them
        saved = torch.load(os.path.join(args.out, "checkpoint.pt"))
        shape = saved["shape"]
    m = whisper.Whisper(**shape)
    if args.init and not args.resume:
        ggml.load(m, tensors)
    optimizer = torch.optim.AdamW(m.parameters(), lr=args.lr, weight_decay=0.01, betas=(0.9, 0.98))
    step = 0
    rng = random.Random(args.seed)
    replay, first = [], 0
    if args.resume:
        m.load_state_dict(saved["model"])
        optimizer.load_state_dict(saved["optimizer"])
        step = saved["step"]
        replay, first, picker = saved["data"]
        rng.setstate(picker)
    # The exported weights are a moving average of the trained ones: a step's noise, at these batch
    # sizes, can cost a word that the average keeps.
    average = copy.deepcopy(m)
    if args.resume and "average" in saved:
        average.load_state_dict(saved["average"])
    index = m.decoder.index
    started = time.time()
    waiting = 0.0
    source = examples(args.seed, replay, first, args.workers, data_cores, args.plain_share, args.most_words, args.easy)
    pending = [next(source) for _ in replay]  # the pool as it was saved, whatever the next batch's size
    made = first
    last = min(args.steps, args.stop_at or args.steps)
    while step < last:
        full = step >= args.full_from * args.steps or (args.full_every and step % args.full_every == 0)
        size = args.full_batch if full else args.batch
        waited = time.time()
        while len(pending) < 4 * size:
            pending.append(next(source))
            made = max(made, pending[-1][5] + 1)
        waiting += time.time() - waited
        pending.sort(key=lambda e: e[4] - e[3])  # similar spans crop to similar lengths
        # Whole windows take the widest spans, which a cut window could not hold anyway.
        at = len(pending) - size if full else rng.randrange(0, len(pending) - size + 1)
        items, pending = pending[at:at + size], pending[:at] + pending[at + size:]
        mel, offsets, tokens, labels, spoken = make_batch(items, full, rng, index)
        for group in optimizer.param_groups:
            group["lr"] = learning_rate(step, args.steps, args.lr)
        audio = m.encoder(mel, offsets)
        value = whisper.loss(m.decoder(tokens, audio), labels, weights_of(labels, index, args.rare_weight))
        ctc = whisper.ctc_loss(m, audio, spoken) if args.ctc_weight else torch.zeros(())
        optimizer.zero_grad()
        (value + args.ctc_weight * ctc).backward()
        torch.nn.utils.clip_grad_norm_(m.parameters(), 1.0)
        optimizer.step()
        with torch.no_grad():
            for kept, trained in zip(average.parameters(), m.parameters()):
                kept.mul_(args.average).add_(trained, alpha=1 - args.average)
        step += 1
        if step % 10 == 0:
            print(f"step {step} loss {value.item():.4f} ctc {ctc.item():.4f} frames {mel.shape[-1]} batch {len(items)} "
                  f"elapsed {time.time() - started:.0f}s waiting for data {waiting:.0f}s", flush=True)
        if step % args.save_every == 0 or step == last:
            save(m, average, optimizer, step, args.out, ([e[5] for e in pending], made, rng.getstate()))


if __name__ == "__main__":
    main()
