#pragma once
// The decisions of "audio" and "status" requests that do not need the model manager.
#include <string>
#include <string_view>

#include "protocol/message.h"

namespace models {

// The prompt to hand to the engine for a "vocabulary" value, or empty.
std::string vocabularyHint(std::string_view text);
// "zh" or "en": "speechLang" when it is exactly one of them, else the language of "lang".
std::string speechLanguage(const protocol::message& request);
// True when some 16-bit little-endian sample lies beyond ±98.
bool hasSound(std::string_view pcm);

// A refusal of an "audio" request: a (Chinese, English) pair that `fail` builds into the reply.
struct audioRefusal {
  const char* chinese;
  const char* english;
  protocol::message reply(const protocol::failReplyFn& fail) const { return fail(chinese, english); }
};

namespace audioRefusals {
inline constexpr audioRefusal invalidRecording{"录音长度或格式无效", "Invalid recording length or format"};
inline constexpr audioRefusal noSpeech{"未检测到语音", "No speech detected"};
inline constexpr audioRefusal alreadyTranscribing{"正在转写另一段录音", "Already transcribing another recording"};
inline constexpr audioRefusal noModel{"请先在 Windows 羽驿选择并下载 Whisper 模型",
                                      "Choose and download a Whisper model on Windows first"};
inline constexpr audioRefusal interrupted{"转写中断或超时，请缩短录音",
                                          "Transcription interrupted or timed out. Try a shorter recording."};
inline constexpr audioRefusal engineFailed{"本机转写失败，请检查模型或切回手机听写",
                                           "Transcription failed. Check the model or use phone dictation."};
inline constexpr audioRefusal noTranscript{"未识别到有效文字", "No valid transcript"};
}  // namespace audioRefusals

// The samples of a recording's base64 "value", in `pcm`; false when its encoding or length is
// out of bounds.
bool decodeRecording(std::string_view value, std::string& pcm);

// The transcript in the engine's output, trimmed; empty when there is none, it is longer than a
// reply may carry or it is not UTF-8.
std::string_view usableTranscript(std::string_view output);

// The "status" reply for the application named `app`; `whisper` tells whether a model is usable.
protocol::message statusReply(const std::string& app, bool whisper);
// The refusal of an "audio" request while no model is ready.
protocol::message noModelReply(const protocol::failReplyFn& fail);

}  // namespace models
