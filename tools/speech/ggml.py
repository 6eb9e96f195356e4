"""The trained model in whisper.cpp's ggml file format (ftype 1): the header, the mel filters,
the vocabulary strings, then every tensor with its extents innermost first. 2-D weights and
convolution kernels are f16, the rest f32, as the library's loader expects them. `load` reads
such a file back into a model, so that training can start from a committed file."""
import struct

import numpy as np

import features
import model as whisper
import words

MAGIC = 0x67676D6C
FTYPE_F16 = 1


def _tensor(out, name, array, half):
    array = np.ascontiguousarray(array, dtype=np.float16 if half else np.float32)
    extents = list(reversed(array.shape))
    out.write(struct.pack("<iii", len(extents), len(name), 1 if half else 0))
    out.write(struct.pack("<" + "i" * len(extents), *extents))
    out.write(name.encode())
    out.write(array.tobytes())


def _attention(out, prefix, attention):
    for part in ("query", "key", "value", "out"):
        layer = getattr(attention, part)
        _tensor(out, f"{prefix}.{part}.weight", layer.weight.detach().numpy(), True)
        if layer.bias is not None:
            _tensor(out, f"{prefix}.{part}.bias", layer.bias.detach().numpy(), False)


def _block(out, prefix, block):
    norm = lambda name, ln: (_tensor(out, f"{prefix}.{name}.weight", ln.weight.detach().numpy(), False),
                             _tensor(out, f"{prefix}.{name}.bias", ln.bias.detach().numpy(), False))
    norm("mlp_ln", block.mlp_ln)
    _tensor(out, f"{prefix}.mlp.0.weight", block.mlp[0].weight.detach().numpy(), True)
    _tensor(out, f"{prefix}.mlp.0.bias", block.mlp[0].bias.detach().numpy(), False)
    _tensor(out, f"{prefix}.mlp.2.weight", block.mlp[2].weight.detach().numpy(), True)
    _tensor(out, f"{prefix}.mlp.2.bias", block.mlp[2].bias.detach().numpy(), False)
    norm("attn_ln", block.attn_ln)
    _attention(out, f"{prefix}.attn", block.attn)
    if block.cross_attn is not None:
        norm("cross_attn_ln", block.cross_attn_ln)
        _attention(out, f"{prefix}.cross_attn", block.cross_attn)


def export(m, path):
    s = m.shape
    n, heads = s["n"], s["heads"]
    with open(path, "wb") as out:
        out.write(struct.pack("<I", MAGIC))
        out.write(struct.pack("<11i", words.N_VOCAB, whisper.AUDIO_CTX, n, heads, s["encoder_layers"],
                              whisper.TEXT_CTX, n, heads, s["decoder_layers"], features.MELS, FTYPE_F16))
        out.write(struct.pack("<ii", features.MELS, features.BINS))
        out.write(features.mel_filters().astype("<f4").tobytes())
        out.write(struct.pack("<i", len(words.STRINGS)))
        for token in words.STRINGS:
            out.write(struct.pack("<I", len(token)) + token)
        e = m.encoder
        _tensor(out, "encoder.positional_embedding", e.positional_embedding.numpy(), False)
        _tensor(out, "encoder.conv1.weight", e.conv1.weight.detach().numpy(), True)
        _tensor(out, "encoder.conv1.bias", e.conv1.bias.detach().numpy()[None, :].T.T.reshape(n, 1), False)
        _tensor(out, "encoder.conv2.weight", e.conv2.weight.detach().numpy(), True)
        _tensor(out, "encoder.conv2.bias", e.conv2.bias.detach().numpy().reshape(n, 1), False)
        _tensor(out, "encoder.ln_post.weight", e.ln_post.weight.detach().numpy(), False)
        _tensor(out, "encoder.ln_post.bias", e.ln_post.bias.detach().numpy(), False)
        for i, block in enumerate(e.blocks):
            _block(out, f"encoder.blocks.{i}", block)
        d = m.decoder
        _tensor(out, "decoder.positional_embedding", d.positional_embedding.detach().numpy(), False)
        _tensor(out, "decoder.token_embedding.weight", d.token_embedding().numpy(), True)
        _tensor(out, "decoder.ln.weight", d.ln.weight.detach().numpy(), False)
        _tensor(out, "decoder.ln.bias", d.ln.bias.detach().numpy(), False)
        for i, block in enumerate(d.blocks):
            _block(out, f"decoder.blocks.{i}", block)


def _read(f, fmt):
    return struct.unpack(fmt, f.read(struct.calcsize(fmt)))


def read(path):
    """(shape for model.Whisper, {tensor name: array}) of a file `export` wrote."""
    with open(path, "rb") as f:
        if _read(f, "<I")[0] != MAGIC:
            raise ValueError(f"{path}: not a ggml model")
        header = _read(f, "<11i")
        if header[0] != words.N_VOCAB or header[10] != FTYPE_F16:
            raise ValueError(f"{path}: another vocabulary or type")
        mels, bins = _read(f, "<ii")
        f.seek(4 * mels * bins, 1)
        for _ in range(_read(f, "<i")[0]):
            f.seek(_read(f, "<I")[0], 1)
        tensors = {}
        while True:
            head = f.read(12)
            if not head:
                break
            dims, name_length, half = struct.unpack("<iii", head)
            extents = _read(f, "<" + "i" * dims)
            name = f.read(name_length).decode()
            count = int(np.prod(extents))
            data = np.frombuffer(f.read(count * (2 if half else 4)), dtype="<f2" if half else "<f4")
            tensors[name] = data.astype(np.float32).reshape(tuple(reversed(extents)))
    shape = dict(n=header[2], heads=header[3], encoder_layers=header[4], decoder_layers=header[8])
    return shape, tensors


def load(m, tensors):
    """Copies the file's tensors into model `m` of its shape (or with more decoder blocks).
    Rows of the token embedding that the file holds as zeros (a token it did not know) keep
    their fresh values, but the padding marker's starts as the end of text's: a fresh row would
    take Adam a thousand steps to reach the size of the trained ones. Decoder blocks past the
    file's start as identities (their residual outputs zero), so that `m` begins as the file's
    model and learns to use them."""
    import torch
    state = m.state_dict()
    held = {name.split(".")[2] for name in tensors if name.startswith("decoder.blocks.")}
    for name, value in state.items():
        parts = name.split(".")
        if parts[:2] == ["decoder", "blocks"] and parts[2] not in held and parts[-2] in ("out", "2"):
            value.zero_()  # attention outputs and the MLP's second layer: the block adds nothing
    for name, array in tensors.items():
        if name == "decoder.token_embedding.weight":
            rows = torch.from_numpy(array[words.ACTIVE])
            known = rows.abs().sum(1) > 0
            state["decoder.active"][known] = rows[known]
            marker, end = words.ACTIVE.index(words.PADDING), words.ACTIVE.index(words.EOT)
            if not known[marker]:  # said where the file's model ends a window: it starts from there
                state["decoder.active"][marker] = rows[end]
        elif name in state:
            state[name].copy_(torch.from_numpy(array).reshape(state[name].shape))
        else:
            raise ValueError(f"the model has no tensor {name}")
    m.load_state_dict(state)
