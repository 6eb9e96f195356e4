#pragma once
// The decoding parameters: the library's greedy defaults with exactly the engine's changes.
#include <whisper.h>

#include "engine/request.h"

namespace engine {

constexpr int maxThreads = 6;

// Worker threads for `processors` logical processors in the affinity mask (0 when unknown).
int threadCount(int processors);

// `defaults` is whisper_full_default_params(WHISPER_SAMPLING_GREEDY). The result points into
// `request` (the initial prompt) and at `language`, which must outlive it.
whisper_full_params decodingParams(whisper_full_params defaults, const engineRequest& request, const char* language,
                                   int threads);

}  // namespace engine
