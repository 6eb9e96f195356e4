// The engine's own decisions: the request stream, the mode argument, the decoding parameters and
// which windows are encoded.
#include <gtest/gtest.h>
#include <whisper.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/decoding.h"
#include "engine/mode.h"
#include "engine/next_window.h"
#include "engine/request.h"
#include "engine/request_stream.h"

using engine::requestLimits;
using engine::threadCount;

namespace {

// Standard input over a byte string, optionally failing once `failAfter` bytes are consumed.
class bytesInput : public engine::inputStream {
public:
  // Left at its default, `failAfter` is larger than any string, so the whole of `bytes` can be
  // read and the end is an ordinary one.
  explicit bytesInput(std::string bytes, std::size_t failAfter = std::string::npos)
      : bytes_(std::move(bytes)), failAfter_(failAfter) {}

  // Follows fread: only whole items are copied and counted. With 5 bytes left, 2-byte items and a
  // count of 3, it copies 4 bytes, returns 2 and drops the fifth byte.
  std::size_t read(void* into, std::size_t itemSize, std::size_t count) override {
    std::size_t end = std::min(bytes_.size(), failAfter_);
    std::size_t available = end > position_ ? end - position_ : 0;
    std::size_t items = std::min(count, available / itemSize);
    std::memcpy(into, bytes_.data() + position_, items * itemSize);
    position_ += items * itemSize;
    // The failure shows only after a short read, so a reader must ask `failed()` to tell a broken
    // stream from one that simply ended.
    if (items < count) {
      failed_ = failAfter_ != std::string::npos;
      position_ = end;  // a partial item is consumed, as fread does
    }
    return items;
  }
  bool failed() const override { return failed_; }

private:
  std::string bytes_;
  std::size_t failAfter_;
  std::size_t position_ = 0;
  bool failed_ = false;
};

// Each sample is two bytes, low byte first. The default pair has the value 1, not 0, so audio
// stays distinct from the silence the reader appends.
std::string samples(std::size_t count, char low = 1, char high = 0) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    out += low;
    out += high;
  }
  return out;
}

// The prompt must fit in 255 bytes, since `withPrompt` gives no stream for a longer one and
// `value()` would then fail.
std::string request(const std::string& prompt, const std::string& audio) {
  return engine::requestStream::withPrompt(prompt, audio).value().bytes();
}

struct readResult {
  bool ok;
  engine::engineRequest request;
};

// `readRequest` returns something that tests true on a refusal, hence the negation. The request is
// handed back even then, so look at `ok` before relying on its contents.
readResult readAll(const std::string& bytes, const requestLimits& limits = {}) {
  bytesInput input(bytes);
  readResult result{};
  result.ok = !engine::readRequest(input, result.request, limits);
  return result;
}

TEST(EngineRequest, StreamTable) {
  struct row {
    const char* name;
    std::string bytes;
    bool accepted;
    std::size_t audioSamples;  // before the trailing silence
  };
  // A stream is one length byte, that many prompt bytes, then 16-bit samples. The reader's own
  // prompt limit is 200 bytes: the 201 row has a matching length and enough audio, and is still
  // refused. It is built by hand, as is the row whose prompt is cut short. At 16,000 samples a
  // second, the limit of 1,920,000 samples is 120 seconds.
  const std::vector<row> rows = {
      {"empty input", "", false, 0},
      {"first byte 201", std::string(1, char(201)) + std::string(201, 'a') + samples(16000), false, 0},
      {"prompt of 200 bytes", request(std::string(200, 'a'), samples(16000)), true, 16000},
      {"no prompt, audio", request("", samples(20000)), true, 20000},
      {"prompt shorter than L", std::string(1, char(10)) + "abcde", false, 0},
      {"ends after the prompt", request("hello", ""), false, 0},
      {"lone byte after the prompt", request("hello", "x"), false, 0},
      {"one sample", request("", samples(1)), true, 1},
      {"0.1 s, the shortest recording the receiver sends", request("", samples(1600)), true, 1600},
      {"16,000 samples", request("", samples(16000)), true, 16000},
      {"odd trailing byte", request("", samples(16001) + "x"), true, 16001},
      {"exactly the limit", request("", samples(1'920'000)), true, 1'920'000},
      {"one past the limit", request("", samples(1'920'001)), false, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const readResult got = readAll(r.bytes);
    EXPECT_EQ(got.ok, r.accepted);
    // A refused row's sample count is never compared; its 0 only fills the column.
    if (got.ok) {
      EXPECT_EQ(got.request.audioSamples, r.audioSamples);
      EXPECT_EQ(got.request.samples.size(), r.audioSamples + requestLimits{}.trailingSilence);
    }
  }
}

// The length byte says at most 255: a longer prompt is refused, not wrapped around to a short one.
TEST(EngineRequest, APromptLongerThanTheLengthByteIsRefused) {
  // The builder allows what the length byte can hold, 255, which is more than the 200 the reader
  // accepts.
  EXPECT_EQ(request(std::string(255, 'a'), "")[0], char(255));
  EXPECT_FALSE(engine::requestStream::withPrompt(std::string(256, 'a'), samples(16000)));
  // Cut down to one byte, 266 would become 10 and the other 256 prompt bytes would be read as
  // audio; 256 would become 0.
  EXPECT_FALSE(engine::requestStream::withPrompt(std::string(266, 'a'), samples(16000)));
}

TEST(EngineRequest, SamplesAreScaledLittleEndianAndFilledWithSilence) {
  // The lengths are given because the literals hold zero bytes, which would otherwise end them
  // early. Low byte first, the five samples are -32768, 32767, 0, -1 and 16384, each divided by
  // 32768.
  const std::string audio = std::string("\x00\x80", 2) + std::string("\xff\x7f", 2) + std::string("\x00\x00", 2) +
                            std::string("\xff\xff", 2) + std::string("\x00\x40", 2);
  // The extra byte is half a sample. It must be dropped, not turned into a sixth value.
  const readResult got = readAll(request("", audio + "\x12"));
  ASSERT_TRUE(got.ok);
  const std::vector<float>& s = got.request.samples;
  ASSERT_EQ(s.size(), 5 + requestLimits{}.trailingSilence);
  EXPECT_EQ(s[0], -1.0f);
  EXPECT_EQ(s[1], 32767.0f / 32768.0f);
  EXPECT_EQ(s[2], 0.0f);
  EXPECT_EQ(s[3], -1.0f / 32768.0f);
  EXPECT_EQ(s[4], 0.5f);
  // ASSERT stops at the first wrong sample, where EXPECT could print a failure for each one in the
  // silence.
  for (std::size_t i = 5; i < s.size(); ++i) ASSERT_EQ(s[i], 0.0f) << i;
}

TEST(EngineRequest, ReadsAcrossBlocksAndRejectsAtTheLimit) {
  // Small limits make the edges cheap to reach: 10 samples are three blocks of 3 and one more, and
  // with 4 of silence give 14. Two samples never fill a block, and 11 is one past the maximum.
  requestLimits limits;
  limits.blockSamples = 3;
  limits.maxSamples = 10;
  limits.trailingSilence = 4;
  EXPECT_EQ(readAll(request("", samples(10)), limits).request.samples.size(), 14u);
  EXPECT_EQ(readAll(request("", samples(2)), limits).request.samples.size(), 6u);
  EXPECT_FALSE(readAll(request("", samples(11)), limits).ok);
}

TEST(EngineRequest, ReadErrorIsRejectedEvenAfterAudio) {
  const std::string bytes = request("", samples(20000));
  // The input fails before the length byte, after the length byte and one whole sample, and in the
  // middle of the 40,000 audio bytes. Samples already read must not make the request acceptable.
  for (std::size_t failAt : {std::size_t{0}, std::size_t{3}, std::size_t{20000}}) {
    SCOPED_TRACE(failAt);
    bytesInput input(bytes, failAt);
    engine::engineRequest r;
    EXPECT_TRUE(engine::readRequest(input, r));
  }
}

TEST(EngineRequest, InitialPromptIsSpacePlusPromptUpToAZeroByte) {
  const readResult none = readAll(request("", samples(1)));
  EXPECT_EQ(none.request.initialPrompt(), nullptr);

  const readResult chinese = readAll(request("\xe4\xbd\xa0\xe5\xa5\xbd", samples(1)));
  ASSERT_TRUE(chinese.ok);
  EXPECT_STREQ(chinese.request.initialPrompt(), " \xe4\xbd\xa0\xe5\xa5\xbd");

  // The explicit length of 5 keeps the zero byte inside the prompt. The request is still accepted,
  // but the text handed to the engine stops there.
  const readResult zero = readAll(request(std::string("ab\0cd", 5), samples(1)));
  ASSERT_TRUE(zero.ok);
  EXPECT_STREQ(zero.request.initialPrompt(), " ab");

  const readResult longest = readAll(request(std::string(200, 'p'), samples(1)));
  ASSERT_TRUE(longest.ok);
  EXPECT_EQ(std::string(longest.request.initialPrompt()), " " + std::string(200, 'p'));
}

TEST(EngineWindows, EncodesOnlyWindowsThatHoldARecordingsWorth) {
  struct row {
    const char* name;
    int segments;
    std::int64_t lastSegmentEnd;  // 10-ms units
    std::size_t audioSamples;
    bool encode;
  };
  // One 10-ms unit is 160 samples, so 480,000 samples end at 3,000. A segment end of 2,990 leaves
  // 10 units, or 1,600 samples, which is just enough; 2,991 leaves 1,440, which is not. With no
  // segments yet the window is encoded however short the audio is. In the last row 11,200 samples
  // end at 70, well before 120.
  const std::vector<row> rows = {
      {"first window", 0, 0, 480'000, true},
      {"first window of the shortest recording", 0, 0, 1'600, true},
      {"first window of one sample", 0, 0, 1, true},
      {"the last second after a 30-s window", 1, 3'000, 496'000, true},
      {"0.1 s left", 3, 2'990, 480'000, true},
      {"just under 0.1 s left", 3, 2'991, 480'000, false},
      {"exactly at the end", 1, 3'000, 480'000, false},
      {"inside the trailing silence", 2, 3'050, 480'000, false},
      {"a short recording's text reaching into the silence", 1, 120, 11'200, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(engine::encodeNextWindow(r.segments, r.lastSegmentEnd, r.audioSamples), r.encode);
  }
}

TEST(EngineMode, CheckIsExactAndOnlyEnIsEnglish) {
  struct row {
    std::u16string argument;
    engine::engineMode mode;
    const char* language;
  };
  // Matching is exact in case, spacing and code points. Any argument other than `check` and `en`
  // falls back to transcribing Chinese, the empty one included. A null language marks the mode
  // that has none.
  const std::vector<row> rows = {
      {u"check", engine::engineMode::check, nullptr},     {u"Check", engine::engineMode::transcribe, "zh"},
      {u"CHECK", engine::engineMode::transcribe, "zh"},   {u"en", engine::engineMode::transcribe, "en"},
      {u"EN", engine::engineMode::transcribe, "zh"},      {u"en ", engine::engineMode::transcribe, "zh"},
      {u"zh", engine::engineMode::transcribe, "zh"},      {u"auto", engine::engineMode::transcribe, "zh"},
      {u"fr", engine::engineMode::transcribe, "zh"},      {u"", engine::engineMode::transcribe, "zh"},
      {u"\u0435n", engine::engineMode::transcribe, "zh"},  // Cyrillic e
  };
  for (const row& r : rows) {
    const engine::modeChoice got = engine::chooseMode(std::u16string_view(r.argument));
    EXPECT_EQ(got.mode, r.mode);
    if (r.language) {
      EXPECT_STREQ(got.language, r.language);
    } else {
      EXPECT_EQ(got.language, nullptr);
    }
  }
  // The same choice must hold for narrow arguments, which take a separate string view type.
  EXPECT_STREQ(engine::chooseMode(std::string_view("en")).language, "en");
  EXPECT_EQ(engine::chooseMode(std::string_view("check")).mode, engine::engineMode::check);
}

TEST(EngineDecoding, ThreadsClampedToOneToSix) {
  // Zero is raised to 1, so decoding always gets at least one thread.
  EXPECT_EQ(threadCount(0), 1);
  EXPECT_EQ(threadCount(1), 1);
  EXPECT_EQ(threadCount(4), 4);
  EXPECT_EQ(threadCount(6), 6);
  EXPECT_EQ(threadCount(64), 6);
}

TEST(EngineDecoding, ChangesOnlyTheEngineMembersOfTheGreedyDefaults) {
  const whisper_full_params defaults = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
  // The parameters carry the prompt as a bare pointer, so this request stays in a local while `p`
  // is being checked.
  const readResult withPrompt = readAll(request("hi", samples(1)));
  const whisper_full_params p = engine::decodingParams(defaults, withPrompt.request, "zh", 3);
  EXPECT_EQ(p.n_threads, 3);
  EXPECT_TRUE(p.no_context);
  EXPECT_FALSE(p.print_progress);
  EXPECT_FALSE(p.print_realtime);
  EXPECT_FALSE(p.print_timestamps);
  EXPECT_STREQ(p.initial_prompt, " hi");
  EXPECT_STREQ(p.language, "zh");
  // A step of zero turns off whisper's retries at higher temperatures, so a window is decoded once
  // at temperature 0.
  EXPECT_EQ(p.temperature_inc, 0.0f);

  // Everything else stays at the library's greedy defaults.
  EXPECT_EQ(p.strategy, WHISPER_SAMPLING_GREEDY);
  EXPECT_EQ(p.temperature, 0.0f);
  EXPECT_EQ(p.greedy.best_of, defaults.greedy.best_of);
  EXPECT_EQ(p.n_max_text_ctx, defaults.n_max_text_ctx);
  EXPECT_EQ(p.suppress_blank, defaults.suppress_blank);
  EXPECT_EQ(p.no_timestamps, defaults.no_timestamps);
  EXPECT_EQ(p.detect_language, false);
  EXPECT_EQ(p.entropy_thold, defaults.entropy_thold);
  EXPECT_EQ(p.logprob_thold, defaults.logprob_thold);
  EXPECT_EQ(p.prompt_tokens, nullptr);

  const readResult noPrompt = readAll(request("", samples(1)));
  // Without a prompt the pointer must be null, not a lone space.
  EXPECT_EQ(engine::decodingParams(defaults, noPrompt.request, "en", 1).initial_prompt, nullptr);
  EXPECT_STREQ(engine::decodingParams(defaults, noPrompt.request, "en", 1).language, "en");
}

}  // namespace
