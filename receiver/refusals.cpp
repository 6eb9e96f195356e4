#include "receiver/refusals.h"

#include <array>
#include <cstddef>

namespace receiving {

namespace {

constexpr std::array<refusalText, 14> texts{{
    {"接收已暂停或配对已撤销", "Paused or revoked"},
    {"请聚焦普通输入框", "Focus a regular input field"},
    {"应用已变化", "App changed"},
    {"焦点已变化，请手动填入", "Focus changed. Insert manually."},
    {"请检查光标及权限", "Check focus and permissions"},
    {"快捷键失败", "Shortcut failed"},
    {"请用手机识别并手动发送", "Use phone dictation and manual send"},
    {"录音长度或格式无效", "Invalid recording length or format"},
    {"未检测到语音", "No speech detected"},
    {"正在转写另一段录音", "Already transcribing another recording"},
    {"请先在 Windows 羽驿选择并下载 Whisper 模型", "Choose and download a Whisper model on Windows first"},
    {"转写中断或超时，请缩短录音", "Transcription interrupted or timed out. Try a shorter recording."},
    {"本机转写失败，请检查模型或切回手机听写", "Transcription failed. Check the model or use phone dictation."},
    {"未识别到有效文字", "No valid transcript"},
}};
static_assert(texts.size() == static_cast<std::size_t>(refusal::noTranscript) + 1, "one text per refusal");

}  // namespace

const refusalText& textOf(refusal r) { return texts[static_cast<std::size_t>(r)]; }

std::optional<refusal> refusalOf(models::transcriptionResult result) {
  using models::transcriptionResult;
  switch (result) {
    case transcriptionResult::transcribed: return std::nullopt;
    case transcriptionResult::invalidRecording: return refusal::invalidRecording;
    case transcriptionResult::noSpeech: return refusal::noSpeech;
    case transcriptionResult::alreadyTranscribing: return refusal::alreadyTranscribing;
    case transcriptionResult::noModel: return refusal::noModel;
    case transcriptionResult::interrupted: return refusal::transcriptionInterrupted;
    case transcriptionResult::engineFailed: return refusal::engineFailed;
    case transcriptionResult::noTranscript: return refusal::noTranscript;
  }
  return refusal::engineFailed;
}

}  // namespace receiving
