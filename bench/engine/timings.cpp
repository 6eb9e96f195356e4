// Linked into the benchmark's copy of the engine only, with whisper_full wrapped by the linker:
// once the transcription is done, the library prints its own phase timings (load, mel, encode,
// decode) to standard error, as whisper.cpp's `main` does. The shipped engine's source and
// output are untouched.
#include <whisper.h>

extern "C" int __real_whisper_full(whisper_context* ctx, whisper_full_params params, const float* samples,
                                   int n_samples);

extern "C" int __wrap_whisper_full(whisper_context* ctx, whisper_full_params params, const float* samples,
                                   int n_samples) {
  const int result = __real_whisper_full(ctx, params, samples, n_samples);
  whisper_log_set(nullptr, nullptr);  // the library's own logger, which the engine replaced
  whisper_print_timings(ctx);
  return result;
}
