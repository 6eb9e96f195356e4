// The AVX2 build's kernels in whisper.cpp itself, against the forms they replace there: the mel
// spectrogram's transform (tallowick_fft, through tallowick_avx2_fft_pair; see mel_transform.h)
// and the sampling's exponentials (tallowick_avx2_expf_row, in the patched ggml.c; see
// sampling_exp.h).
//   avx2_whisper
#include "mel_transform.h"
#include "sampling_exp.h"

extern "C" void tallowick_avx2_expf_row(const float* x, float offset, float* y, int n);
extern "C" void tallowick_avx2_fft_pair(const float* in, int n, float* library, float* ours);

int main() {
  const bool mel = melTransform::compareTransforms(tallowick_avx2_fft_pair);
  const bool exponentials = samplingExp::compareExponentials(tallowick_avx2_expf_row);
  return mel && exponentials ? 0 : 1;
}
