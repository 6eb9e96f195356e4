// transcription-bench DATA_FOLDER [RUNS [SECONDS]]
// DATA_FOLDER holds the fixture model under the test catalog's first file name. Times, RUNS
// times each and interleaved, (a) one "audio" request of SECONDS of the fixture recording
// through `handle`, from the request received to its reply, and (b) the same engine build that
// the launcher picks, already on disk, run alone on the same request stream; also the launcher
// called directly. Prints the fastest and the median times, the launcher's overhead and whether
// it stays within max(5 %, 150 ms).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/transcription/request_timing.h"
#include "models/launcher.h"

using namespace transcriptionBench;

int wmain(int argc, wchar_t** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: transcription-bench DATA_FOLDER [RUNS [SECONDS]]\n");
    return 2;
  }
  std::filesystem::path folder(argv[1]);
  int runs = argc > 2 ? std::max(1, _wtoi(argv[2])) : 7;
  int seconds = argc > 3 ? std::max(1, _wtoi(argv[3])) : 10;
  receiving::receiver r;
  const auto model = startReady(r, folder);
  if (model.empty()) return 1;
  const protocol::keyBytes key = r.keySource();
  const std::string pcm = fixturePcm(seconds);

  // The engine alone: the build the launcher runs first, written out once beforehand.
  auto alone = folder / "bench-engine";
  const engine::requestStream stream(pcm);
  platform::childProcess engine = engineAlone(alone, model, stream);

  std::vector<double> viaHandle, viaLauncher, engineAloneTimes;
  std::string handledText, aloneText;
  // Each round runs the three in a rotating order, so that no one always goes first.
  auto timeHandle = [&] {
    handledText = timeRequest(r, key, pcm, viaHandle);
    return !handledText.empty();
  };
  auto timeLauncher = [&] {
    auto start = steady::now();
    auto result = models::runWhisper(models::context::background(), model, "en", "", pcm);
    viaLauncher.push_back(secondsSince(start));
    return !result.err;
  };
  auto timeEngine = [&] { return timeAlone(engine, engineAloneTimes, aloneText); };
  std::function<bool()> measures[] = {timeHandle, timeLauncher, timeEngine};
  for (int run = 0; run < runs; ++run) {
    for (int i = 0; i < 3; ++i)
      if (!measures[(run + i) % 3]()) return 1;
    std::printf("  round %d: handle %.3f s, launcher %.3f s, alone %.3f s\n", run + 1, viaHandle.back(),
                viaLauncher.back(), engineAloneTimes.back());
    std::fflush(stdout);
  }
  // The launcher's fixed costs (folder, engine written out, start, stream) with little decoding
  // around them: a 1-second recording, which the engine finishes quickly, same two ways.
  const std::string shortPcm = fixturePcm(1);
  const engine::requestStream shortStream(shortPcm);
  engine.input = shortStream.pieces();
  std::vector<double> shortLauncher, shortAlone;
  std::string ignoredText;
  for (int run = 0; run < 3 * runs; ++run) {
    auto start = steady::now();
    models::runWhisper(models::context::background(), model, "en", "", shortPcm);
    shortLauncher.push_back(secondsSince(start));
    timeAlone(engine, shortAlone, ignoredText);
  }

  std::error_code ignored;
  std::filesystem::remove_all(alone, ignored);
  r.models.close();

  // On a shared machine the engine's own time varies by seconds from run to run; the fastest
  // run of each is the least disturbed, so the goal is judged on those and the medians shown.
  double full = fastest(viaHandle), bare = fastest(engineAloneTimes);
  double overhead = full - bare;
  double allowed = std::max(0.05 * bare, 0.150);
  std::printf("transcription of %d s, %s build, %d rounds (fastest / median)\n", seconds, avx2First() ? "AVX2" : "SSE2",
              runs);
  std::printf("  audio request to reply via handle: %.3f s / %.3f s\n", full, median(viaHandle));
  std::printf("  the launcher alone (runWhisper):   %.3f s / %.3f s\n", fastest(viaLauncher), median(viaLauncher));
  std::printf("  engine alone on the same stream:   %.3f s / %.3f s\n", bare, median(engineAloneTimes));
  std::printf("  fastest: ratio %.3f, launcher overhead %.0f ms (allowed %.0f ms): %s\n", full / bare, overhead * 1000,
              allowed * 1000, overhead <= allowed ? "within the goal" : "over the goal");
  std::printf("  medians: ratio %.3f\n", median(viaHandle) / median(engineAloneTimes));
  std::printf("1 s recording, %d rounds (fastest / median): launcher %.3f s / %.3f s, engine alone %.3f s / %.3f s\n",
              3 * runs, fastest(shortLauncher), median(shortLauncher), fastest(shortAlone), median(shortAlone));
  std::printf("  fixed launcher cost: %.0f ms (fastest), %.0f ms (medians)\n",
              (fastest(shortLauncher) - fastest(shortAlone)) * 1000,
              (median(shortLauncher) - median(shortAlone)) * 1000);
  std::printf("  same text both ways: %s\n", handledText == aloneText ? "yes" : "no");
  return 0;
}
