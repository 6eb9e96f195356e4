#include "bench/transcription/request_timing.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "models/engine_resources.h"
#include "models/processor.h"
#include "models/program_resource.h"
#include "platform/base64.h"
#include "platform/files.h"
#include "platform/utf16.h"
#include "platform/utf8.h"
#include "receiver/handler.h"
#include "receiver/pairing.h"
#include "receiver/startup_steps.h"
#include "tools/fixtures/audio_fixture.h"

namespace transcriptionBench {

using namespace std::chrono_literals;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double fastest(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

double secondsSince(steady::time_point start) { return std::chrono::duration<double>(steady::now() - start).count(); }

std::filesystem::path startReady(receiving::receiver& r, const std::filesystem::path& folder) {
  receiving::startModels(r, folder, [] {});
  while (r.models.status().state == models::modelState::checking) std::this_thread::sleep_for(20ms);
  if (r.models.status().state != models::modelState::ready) {
    std::fprintf(stderr, "the model in %s did not become ready (%s)\n", platform::narrow(folder.native()).c_str(),
                 std::string(models::failureName(r.models.failureReason())).c_str());
    return {};
  }
  r.gate.enter().installKey(receiving::newPairingKey());
  return folder / r.models.currentModel().fileName;
}

std::string fixturePcm(int seconds) {
  auto samples = pcmBytes(testSignal(static_cast<std::size_t>(seconds) * sampleRate, false));
  return {samples.begin(), samples.end()};
}

std::string timeRequest(receiving::receiver& r, const protocol::keyBytes& key, const std::string& pcm,
                        std::vector<double>& times) {
  const protocol::message request{
      {"op", "audio"}, {"value", platform::base64Encode(pcm)}, {"speechLang", "en"}, {"lang", "en"}};
  auto start = steady::now();
  auto reply = receiving::handle(r, key, protocol::parseRequest(request));
  times.push_back(secondsSince(start));
  std::string text = protocol::field(reply, "text");
  if (text.empty()) std::fprintf(stderr, "the request was refused: %s\n", protocol::field(reply, "error").c_str());
  return text;
}

bool avx2First() {
  const auto& processor = models::thisProcessor();
  return processor.avx2 && processor.fma;
}

platform::childProcess engineAlone(const std::filesystem::path& folder, const std::filesystem::path& model,
                                   const engine::requestStream& stream) {
  std::filesystem::create_directories(folder);
  platform::writeFile(folder / "whisper.exe",
                      models::programResource(avx2First() ? ENGINE_AVX2_RESOURCE : ENGINE_SSE2_RESOURCE));
  return {folder / "whisper.exe", {model.native(), L"en"}, folder, stream.pieces()};
}

bool timeAlone(const platform::childProcess& engine, std::vector<double>& times, std::string& text) {
  auto start = steady::now();
  auto outcome = platform::runChild(engine, [] { return false; });
  times.push_back(secondsSince(start));
  text = std::string(platform::trimWhiteSpace(outcome.output));
  if (outcome.err) std::fprintf(stderr, "the engine alone failed: %s\n", outcome.err.text.c_str());
  return !outcome.err;
}

}  // namespace transcriptionBench
