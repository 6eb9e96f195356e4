#pragma once
// Whether the library's next 30-s window is worth an encoder pass. whisper.cpp 1.5.5 runs
// another window whenever more than 100 mel frames (1 s) of its buffer are left after the last
// one. The buffer ends in the engine's trailing silence, so a text that ended at or near the
// last real sample would otherwise cost a whole extra pass over that silence alone, which is
// also where the library invents text.
#include <cstddef>
#include <cstdint>

namespace engine {

// Less of the recording than this after the last segment is not worth a window: the shortest
// recording the receiver accepts, 0.1 s at 16 kHz.
constexpr std::size_t shortestWindowAudio = 1'600;

// `segments` decoded so far, the last ending at `lastSegmentEnd` (the library's 10-ms units);
// `audioSamples` is the recording without the trailing silence. The first window is always
// encoded. The last segment ends at or before the next window's start, so a window that a
// segment's end cannot place is encoded rather than lost.
bool encodeNextWindow(int segments, std::int64_t lastSegmentEnd, std::size_t audioSamples);

}  // namespace engine
