"""Log-mel features computed as whisper.cpp 1.5.5 computes them, from the filters the model
file carries: 400-sample periodic Hann frames every 160 samples, the first frame centred on
sample 0 with 200 reflected samples before it, |FFT|^2 of the 201 bins, the mel filters,
log10 floored at 1e-10, everything below (maximum - 8) raised to it, then (x + 4) / 4."""
import numpy as np
import torch

SAMPLE_RATE = 16000
FRAME = 400
HOP = 160
MELS = 80
BINS = FRAME // 2 + 1
WINDOW_FRAMES = 3000        # one 30-s window
PADDING = SAMPLE_RATE * 30  # zeros the library appends to every recording


def _hz_to_mel(f):
    f = np.asarray(f, dtype=np.float64)
    linear = f / (200.0 / 3)
    log_part = 15.0 + np.log(np.maximum(f, 1e-10) / 1000.0) / (np.log(6.4) / 27.0)
    return np.where(f >= 1000.0, log_part, linear)


def _mel_to_hz(m):
    m = np.asarray(m, dtype=np.float64)
    linear = m * (200.0 / 3)
    log_part = 1000.0 * np.exp((np.log(6.4) / 27.0) * (m - 15.0))
    return np.where(m >= 15.0, log_part, linear)


def mel_filters():
    """Slaney-scale, area-normalised triangles over 0-8 kHz, as real Whisper models carry."""
    fft_freqs = np.linspace(0, SAMPLE_RATE / 2, BINS)
    mel_f = _mel_to_hz(np.linspace(_hz_to_mel(0.0), _hz_to_mel(SAMPLE_RATE / 2), MELS + 2))
    fdiff = np.diff(mel_f)
    ramps = np.subtract.outer(mel_f, fft_freqs)
    weights = np.zeros((MELS, BINS), dtype=np.float64)
    for i in range(MELS):
        lower = -ramps[i] / fdiff[i]
        upper = ramps[i + 2] / fdiff[i + 1]
        weights[i] = np.maximum(0, np.minimum(lower, upper))
    weights *= (2.0 / (mel_f[2:MELS + 2] - mel_f[:MELS]))[:, None]
    return weights.astype(np.float32)


FILTERS = torch.from_numpy(mel_filters())
HANN = torch.from_numpy((0.5 * (1.0 - np.cos(2.0 * np.pi * np.arange(FRAME) / FRAME))).astype(np.float32))


def log_power(framed):
    """log10 mel power of frames already cut out: [..., frames, 400] -> [..., 80, frames]."""
    spectrum = torch.fft.rfft(framed * HANN, dim=-1)
    power = spectrum.real ** 2 + spectrum.imag ** 2
    mel = torch.matmul(power, FILTERS.t())
    return torch.log10(torch.clamp(mel, min=1e-10)).transpose(-1, -2)


def normalise(logmel, maximum):
    return (torch.maximum(logmel, maximum - 8.0) + 4.0) / 4.0


def recording_features(samples):
    """The library's whole spectrogram of one recording (float samples in [-1, 1]), padding
    included: [80, (n + 480000) // 160]."""
    x = torch.as_tensor(samples, dtype=torch.float32)
    n = x.shape[0]
    padded = torch.zeros(n + PADDING + FRAME)
    padded[FRAME // 2:FRAME // 2 + n] = x
    padded[:FRAME // 2] = torch.flip(x[1:FRAME // 2 + 1], [0])
    frames = (padded.shape[0] - FRAME) // HOP
    logmel = log_power(padded.unfold(0, FRAME, HOP)[:frames])
    return normalise(logmel, logmel.max())


def window_features(context, maximum=None):
    """One 30-s window: `context` holds 200 samples before the window, its 480,000 samples and
    200 after ([batch, 480400]); `maximum` is the recording's largest log10 mel value (the
    window's own when not given). Returns [batch, 80, 3000]."""
    logmel = log_power(context.unfold(-1, FRAME, HOP)[..., :WINDOW_FRAMES, :])
    if maximum is None:
        maximum = logmel.amax(dim=(-1, -2))
    return normalise(logmel, torch.as_tensor(maximum).reshape(-1, 1, 1))
