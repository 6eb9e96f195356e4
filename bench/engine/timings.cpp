// Linked into the benchmark's copy of the engine only, with whisper_free wrapped by the linker:
// before the context goes, the library prints its own phase timings (load, mel, encode, decode)
// to standard error, as whisper.cpp's `main` does. The shipped engine's source and output are
// untouched.
#include <whisper.h>

extern "C" void __real_whisper_free(whisper_context* context);

extern "C" void __wrap_whisper_free(whisper_context* context) {
  if (context) whisper_print_timings(context);
  __real_whisper_free(context);
}
