#include "engine/decoding.h"

#include <algorithm>

namespace engine {

int threadCount(int processors) { return std::clamp(processors, 1, maxThreads); }

whisper_full_params decodingParams(whisper_full_params defaults, const engineRequest& request, const char* language,
                                   int threads) {
  whisper_full_params params = defaults;
  params.n_threads = threads;
  params.no_context = true;
  params.print_progress = false;
  params.print_realtime = false;
  params.print_timestamps = false;
  params.initial_prompt = request.initialPrompt();
  params.language = language;
  // With temperature 0 this decodes once, never retrying a segment at a higher temperature.
  params.temperature_inc = 0.0f;
  return params;
}

}  // namespace engine
