#pragma once
#include <string_view>

namespace models {

// The model manager's states and failure reasons, as the window, the model menu and the
// request handler decide on them.

// The states; see `modelManager` for the moves between them.
enum class modelState { absent, downloading, checking, ready, failed, busy };

// Failure reasons, one model-row text each; `none` until an install fails.
enum class modelFailure { none, disk, network, checksum, load };

// The reason's name, for diagnostics.
constexpr std::string_view failureName(modelFailure reason) {
  switch (reason) {
    case modelFailure::none: return "";
    case modelFailure::disk: return "disk";
    case modelFailure::network: return "network";
    case modelFailure::checksum: return "checksum";
    case modelFailure::load: return "load";
  }
  return "";
}

}  // namespace models
