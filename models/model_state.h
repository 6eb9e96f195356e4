#pragma once
// The model manager's state texts and failure reasons, as the window, the model menu and the
// request handler compare them.

// State texts.
namespace modelState {
inline constexpr const char* absent = "absent";
inline constexpr const char* downloading = "downloading";
inline constexpr const char* checking = "checking";
inline constexpr const char* ready = "ready";
inline constexpr const char* failed = "failed";
inline constexpr const char* busy = "busy";
}  // namespace modelState

// Failure reasons, one model-row text each.
namespace modelFailure {
inline constexpr const char* disk = "disk";
inline constexpr const char* network = "network";
inline constexpr const char* checksum = "checksum";
inline constexpr const char* load = "load";
}  // namespace modelFailure
