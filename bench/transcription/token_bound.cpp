// Linked into the request-to-reply benchmark's copies of the engine only, with whisper_full
// wrapped by the linker: each window decodes at most TALLOWICK_BENCH_TOKENS tokens, then ends as
// a window that is all one segment. Random weights never predict the end of the text, so
// without the bound every window decodes to the library's limit (about 220 tokens), where a
// spoken dictation of a few seconds gives a few dozen. With TALLOWICK_BENCH_TIMINGS set, the
// library's phase timings then go to standard error. The shipped engine is untouched.
#include <whisper.h>

#include <cstdio>
#include <cstdlib>

#ifndef TALLOWICK_BENCH_TOKENS
#error "TALLOWICK_BENCH_TOKENS: the tokens each window may decode"
#endif

extern "C" int __real_whisper_full(whisper_context* ctx, whisper_full_params params, const float* samples,
                                   int n_samples);

extern "C" int __wrap_whisper_full(whisper_context* ctx, whisper_full_params params, const float* samples,
                                   int n_samples) {
  // The library ends a segment once its token index i reaches max_tokens, after sampling
  // token i: i counts from 0, so max_tokens = N - 1 leaves N tokens.
  params.max_tokens = TALLOWICK_BENCH_TOKENS - 1;
  params.single_segment = true;
  const int result = __real_whisper_full(ctx, params, samples, n_samples);
  // Only when asked (run.sh's run alone): in the timed rounds standard error is the NUL device,
  // where under Wine every line costs the shipped engine's time a call to the server.
  if (std::getenv("TALLOWICK_BENCH_TIMINGS")) {
    int tokens = 0;
    for (int i = 0; i < whisper_full_n_segments(ctx); ++i) tokens += whisper_full_n_tokens(ctx, i);
    std::fprintf(stderr, "bounded engine: %d tokens decoded (bound %d per window)\n", tokens, TALLOWICK_BENCH_TOKENS);
    whisper_log_set(nullptr, nullptr);  // the library's own logger, which the engine replaced
    whisper_print_timings(ctx);
  }
  return result;
}
