"""Whisper's architecture as whisper.cpp 1.5.5 runs it: two GELU convolutions, sinusoidal
positions and pre-norm blocks in the encoder; learned positions, causal self-attention,
cross-attention and a tied output projection in the decoder. Only the rows of the token
embedding that the word list uses are trained; the others stay zero (logit 0)."""
import math

import torch
import torch.nn.functional as F
from torch import nn

import words

AUDIO_CTX = 1500
TEXT_CTX = 448


def gelu(x):
    return F.gelu(x, approximate="tanh")  # the library's GELU


class Attention(nn.Module):
    def __init__(self, n, heads):
        super().__init__()
        self.heads = heads
        self.query = nn.Linear(n, n)
        self.key = nn.Linear(n, n, bias=False)
        self.value = nn.Linear(n, n)
        self.out = nn.Linear(n, n)

    def forward(self, x, source=None, causal=False):
        source = x if source is None else source
        b, t, n = x.shape
        h, d = self.heads, n // self.heads
        q = self.query(x).view(b, t, h, d).transpose(1, 2)
        k = self.key(source).view(b, -1, h, d).transpose(1, 2)
        v = self.value(source).view(b, -1, h, d).transpose(1, 2)
        scores = torch.matmul(q, k.transpose(-1, -2)) / math.sqrt(d)
        if causal:
            mask = torch.ones(t, t, dtype=torch.bool, device=x.device).triu(1)
            scores = scores.masked_fill(mask, float("-inf"))
        out = torch.matmul(scores.softmax(-1), v).transpose(1, 2).reshape(b, t, n)
        return self.out(out)


class Block(nn.Module):
    def __init__(self, n, heads, cross):
        super().__init__()
        self.attn_ln = nn.LayerNorm(n)
        self.attn = Attention(n, heads)
        self.cross_attn_ln = nn.LayerNorm(n) if cross else None
        self.cross_attn = Attention(n, heads) if cross else None
        self.mlp_ln = nn.LayerNorm(n)
        self.mlp = nn.Sequential(nn.Linear(n, 4 * n), nn.Identity(), nn.Linear(4 * n, n))

    def forward(self, x, audio=None, causal=False):
        x = x + self.attn(self.attn_ln(x), causal=causal)
        if self.cross_attn is not None:
            x = x + self.cross_attn(self.cross_attn_ln(x), audio)
        y = self.mlp[0](self.mlp_ln(x))
        return x + self.mlp[2](gelu(y))


def sinusoids(length, channels):
    increment = math.log(10000) / (channels // 2 - 1)
    inv = torch.exp(-increment * torch.arange(channels // 2))
    t = torch.arange(length)[:, None] * inv[None, :]
    return torch.cat([torch.sin(t), torch.cos(t)], dim=1)


class Encoder(nn.Module):
    def __init__(self, n, heads, layers):
        super().__init__()
        self.conv1 = nn.Conv1d(80, n, 3, padding=1)
        self.conv2 = nn.Conv1d(n, n, 3, stride=2, padding=1)
        self.register_buffer("positional_embedding", sinusoids(AUDIO_CTX, n))
        self.blocks = nn.ModuleList(Block(n, heads, cross=False) for _ in range(layers))
        self.ln_post = nn.LayerNorm(n)

    def forward(self, mel, offsets=None):
        """`offsets`: each cropped window's first position (None: whole windows)."""
        x = gelu(self.conv1(mel))
        x = gelu(self.conv2(x)).transpose(1, 2)
        if offsets is None:
            x = x + self.positional_embedding[: x.shape[1]]
        else:
            x = x + self.positional_embedding[offsets[:, None] + torch.arange(x.shape[1])]
        for block in self.blocks:
            x = block(x)
        return self.ln_post(x)


class Decoder(nn.Module):
    def __init__(self, n, heads, layers):
        super().__init__()
        # The trained rows: the active ids, in words.ACTIVE order.
        self.active = nn.Parameter(torch.randn(len(words.ACTIVE), n) * 0.02)
        self.positional_embedding = nn.Parameter(torch.randn(TEXT_CTX, n) * 0.01)
        self.blocks = nn.ModuleList(Block(n, heads, cross=True) for _ in range(layers))
        self.ln = nn.LayerNorm(n)
        index = torch.full((words.N_VOCAB,), -1, dtype=torch.long)
        index[torch.tensor(words.ACTIVE)] = torch.arange(len(words.ACTIVE))
        self.register_buffer("index", index)  # vocabulary id -> active row, -1 for a zero row

    def embed(self, tokens):
        rows = self.index[tokens]
        e = self.active[rows.clamp(min=0)]
        return e * (rows >= 0).unsqueeze(-1)

    def forward(self, tokens, audio):
        x = self.embed(tokens) + self.positional_embedding[: tokens.shape[1]]
        for block in self.blocks:
            x = block(x, audio, causal=True)
        return torch.matmul(self.ln(x), self.active.t())  # logits over the active ids

    def token_embedding(self):
        full = torch.zeros(words.N_VOCAB, self.active.shape[1])
        full[torch.tensor(words.ACTIVE)] = self.active.detach()
        return full


class Whisper(nn.Module):
    def __init__(self, n=128, heads=2, encoder_layers=2, decoder_layers=1):
        super().__init__()
        self.shape = dict(n=n, heads=heads, encoder_layers=encoder_layers, decoder_layers=decoder_layers)
        self.encoder = Encoder(n, heads, encoder_layers)
        self.decoder = Decoder(n, heads, decoder_layers)
        # Training only, never exported: a word classifier on the encoder's output whose CTC loss
        # makes the encoder tell the words apart long before cross-attention learns to find them.
        self.ctc = nn.Linear(n, len(words.WORD_IDS) + 1)

    def forward(self, mel, tokens):
        return self.decoder(tokens, self.encoder(mel))


UNUSED = words.N_VOCAB - len(words.ACTIVE)


def loss(logits, targets, weights):
    """Cross-entropy over the whole vocabulary: the zero rows add UNUSED logits of 0 to the
    normaliser. `targets` are active-row indices, -1 where nothing is predicted."""
    zero = torch.full(logits.shape[:-1] + (1,), math.log(UNUSED))
    normaliser = torch.logsumexp(torch.cat([logits, zero], dim=-1), dim=-1)
    picked = logits.gather(-1, targets.clamp(min=0).unsqueeze(-1)).squeeze(-1)
    mask = (targets >= 0).float() * weights
    return ((normaliser - picked) * mask).sum() / mask.sum().clamp(min=1)


CTC_BLANK = len(words.WORD_IDS)


def ctc_loss(m, audio, targets):
    """The encoder's CTC loss against each window's words (`targets`: lists of word ids)."""
    log_probs = m.ctc(audio).log_softmax(-1).transpose(0, 1)  # [positions, batch, classes]
    flat = torch.tensor([i - words.BYTE_TOKENS for t in targets for i in t], dtype=torch.long)
    lengths = torch.tensor([len(t) for t in targets], dtype=torch.long)
    positions = torch.full((len(targets),), audio.shape[1], dtype=torch.long)
    return F.ctc_loss(log_probs, flat, positions, lengths, blank=CTC_BLANK, zero_infinity=True)
