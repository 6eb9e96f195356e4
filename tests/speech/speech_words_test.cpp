// The speech model trained for the tests (tools/speech) through the request handler, the model
// manager and the real host engine: espeak-ng speech comes back as its words, Mandarin in the
// script the phone's language tag names (by a stand-in of the system's conversion that knows
// the model's characters, since a host has none and Wine's returns its input).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "tests/unit/engine_fixture.h"
#include "tests/unit/one_processor.h"
#include "models/manager.h"
#include "protocol/limits.h"
#include "platform/base64.h"
#include "receiver/handler.h"
#include "receiver/receiver.h"
#include "tests/e2e/speech_model.h"
#include "language/chinese_script.h"
#include "engine/request.h"
#include "engine/request_stream.h"

namespace {
using namespace std::chrono_literals;

// The model's characters whose Traditional form differs, in both directions.
class speechScripts final : public language::scriptMapping {
public:
  int mapString(std::uint32_t locale, std::uint32_t flags, const char16_t* source, int length, char16_t* destination,
                int capacity) override {
    static const std::u16string simplified = u"谢们这说对开关电话发删时间会议国";
    static const std::u16string traditional = u"謝們這說對開關電話發刪時間會議國";
    if (locale != 0x0804 || length > capacity) return 0;
    const bool toTraditional = flags == 0x04000000;
    const std::u16string& from = toTraditional ? simplified : traditional;
    const std::u16string& to = toTraditional ? traditional : simplified;
    for (int i = 0; i < length; ++i) {
      const auto at = from.find(source[i]);
      destination[i] = at == std::u16string::npos ? source[i] : to[at];
    }
    return length;
  }
};

// A recording made by tests/e2e/lib/speech.py with `arguments`, as 16-bit samples at 16 kHz.
std::string recording(const scratchFolder& dir, const std::string& arguments) {
  auto file = dir / "speech.pcm";
  std::string command = "python3 '" SPEECH_TOOL "' '" + file.string() + "' --format pcm " + arguments + " >/dev/null";
  if (std::system(command.c_str()) != 0) return {};
  return readWhole(file);
}

// espeak-ng speaking `text` with `voice`, with a little silence around it.
std::string spoken(const scratchFolder& dir, const std::string& text, const std::string& voice) {
  return recording(dir, "--seconds 4 --voice " + voice + " --at 0.3 '" + text + "'");
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

const protocol::keyBytes key(32, 0x5a);

struct speechWords : ::testing::Test {
  scratchFolder dir;
  speechScripts scripts;
  std::vector<models::modelSource> entries{
      {"Tiny", "ggml-tiny.bin", "https://127.0.0.1/ggml-tiny.bin", speechModelDigest, speechModelSize}};
  std::string engine = readWhole(HOST_ENGINE);  // the launcher keeps a view of it
  std::unique_ptr<models::modelManager> models;
  std::unique_ptr<receiving::receiver> state;
  std::unique_ptr<onOneProcessor> pin;

  void SetUp() override {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "decoding with the instrumented engine is too slow; the plain host build runs this";
#endif
    pin = std::make_unique<onOneProcessor>();
    std::filesystem::copy_file(SPEECH_MODEL, dir / "ggml-tiny.bin");
    models = std::make_unique<models::modelManager>(
        entries, models::engineLauncher({engine, engine}, models::engineLicence(), {}));
    models->init(dir.path, [] {});
    ASSERT_TRUE(waitUntil([&] { return models->status().state == models::modelState::ready; }, 60s))
        << models::failureName(models->failureReason());
    state = std::make_unique<receiving::receiver>(receiving::receiverParts{models.get(), nullptr, &scripts});
    state->gate.enter().installKey(receiving::pairingKeyOf(key).value());
  }

  protocol::message audio(const std::string& pcm, protocol::message fields) {
    fields["op"] = "audio";
    fields["value"] = platform::base64Encode(pcm);
    return receiving::handle(*state, key, protocol::parseRequest(fields));
  }
};

TEST_F(speechWords, EnglishSpeechComesBackAsItsWords) {
  auto pcm = spoken(dir, "hello world", "en");
  ASSERT_FALSE(pcm.empty()) << "espeak-ng could not speak";
  EXPECT_EQ(audio(pcm, {{"speechLang", "en"}, {"lang", "en-US"}}), (protocol::message{{"text", "hello world"}}));
  EXPECT_EQ(audio(pcm, {{"speechLang", "en"}, {"lang", "en-US"}, {"vocabulary", "Tallowick, hello"}}),
            (protocol::message{{"text", "hello world"}}));
}

// The longest recording the receiver takes, with words across 60 s and the last word ending
// 0.02 s before its end: losing the last 0.3 s on the way to the engine drops "note", and a
// recording cut at 60 s ends in "one to".
TEST_F(speechWords, TheLongestRecordingReachesTheEngineToItsLastSample) {
  auto pcm = recording(dir, "--seconds 120 --at 0.3 'hello world' --at 59.6 'one two' --crosses 60 --end 119.98 note");
  ASSERT_EQ(pcm.size(), protocol::receiverLimits::audioBytes) << "espeak-ng could not speak";
  EXPECT_EQ(audio(pcm, {{"speechLang", "en"}, {"lang", "en-US"}}),
            (protocol::message{{"text", "hello world one two note"}}));
}

TEST_F(speechWords, MandarinComesBackInTheScriptOfTheLanguageTag) {
  auto pcm = spoken(dir, "谢谢电话", "cmn");
  ASSERT_FALSE(pcm.empty()) << "espeak-ng could not speak";
  EXPECT_EQ(audio(pcm, {{"speechLang", "zh"}, {"lang", "zh-CN"}}), (protocol::message{{"text", "谢谢电话"}}));
  EXPECT_EQ(audio(pcm, {{"speechLang", "zh"}, {"lang", "zh-Hant"}}), (protocol::message{{"text", "謝謝電話"}}));
}
// Standard input over a request's bytes.
class requestBytes final : public engine::inputStream {
public:
  explicit requestBytes(std::string bytes) : bytes(std::move(bytes)) {}
  std::size_t read(void* into, std::size_t itemSize, std::size_t count) override {
    const std::size_t items = std::min(count, (bytes.size() - position) / itemSize);
    std::memcpy(into, bytes.data() + position, items * itemSize);
    position += items * itemSize;
    return items;
  }
  bool failed() const override { return false; }

private:
  std::string bytes;
  std::size_t position = 0;
};

// whisper.cpp 1.5.5 ends a window at the first timestamp within 100 mel frames (1 s) of its
// buffer's end, and real models put a timestamp pair at a pause: a short last word after a
// pause is lost unless the engine's trailing silence moves that point past the last real
// sample. The test model seldom ends a segment there, so the engine is held to it directly.
TEST(speechEnd, TheLibrarysEndOfAudioPointLiesPastEveryRecordingsLastSample) {
  constexpr std::size_t frame = 160, endFrames = 100, spareFrames = 15;  // 0.15 s to spare
  for (std::size_t samples : {1u, 1'600u, 16'000u, 479'999u, 480'000u, 480'001u, 1'920'000u}) {
    requestBytes input(engine::requestStream(std::string(2 * samples, '\x01')).bytes());
    engine::engineRequest request;
    ASSERT_FALSE(engine::readRequest(input, request)) << samples;
    ASSERT_EQ(request.audioSamples, samples);
    const std::size_t lastRealFrame = (samples + frame - 1) / frame;
    EXPECT_GE(request.samples.size() / frame, lastRealFrame + endFrames + spareFrames) << samples;
  }
}
}  // namespace
