"""Synthetic speech and its targets, deterministic from a seed: espeak-ng speaking random
sequences of the known words, placed in a 30-s window as the library's decoding loop meets
them (at the start of a recording, after a seek, cut by the window's end), with the tokens the
library should decode for that window."""
import numpy as np
import torch

import features
import words
from voices import RATE, Voice, random_sequence, spoken_text, synthesize  # noqa: F401

WINDOW = 30 * RATE
CONTEXT = features.FRAME // 2


class Unit:
    """A stretch of continuous speech: its words and samples."""
    def __init__(self, sequence, audio):
        self.sequence, self.audio = sequence, audio


def other_audio(rng, language, voice):
    """Other speech of the same recording, for a fragment or the recording's loudest level."""
    return make_units(rng, language, voice, rng.randint(1, 2))[0].audio


def make_units(rng, language, voice, total):
    """`total` words in one to three units."""
    parts = 1 if total < 2 or rng.random() < 0.6 else min(total, rng.choice([2, 2, 3]))
    cuts = sorted(rng.sample(range(1, total), parts - 1)) if parts > 1 else []
    counts = [b - a for a, b in zip([0] + cuts, cuts + [total])]
    units = []
    for count in counts:
        sequence = random_sequence(rng, language, count)
        text = spoken_text(sequence, language, rng)
        units.append(Unit(sequence, synthesize(text, voice.name, voice.speed, voice.pitch)))
    return units


def seconds(rng, low, high):
    return int(rng.uniform(low, high) * RATE)


class Window:
    """One 30-s window's samples with 200 samples of context at each side, the recording's
    loudest log-mel value, and the words the window should yield."""
    def __init__(self):
        self.samples = np.zeros(WINDOW + 2 * CONTEXT, dtype=np.float32)
        self.recording = np.zeros(WINDOW + 2 * CONTEXT, dtype=bool)  # inside the recording
        self.segments = []  # (words, start, end) in seconds; none for a window with nothing to say
        self.extra_peak = None  # speech of the recording outside this window
        self.fragment = False  # the window starts inside speech it must not repeat
        self.span = (0, 0)  # the samples the target depends on

    def put(self, audio, at):
        """Speech from window sample `at` (may start before 0 or run past the end)."""
        lo, hi = max(at, -CONTEXT), min(at + len(audio), WINDOW + CONTEXT)
        if hi > lo:
            self.samples[lo + CONTEXT: hi + CONTEXT] += audio[lo - at: hi - at]


def build_window(rng, language, plain_share=0.35, most_words=12, easy=False):
    plain = rng.random() < plain_share
    voice = Voice(rng, language, plain)
    total = rng.randint(1, most_words)
    units = make_units(rng, language, voice, total)
    if easy:  # one stretch of clean speech near the start of a recording
        units = units[:1]
    gain = 1.0 if easy or rng.random() < 0.4 else 10 ** rng.uniform(-1.0, 0.3)
    for u in units:
        u.audio = u.audio * gain
    w = Window()
    kind = 0.0 if easy else rng.random()
    starts_recording = kind < 0.55
    # Where the speech begins: after leading silence at a recording's start, or anywhere after a seek.
    if starts_recording:
        at = seconds(rng, 0.0, 3.0) if easy or rng.random() < 0.8 else seconds(rng, 0.0, 27.0)
        if rng.random() < 0.25:  # as the phone's "say" sends it: speech from the first sample on
            at = seconds(rng, 0.0, 0.03)
        recording_start = 0
    else:
        recording_start = -WINDOW  # the recording began before this window
        at = seconds(rng, 0.0, 2.0) if rng.random() < 0.5 else seconds(rng, 0.0, 29.5)
        if rng.random() < 0.3:  # the tail of speech the previous window already took
            tail = other_audio(rng, language, voice) * gain
            keep = min(len(tail), seconds(rng, 0.02, 0.4))
            w.put(tail[len(tail) - keep:], 0)
            w.fragment = True
            at = keep + seconds(rng, 0.05, 1.5)
    # A window with nothing to say (no speech after the fragment) ends almost every recording:
    # the library starts one at the last segment's end, over the noise floor left before the
    # recording's end, and it must not look like the padding below.
    if kind > 0.76:
        units = []
    padding = kind > 0.92  # the recording ended within 0.05 s of this window's start
    placed = []
    for u in units:
        placed.append((at, at + len(u.audio), u))
        at += len(u.audio) + pause(rng, easy)
    if not easy:
        placed = toward_the_end(rng, placed)
    for a, _, u in placed:
        w.put(u.audio, a)
    # The recording's end: shortly after the last speech, or beyond the window.
    last = placed[-1][1] if placed else at
    if padding:
        recording_end = 0 if rng.random() < 0.5 else seconds(rng, 0.0, 0.05)
        w.samples[:] = 0.0
        w.fragment = False
    elif rng.random() < 0.25:
        recording_end = WINDOW + CONTEXT
    else:
        recording_end = last + seconds(rng, 0.0, 3.0 if rng.random() < 0.8 else 20.0)
    inside = np.arange(-CONTEXT, WINDOW + CONTEXT)
    w.recording = (inside >= recording_start) & (inside < recording_end)
    w.samples[~w.recording] = 0.0
    if not easy:
        add_noise(rng, w, gain)
    if starts_recording:  # the library reflects the recording's first samples before it
        w.samples[:CONTEXT] = w.samples[CONTEXT + 1: 2 * CONTEXT + 1][::-1]
    choose_target(w, placed)
    if placed:
        w.span = (0 if w.fragment else placed[0][0], min(WINDOW, max(b for a, b, u in placed)))
    elif w.fragment:
        w.span = (0, 0.5 * RATE)
    if not starts_recording or not w.segments:
        other = other_audio(rng, language, voice) * gain
        w.extra_peak = other
    return w, voice


def toward_the_end(rng, placed):
    """Now and then the speech moved later, so that it ends in the window's last 1.5 s or its last
    unit runs across the window's end: where the library's windows meet, and where too few
    examples had speech for the encoder to tell words apart there."""
    if not placed or rng.random() >= 0.25:
        return placed
    if rng.random() < 0.6:
        shift = WINDOW - seconds(rng, 0.0, 1.5) - placed[-1][1]
    else:
        a, b, _ = placed[-1]
        shift = WINDOW - seconds(rng, 0.05, max(0.06, 0.9 * (b - a) / RATE)) - a
    if shift <= 0:
        return placed
    return [(a + shift, b + shift, u) for a, b, u in placed]


def pause(rng, easy):
    """Silence between two stretches of speech: mostly a breath, now and then a long pause in
    dictation that leaves speech at both ends of a window."""
    if not easy and rng.random() < 0.25:
        return seconds(rng, 8.0, 28.0)
    return seconds(rng, 0.25, 2.0 if rng.random() < 0.8 else 8.0)


def add_noise(rng, w, gain):
    """A noise floor over the whole recording, as every microphone has: only the padding after
    a recording is exact zeros."""
    level = gain * 10 ** rng.uniform(-3.0, -1.8)
    noise = np.random.default_rng(rng.getrandbits(32)).standard_normal(len(w.samples)).astype(np.float32)
    if rng.random() < 0.5:  # low-passed noise, as a room hums
        noise = np.convolve(noise, np.ones(8, dtype=np.float32) / 8, mode="same") * 2.5
    w.samples += noise * level * w.recording


PAUSE = int(0.5 * RATE)  # a longer pause between units ends a segment, as real models end them


def choose_target(w, placed):
    """The library's window: every unit that ends inside it; a unit cut by the window's end is
    left for the next window (which starts in the gap before it), unless nothing came before
    it and most of it is inside, when it is taken whole and the window ends at 30 s. Units
    more than PAUSE apart go to segments of their own: a timestamp pair between them."""
    complete = [(a, b, u) for a, b, u in placed if b <= WINDOW]
    cut = [(a, b, u) for a, b, u in placed if a < WINDOW < b]
    if complete:
        groups = [[complete[0]]]
        for previous, unit in zip(complete, complete[1:]):
            if unit[0] - previous[1] > PAUSE:
                groups.append([])
            groups[-1].append(unit)
        following = cut[0][0] if cut else WINDOW
        for k, group in enumerate(groups):
            start = 0.0 if k == 0 else group[0][0] / RATE
            last_end = group[-1][1]
            room = (following if k == len(groups) - 1 else groups[k + 1][0][0]) - last_end
            end = (last_end + min(0.1 * RATE, room / 2)) / RATE
            w.segments.append(([word for _, _, u in group for word in u.sequence], start, end))
    elif cut and (WINDOW - cut[0][0]) > (cut[0][1] - cut[0][0]) / 2:
        w.segments.append((list(cut[0][2].sequence), 0.0, 30.0))


def to_int16(x):
    return np.clip(np.round(x * 32768.0), -32768, 32767) / 32768.0


def window_mel(w):
    """The window's features and how many of its frames hold anything but digital zeros."""
    samples = torch.from_numpy(to_int16(w.samples).astype(np.float32))[None]
    logmel = features.log_power(samples.unfold(-1, features.FRAME, features.HOP)[..., :features.WINDOW_FRAMES, :])
    peak = logmel.max()
    if w.extra_peak is not None and len(w.extra_peak) > features.FRAME:
        other = torch.from_numpy(to_int16(w.extra_peak).astype(np.float32))
        peak = torch.maximum(peak, features.log_power(other.unfold(0, features.FRAME, features.HOP)).max())
    mel = features.normalise(logmel, peak)[0]
    zero = features.normalise(torch.tensor(-10.0), peak)
    return mel, int((mel > zero + 1e-4).any(0).sum())


def prompt_tokens(rng, language):
    """What may stand between <|startofprev|> and <|startoftranscript|>: a vocabulary hint as the
    library tokenizes it (known words, or unknown text as single bytes), the previous window's
    tokens, or both."""
    tokens = []
    if rng.random() < 0.6:
        for _ in range(rng.randint(1, 8)):
            if rng.random() < 0.5:
                lang = language if rng.random() < 0.7 else rng.choice(["en", "zh"])
                tokens += words.text_tokens(random_sequence(rng, lang, 1), lang)
            else:
                tokens += [rng.randint(33, 126) for _ in range(rng.randint(1, 6))]
            if rng.random() < 0.3:
                tokens.append(ord(","))
    if not tokens or rng.random() < 0.4:
        said = words.text_tokens(random_sequence(rng, language, rng.randint(1, 12)), language)
        tokens += [words.timestamp(0.0)] + said + [words.timestamp(rng.uniform(0.5, 30.0))]
    return [words.PREV] + tokens[-60:]


PADDING_FRAMES = 8  # a window with no more than this many frames of recording is padding


def target_tokens(w, language, sounding):
    body = [words.timestamp(0.0)]
    if not w.segments and sounding <= PADDING_FRAMES:
        return body + [words.PADDING, words.timestamp(30.0), words.EOT]
    for k, (said, start, end) in enumerate(w.segments):
        if k > 0:
            body.append(words.timestamp(start))
        body += words.text_tokens(said, language) + [words.timestamp(end)]
    return body + [words.EOT]


def example(rng, plain_share=0.35, most_words=12, easy=False):
    """(mel [80, 3000], prompt+start tokens, tokens to predict, the window, its language)."""
    language = "en" if rng.random() < 0.6 else "zh"
    w, voice = build_window(rng, language, plain_share, most_words, easy)
    prefix = prompt_tokens(rng, language) if rng.random() < (0.1 if easy else 0.5) else []
    start = prefix + [words.SOT, words.LANGUAGE[language], words.TRANSCRIBE]
    mel, sounding = window_mel(w)
    return mel, start, target_tokens(w, language, sounding), w, language
