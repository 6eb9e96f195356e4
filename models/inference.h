#pragma once
// The operation that runs the engine once: a model check (language "check", no prompt, no
// audio) or a transcription. The text is the engine's whole standard output; the error is empty
// only when the engine exited with code 0. Callers test the context themselves to tell a timeout
// or cancellation from an engine failure.
#include <filesystem>
#include <functional>
#include <string>

#include "models/context.h"
#include "platform/error.h"

namespace models {

// The language of a model check: the engine loads the model and transcribes nothing.
inline constexpr const char* checkLanguage = "check";

struct inferenceResult {
  std::string text;
  platform::error err;
};

// context, model path, language ("check", "zh" or "en"), prompt (at most 200 bytes), audio
// (16-bit little-endian mono PCM at 16 kHz).
using inference = std::function<inferenceResult(const context&, const std::filesystem::path&, const std::string&,
                                                const std::string&, const std::string&)>;

}  // namespace models
