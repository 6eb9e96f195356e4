// road-bench DATA_FOLDER RUNS SECONDS GOAL_SECONDS
// A dictation from the request to the reply: DATA_FOLDER holds one model of the benchmark
// catalog (shape_catalog.cpp), which the receiver checks at start as it would a downloaded one.
// Times, RUNS times each and interleaved, one "audio" request of SECONDS of the fixture
// recording through `handle` (authentication, the model manager, the launcher writing out and
// starting this program's engine build, the request stream, the reply) and the same engine
// build run alone on the same stream, and prints the fastest and the median of each, the
// receiver's share and the goal for the request. The engine builds carried here decode at most
// a bounded number of tokens per window (token_bound.cpp).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/transcription/request_timing.h"

using namespace transcriptionBench;

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: road-bench DATA_FOLDER RUNS SECONDS GOAL_SECONDS\n");
    return 2;
  }
  const std::filesystem::path folder(argv[1]);
  const int runs = std::max(1, _wtoi(argv[2]));
  const int seconds = std::max(1, _wtoi(argv[3]));
  const double goal = _wtof(argv[4]);
  receiving::receiver r;
  const auto model = startReady(r, folder);
  if (model.empty()) return 1;
  const std::string modelName = r.models.currentModel().name;
  const protocol::keyBytes key = r.keySource();
  const std::string pcm = fixturePcm(seconds);
  const auto alone = folder / "bench-engine";
  const engine::requestStream stream(pcm);
  const platform::childProcess engine = engineAlone(alone, model, stream);

  std::vector<double> viaHandle, engineTimes;
  std::string handledText, aloneText;
  auto request = [&] {
    handledText = timeRequest(r, key, pcm, viaHandle);
    return !handledText.empty();
  };
  auto bare = [&] { return timeAlone(engine, engineTimes, aloneText); };
  for (int run = 0; run < runs; ++run) {
    // alternately first, so that neither always runs on a cache the other warmed
    if (!(run % 2 == 0 ? request() && bare() : bare() && request())) return 1;
    std::printf("  round %d: request to reply %.3f s, engine alone %.3f s\n", run + 1, viaHandle.back(),
                engineTimes.back());
    std::fflush(stdout);
  }
  std::error_code ignored;
  std::filesystem::remove_all(alone, ignored);
  r.models.close();

  const double fullMin = fastest(viaHandle), fullMedian = median(viaHandle);
  const double bareMin = fastest(engineTimes), bareMedian = median(engineTimes);
  std::printf("%s, %d s dictation, %s build, %d rounds (min / median)\n", modelName.c_str(), seconds,
              avx2First() ? "AVX2" : "SSE2", runs);
  std::printf("  request to reply:   %.3f / %.3f s   goal at most %.2f s: %s\n", fullMin, fullMedian, goal,
              fullMin <= goal ? (fullMedian <= goal ? "met" : "met by the fastest run only") : "MISSED");
  std::printf("  engine alone:       %.3f / %.3f s\n", bareMin, bareMedian);
  std::printf("  receiver's share:   %.3f / %.3f s (%.0f %% / %.0f %% of the request)\n", fullMin - bareMin,
              fullMedian - bareMedian, 100 * (fullMin - bareMin) / fullMin,
              100 * (fullMedian - bareMedian) / fullMedian);
  std::printf("  same text both ways: %s\n", handledText == aloneText ? "yes" : "no");
  return 0;
}
