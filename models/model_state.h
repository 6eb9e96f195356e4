#pragma once

namespace models {

// The model manager's states and failure reasons, as the window, the model menu and the
// request handler decide on them.

// The states; see `modelManager` for the moves between them.
enum class modelState { absent, downloading, checking, ready, failed, busy };

// Failure reasons, one model-row text each.
namespace modelFailure {
inline constexpr const char* disk = "disk";
inline constexpr const char* network = "network";
inline constexpr const char* checksum = "checksum";
inline constexpr const char* load = "load";
}  // namespace modelFailure

}  // namespace models
