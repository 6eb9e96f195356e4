// transcription-bench DATA_FOLDER [RUNS [SECONDS]]
// DATA_FOLDER holds the fixture model under the test catalog's first file name. Times, RUNS
// times each and interleaved, (a) one "audio" request of SECONDS of the fixture recording
// through `handle`, from the request received to its reply, and (b) the same engine build that
// the launcher picks, already on disk, run alone on the same request stream; also the launcher
// called directly. Prints the fastest and the median times, the launcher's overhead and whether
// it stays within max(5 %, 150 ms).
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "engine/request_stream.h"
#include "models/engine_resources.h"
#include "models/launcher.h"
#include "models/manager.h"
#include "models/program_resource.h"
#include "platform/base64.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/random.h"
#include "platform/utf8.h"
#include "receiver/handler.h"
#include "receiver/pairing.h"
#include "receiver/receiver.h"
#include "receiver/startup_steps.h"
#include "tools/fixtures/audio_fixture.h"

namespace {
using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double fastest(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

double secondsSince(steady::time_point start) { return std::chrono::duration<double>(steady::now() - start).count(); }
}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: transcription-bench DATA_FOLDER [RUNS [SECONDS]]\n");
    return 2;
  }
  std::filesystem::path folder(argv[1]);
  int runs = argc > 2 ? std::max(1, _wtoi(argv[2])) : 7;
  int seconds = argc > 3 ? std::max(1, _wtoi(argv[3])) : 10;
  receiving::receiver r;

  receiving::startModels(r, folder, [] {});
  while (r.models.status().state == models::modelState::checking) std::this_thread::sleep_for(20ms);
  if (r.models.status().state != models::modelState::ready) {
    std::fprintf(stderr, "the fixture model did not become ready (%s)\n",
                 std::string(models::failureName(r.models.failureReason())).c_str());
    return 1;
  }
  auto model = folder / r.models.currentModel().fileName;

  auto pcmSamples = pcmBytes(testSignal(static_cast<std::size_t>(seconds) * sampleRate, false));
  std::string pcm(pcmSamples.begin(), pcmSamples.end());
  protocol::message request{
      {"op", "audio"}, {"value", platform::base64Encode(pcm)}, {"speechLang", "en"}, {"lang", "en"}};
  r.gate.enter().installKey(receiving::newPairingKey());
  protocol::keyBytes key = r.keySource();

  // The engine alone: the build the launcher runs first, written out once beforehand.
  const auto& processor = models::thisProcessor();
  bool avx2 = processor.avx2 && processor.fma;
  auto alone = folder / "bench-engine";
  std::filesystem::create_directories(alone);
  platform::writeFile(alone / "whisper.exe",
                      models::programResource(avx2 ? ENGINE_AVX2_RESOURCE : ENGINE_SSE2_RESOURCE));
  const engine::requestStream stream(pcm);
  platform::childProcess engine{alone / "whisper.exe", {model.native(), L"en"}, alone, stream.pieces()};

  std::vector<double> viaHandle, viaLauncher, engineAlone;
  std::string handledText, aloneText;
  // Each round runs the three in a rotating order, so that no one always goes first.
  auto timeHandle = [&] {
    auto start = steady::now();
    auto reply = receiving::handle(r, key, protocol::parseRequest(request));
    viaHandle.push_back(secondsSince(start));
    handledText = protocol::field(reply, "text");
    if (handledText.empty())
      std::fprintf(stderr, "the request was refused: %s\n", protocol::field(reply, "error").c_str());
    return !handledText.empty();
  };
  auto timeLauncher = [&] {
    auto start = steady::now();
    auto result = models::runWhisper(models::context::background(), model, "en", "", pcm);
    viaLauncher.push_back(secondsSince(start));
    return !result.err;
  };
  auto timeAlone = [&] {
    auto start = steady::now();
    auto outcome = platform::runChild(engine, [] { return false; });
    engineAlone.push_back(secondsSince(start));
    aloneText = outcome.output;
    if (outcome.err) std::fprintf(stderr, "the engine alone failed: %s\n", outcome.err.text.c_str());
    return !outcome.err;
  };
  std::function<bool()> measures[] = {timeHandle, timeLauncher, timeAlone};
  for (int run = 0; run < runs; ++run) {
    for (int i = 0; i < 3; ++i)
      if (!measures[(run + i) % 3]()) return 1;
    std::printf("  round %d: handle %.3f s, launcher %.3f s, alone %.3f s\n", run + 1, viaHandle.back(),
                viaLauncher.back(), engineAlone.back());
    std::fflush(stdout);
  }
  // The launcher's fixed costs (folder, engine written out, start, stream) with little decoding
  // around them: a 1-second recording, which the engine finishes quickly, same two ways.
  auto shortSamples = pcmBytes(testSignal(sampleRate, false));
  std::string shortPcm(shortSamples.begin(), shortSamples.end());
  const engine::requestStream shortStream(shortPcm);
  engine.input = shortStream.pieces();
  std::vector<double> shortLauncher, shortAlone;
  for (int run = 0; run < 3 * runs; ++run) {
    auto start = steady::now();
    models::runWhisper(models::context::background(), model, "en", "", shortPcm);
    shortLauncher.push_back(secondsSince(start));
    start = steady::now();
    platform::runChild(engine, [] { return false; });
    shortAlone.push_back(secondsSince(start));
  }

  std::error_code ignored;
  std::filesystem::remove_all(alone, ignored);
  r.models.close();

  // On a shared machine the engine's own time varies by seconds from run to run; the fastest
  // run of each is the least disturbed, so the goal is judged on those and the medians shown.
  double full = fastest(viaHandle), bare = fastest(engineAlone);
  double overhead = full - bare;
  double allowed = std::max(0.05 * bare, 0.150);
  std::printf("transcription of %d s, %s build, %d rounds (fastest / median)\n", seconds, avx2 ? "AVX2" : "SSE2", runs);
  std::printf("  audio request to reply via handle: %.3f s / %.3f s\n", full, median(viaHandle));
  std::printf("  the launcher alone (runWhisper):   %.3f s / %.3f s\n", fastest(viaLauncher), median(viaLauncher));
  std::printf("  engine alone on the same stream:   %.3f s / %.3f s\n", bare, median(engineAlone));
  std::printf("  fastest: ratio %.3f, launcher overhead %.0f ms (allowed %.0f ms): %s\n", full / bare, overhead * 1000,
              allowed * 1000, overhead <= allowed ? "within the goal" : "over the goal");
  std::printf("  medians: ratio %.3f\n", median(viaHandle) / median(engineAlone));
  std::printf("1 s recording, %d rounds (fastest / median): launcher %.3f s / %.3f s, engine alone %.3f s / %.3f s\n",
              3 * runs, fastest(shortLauncher), median(shortLauncher), fastest(shortAlone), median(shortAlone));
  std::printf("  fixed launcher cost: %.0f ms (fastest), %.0f ms (medians)\n",
              (fastest(shortLauncher) - fastest(shortAlone)) * 1000,
              (median(shortLauncher) - median(shortAlone)) * 1000);
  std::printf("  same text both ways: %s\n",
              handledText == std::string(platform::trimWhiteSpace(aloneText)) ? "yes" : "no");
  return 0;
}
