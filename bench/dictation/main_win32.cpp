// dictation-bench DATA_FOLDER SPEECH QUEUE DONE [RUNS]
// DATA_FOLDER holds the speech model as the test catalog's "Tiny Two", chosen by
// whisper-model.txt. Each round presses the dictation key (the real controller, waveIn and the
// model manager), hands the raw recording SPEECH to the sound server's pipe feeder through QUEUE,
// waits for DONE, releases the key, and times the release to the first typed character (the
// SendInput batch into the focused field of another process). Beside it, interleaved, the engine
// build the launcher picks runs alone on the very recording the microphone delivered. Prints the
// fastest and the median of each and whether the road stays within the engine's time + 150 ms.
// On a loaded machine the engine's time swings by seconds between runs, so the road's own parts
// are also timed inside each dictation, where no engine run lies in between: release to the
// launcher's start, the launcher's return to the first character, and the launcher's fixed cost
// (the launcher against the engine alone on a 1-s recording, paired run by run).
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/request_stream.h"
#include "models/engine_resources.h"
#include "models/launcher.h"
#include "models/program_resource.h"
#include "platform/files.h"
#include "platform/process.h"
#include "receiver/dictation.h"
#include "receiver/microphone.h"
#include "receiver/receiver.h"

namespace {
using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

constexpr double allowedOverhead = 0.150;  // seconds beyond the engine's own time

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double fastest(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

double seconds(steady::duration d) { return std::chrono::duration<double>(d).count(); }

// The system's input services, noting when the first batch of a dictation goes out.
class timedInput final : public receiving::inputServices {
public:
  std::optional<steady::time_point> firstSent;
  std::size_t characters = 0;
  receiving::foregroundFacts foreground() override { return system.foreground(); }
  std::optional<std::u16string> imagePath(std::uint32_t pid) override { return system.imagePath(pid); }
  std::optional<std::uint32_t> integrityLevel(std::uint32_t pid) override { return system.integrityLevel(pid); }
  std::optional<std::uint32_t> ownIntegrityLevel() override { return system.ownIntegrityLevel(); }
  std::size_t send(const std::vector<receiving::keyEvent>& events) override {
    if (!firstSent) firstSent = steady::now();
    characters += events.size() / 2;
    return system.send(events);
  }

private:
  receiving::inputServices& system = receiving::systemInputServices();
};

// The system's microphone, keeping a copy of what it delivered for the engine-alone runs.
class keptMicrophone final : public receiving::microphone {
public:
  std::string last;
  bool present() override { return system.present(); }
  bool start(std::function<void(receiving::recordingEnd)> ended) override { return system.start(std::move(ended)); }
  receiving::recorded stop() override {
    receiving::recorded got = system.stop();
    last = got.pcm;
    return got;
  }

private:
  receiving::microphone& system = receiving::systemMicrophone();
};

bool waitForFile(const std::filesystem::path& file, std::chrono::seconds limit) {
  const auto end = steady::now() + limit;
  while (!std::filesystem::exists(file)) {
    if (steady::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The launcher, noting when each run begins and returns.
struct timedLauncher {
  steady::time_point began, returned;
  models::inferenceResult operator()(const models::context& c, const std::filesystem::path& model,
                                     const std::string& language, const std::string& prompt, const std::string& audio) {
    began = steady::now();
    models::inferenceResult result = models::runWhisper(c, model, language, prompt, audio);
    returned = steady::now();
    return result;
  }
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 5 || argc > 6) {
    std::fprintf(stderr, "usage: dictation-bench DATA_FOLDER SPEECH QUEUE DONE [RUNS]\n");
    return 2;
  }
  const std::filesystem::path folder(argv[1]), speech(argv[2]), queue(argv[3]), done(argv[4]);
  const int runs = argc > 5 ? std::max(1, _wtoi(argv[5])) : 5;
  timedInput input;
  timedLauncher launcher;
  models::modelManager manager(models::catalog(), std::ref(launcher));
  receiving::receiver r{{&manager, &input}};
  manager.init(folder, [] {});
  while (manager.status().state != models::modelState::ready && manager.status().state != models::modelState::failed)
    std::this_thread::sleep_for(20ms);
  if (manager.status().state != models::modelState::ready) {
    std::fprintf(stderr, "the speech model did not become ready (%s)\n",
                 std::string(models::failureName(manager.failureReason())).c_str());
    return 1;
  }
  const auto model = folder / manager.currentModel().fileName;
  keptMicrophone mic;
  if (!mic.present()) {
    std::fprintf(stderr, "no recording device\n");
    return 1;
  }
  receiving::dictation dictating(r, {mic, [](receiving::recordingEnd) {}, [] {}});
  std::string speechBytes;
  if (platform::readFile(speech, speechBytes)) {
    std::fprintf(stderr, "cannot read the speech\n");
    return 1;
  }

  const auto& processor = models::thisProcessor();
  const bool avx2 = processor.avx2 && processor.fma;
  const auto alone = folder / "bench-engine";
  std::filesystem::create_directories(alone);
  platform::writeFile(alone / "whisper.exe",
                      models::programResource(avx2 ? ENGINE_AVX2_RESOURCE : ENGINE_SSE2_RESOURCE));

  std::vector<double> toFirstCharacter, engineAlone, overheads, toLauncher, afterLauncher;
  auto timeDictation = [&]() -> bool {
    std::error_code ignored;
    std::filesystem::remove(done, ignored);
    input.firstSent.reset();
    dictating.keyDown();
    if (!dictating.recording()) {
      std::fprintf(stderr, "no recording began: %s\n", dictating.notice().c_str());
      return false;
    }
    if (platform::writeFile(queue.native() + L".new", speechBytes) ||
        platform::replaceFile(queue.native() + L".new", queue) || !waitForFile(done, 30s)) {
      std::fprintf(stderr, "the speech was not played into the microphone\n");
      return false;
    }
    std::this_thread::sleep_for(200ms);  // the device's own buffering: the last words reach waveIn
    const auto released = steady::now();
    dictating.keyUp();
    dictating.wait();
    if (!input.firstSent) {
      std::fprintf(stderr, "nothing was typed (%zu bytes recorded): %s\n", mic.last.size(), dictating.notice().c_str());
      return false;
    }
    toFirstCharacter.push_back(seconds(*input.firstSent - released));
    toLauncher.push_back(seconds(launcher.began - released));
    afterLauncher.push_back(seconds(*input.firstSent - launcher.returned));
    return true;
  };
  auto timeAlone = [&]() -> bool {
    const engine::requestStream stream(mic.last);
    platform::childProcess engine{alone / "whisper.exe", {model.native(), L"en"}, alone, stream.pieces()};
    const auto start = steady::now();
    auto outcome = platform::runChild(engine, [] { return false; });
    engineAlone.push_back(seconds(steady::now() - start));
    if (outcome.err) std::fprintf(stderr, "the engine alone failed: %s\n", outcome.err.text.c_str());
    return !outcome.err;
  };
  for (int run = 0; run < runs; ++run) {
    // The engine alone runs on the previous round's recording before the dictation in odd
    // rounds and on its own round's after it in even ones, so neither always goes first.
    const bool aloneFirst = run % 2 == 1;
    if (aloneFirst && !timeAlone()) return 1;
    if (!timeDictation()) return 1;
    if (!aloneFirst && !timeAlone()) return 1;
    overheads.push_back(toFirstCharacter.back() - engineAlone.back());
    std::printf("  round %d: release to first character %.3f s, engine alone %.3f s (%zu bytes recorded): %s\n",
                run + 1, toFirstCharacter.back(), engineAlone.back(), mic.last.size(), dictating.notice().c_str());
    std::fflush(stdout);
  }
  // The launcher's fixed costs (folder, engine written out, start, stream) around little
  // decoding: a 1-second piece of the last recording, the launcher and the engine alone in turn.
  const std::string shortPcm = mic.last.substr(0, 32000);
  const engine::requestStream shortStream(shortPcm);
  platform::childProcess shortEngine{alone / "whisper.exe", {model.native(), L"en"}, alone, shortStream.pieces()};
  std::vector<double> launcherCost;
  for (int run = 0; run < 3 * runs; ++run) {
    auto start = steady::now();
    models::runWhisper(models::context::background(), model, "en", "", shortPcm);
    const double viaLauncher = seconds(steady::now() - start);
    start = steady::now();
    platform::runChild(shortEngine, [] { return false; });
    launcherCost.push_back(viaLauncher - seconds(steady::now() - start));
  }
  std::error_code ignored;
  std::filesystem::remove_all(alone, ignored);
  manager.close();

  const double overhead = fastest(toFirstCharacter) - fastest(engineAlone);
  std::printf("dictation, %s build, %d rounds (fastest / median)\n", avx2 ? "AVX2" : "SSE2", runs);
  std::printf("  key release to first typed character: %.3f s / %.3f s\n", fastest(toFirstCharacter),
              median(toFirstCharacter));
  std::printf("  engine alone on the same recording:   %.3f s / %.3f s\n", fastest(engineAlone), median(engineAlone));
  std::printf("  fastest: ratio %.3f, overhead %.0f ms (allowed %.0f ms): %s\n",
              fastest(toFirstCharacter) / fastest(engineAlone), overhead * 1000, allowedOverhead * 1000,
              overhead <= allowedOverhead ? "within the goal" : "over the goal");
  std::printf("  medians: ratio %.3f, per-round overhead min %.0f ms, median %.0f ms\n",
              median(toFirstCharacter) / median(engineAlone), fastest(overheads) * 1000, median(overheads) * 1000);
  const double parts = median(toLauncher) + median(launcherCost) + median(afterLauncher);
  std::printf("the road's own parts (fastest / median)\n");
  std::printf("  release to the launcher's start:        %4.0f ms / %4.0f ms\n", fastest(toLauncher) * 1000,
              median(toLauncher) * 1000);
  std::printf("  launcher fixed cost (1-s, %2d pairs):     %4.0f ms / %4.0f ms\n", 3 * runs,
              fastest(launcherCost) * 1000, median(launcherCost) * 1000);
  std::printf("  launcher's return to first character:   %4.0f ms / %4.0f ms\n", fastest(afterLauncher) * 1000,
              median(afterLauncher) * 1000);
  std::printf("  sum of the medians: %.0f ms beyond the engine's own time (allowed %.0f ms): %s\n", parts * 1000,
              allowedOverhead * 1000, parts <= allowedOverhead ? "within the goal" : "over the goal");
  return 0;
}
