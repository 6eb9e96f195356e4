#include "receiver/dictation_typing.h"

#include <mutex>

#include "language/chinese_script.h"
#include "language/localization.h"
#include "platform/base64.h"
#include "receiver/handler.h"

namespace receiving {

namespace {

// The same texts the phone's "begin" and "text" get.
constexpr const char* noRegularChinese = "请聚焦普通输入框";
constexpr const char* noRegularEnglish = "Focus a regular input field";

std::string tr(receiver& r, const std::string& language, const char* chinese, const char* english) {
  return language::localized(language, chinese, english, r.script);
}

std::string pausedText(receiver& r, const std::string& language) {
  return tr(r, language, "接收已暂停", "Input paused");
}

std::string errorOf(const protocol::message& reply) { return protocol::field(reply, "error"); }

// Under `stateLock`: the focus must still be the captured one, as a capture token demands.
std::string typeInto(receiver& r, const focus& f, const std::string& text, const std::string& language) {
  std::lock_guard<std::mutex> lock(r.stateLock);
  if (r.paused) return pausedText(r, language);
  const focusCapture now = current(r.input);
  if (!now.regular) return tr(r, language, noRegularChinese, noRegularEnglish);
  if (now.f != f) return tr(r, language, "焦点已变化，请手动填入", "Focus changed. Insert manually.");
  const protocol::message reply = dispatch(
      r, {{"op", "text"}, {"value", text}}, f, failReplyFor({{"lang", language}}, r.uiLanguage, r.script),
      [&r](const focus& at, const std::string& value, injectMode mode) { return inject(r.input, at, value, mode); });
  const std::string refused = errorOf(reply);
  if (!refused.empty()) return refused;
  return withName(tr(r, language, "已输入到 %s。", "Typed into %s."), f.app);
}

}  // namespace

std::string withName(std::string text, std::string_view name) { return language::filled(std::move(text), {name}); }

dictationCapture captureForDictation(receiver& r, const std::string& language) {
  std::lock_guard<std::mutex> lock(r.stateLock);
  if (r.paused) return {std::nullopt, pausedText(r, language)};
  const focusCapture captured = current(r.input);
  if (!captured.regular) return {std::nullopt, tr(r, language, noRegularChinese, noRegularEnglish)};
  return {captured.f, {}};
}

protocol::message recordingRequest(std::string_view pcm, const std::string& speech, const std::string& language) {
  return {{"op", "audio"}, {"value", platform::base64Encode(pcm)}, {"speechLang", speech}, {"lang", language}};
}

std::string dictateRecording(receiver& r, const focus& f, std::string_view pcm, const std::string& speech,
                             const std::string& language) {
  const protocol::message request = recordingRequest(pcm, speech, language);
  const protocol::message reply = r.transcription.transcribe(request, failReplyFor(request, r.uiLanguage, r.script));
  const std::string refused = errorOf(reply);
  if (!refused.empty()) return refused;
  std::string text = protocol::field(reply, "text");
  if (speech == "zh") text = language::chineseScript(text, language, r.script);
  return typeInto(r, f, text, language);
}

}  // namespace receiving
