#pragma once
// What the two transcription benchmarks (main_win32.cpp, road_win32.cpp) share: the receiver
// started over a data folder with one model in it, an "audio" request through its handling,
// the engine build that the launcher would run, run alone on the same request stream, and the
// statistics they print.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/request_stream.h"
#include "platform/process.h"
#include "protocol/key_bytes.h"
#include "receiver/receiver.h"

namespace transcriptionBench {

using steady = std::chrono::steady_clock;

double median(std::vector<double> values);
double fastest(const std::vector<double>& values);
double secondsSince(steady::time_point start);

// Starts `r`'s model manager over `folder`, waits until it has checked the model it found and
// pairs it with a new key. Returns the model's path, or an empty path (after a message) when
// no model became ready.
std::filesystem::path startReady(receiving::receiver& r, const std::filesystem::path& folder);

// SECONDS of the fixture recording as 16-bit PCM bytes.
std::string fixturePcm(int seconds);

// One "audio" request for `pcm` (English) through `handle` with `key`: its time is appended to
// `times` and its text returned; a refusal prints its error and returns "".
std::string timeRequest(receiving::receiver& r, const protocol::keyBytes& key, const std::string& pcm,
                        std::vector<double>& times);

// The engine build that the launcher runs first on this processor, written out of this
// program's resources into `folder` (which the caller removes), as a child that reads `stream`.
platform::childProcess engineAlone(const std::filesystem::path& folder, const std::filesystem::path& model,
                                   const engine::requestStream& stream);
// Whether this processor runs the AVX2 build first.
bool avx2First();

// Runs `engine` once: its time is appended to `times` and its output (trimmed) returned in
// `text`; false (after a message) when it failed.
bool timeAlone(const platform::childProcess& engine, std::vector<double>& times, std::string& text);

}  // namespace transcriptionBench
