// The SSE2 build's kernels in whisper.cpp itself, against the forms they replace there: the mel
// spectrogram's transform (tallowick_fft, through tallowick_sse2_fft_pair): see mel_transform.h.
//   sse2_whisper
#include "mel_transform.h"

extern "C" void tallowick_sse2_fft_pair(const float* in, int n, float* library, float* ours);

int main() { return melTransform::compareTransforms(tallowick_sse2_fft_pair) ? 0 : 1; }
