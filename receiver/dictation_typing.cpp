/*
 * Takes one recording from the captured focus to typed text. `captureForDictation` notes the field
 * under the gate's lock, and `dictateRecording` later transcribes without that lock. `typeInto`
 * then takes the lock again and repeats the pause and focus checks, because both may have changed
 * during the engine run.
 */
#include "receiver/dictation_typing.h"

#include "language/chinese_script.h"
#include "language/localization.h"
#include "receiver/handler.h"

namespace receiving {

namespace {

std::string tr(receiver& r, const std::string& language, const char* chinese, const char* english) {
  return language::localized(language, chinese, english, r.script);
}

std::string pausedText(receiver& r, const std::string& language) {
  return tr(r, language, "接收已暂停", "Input paused");
}

std::string errorOf(const protocol::message& reply) { return protocol::field(reply, "error"); }

// The same texts the phone's "begin" and "text" get.
std::string refused(receiver& r, const std::string& language, refusal why) {
  return refusalTextFor(language, r.uiLanguage, why, r.script);
}

// Under the gate's lock: the focus must still be the captured one, as a capture token demands.
std::string typeInto(receiver& r, const focus& f, const std::string& text, const std::string& language) {
  // Held until the function returns, so the pause check and the typing fall under one pass through
  // the gate.
  requestGate::pass held = r.gate.enter();
  if (held.paused()) return pausedText(r, language);
  const focusCapture now = current(r.input);
  if (!now.regular) return refused(r, language, refusal::noRegularField);
  if (now.f != f) return refused(r, language, refusal::focusChanged);
  // The request names no target application and no token; the comparison with `f` above does the
  // work of both.
  const protocol::message reply =
      dispatch(r, held, {language, {}, protocol::textRequest{std::nullopt, protocol::checkedText(text)}}, f);
  const std::string error = errorOf(reply);
  // `dispatch` reports failure only through the "error" field, so an empty one means the text was
  // typed.
  if (!error.empty()) return error;
  return withName(tr(r, language, "已输入到 %s。", "Typed into %s."), f.app);
}

}  // namespace

std::string withName(std::string text, std::string_view name) { return language::filled(std::move(text), {name}); }

dictationCapture captureForDictation(receiver& r, const std::string& language) {
  const requestGate::pass held = r.gate.enter();
  if (held.paused()) return {std::nullopt, pausedText(r, language)};
  const focusCapture captured = current(r.input);
  if (!captured.regular) return {std::nullopt, refused(r, language, refusal::noRegularField)};
  return {captured.f, {}};
}

std::string dictateRecording(receiver& r, const focus& f, std::string pcm, const std::string& speech,
                             const std::string& language) {
  const protocol::recording audio = protocol::recordingOf(protocol::checkedSamples(std::move(pcm)), speech, language);
  models::transcriptionOutcome outcome = r.transcription.transcribe(audio);
  // A refused transcription returns here, before the gate is entered or anything is typed.
  if (const std::optional<refusal> why = refusalOf(outcome.result)) return refused(r, language, *why);
  return typeInto(r, f, transcriptInScript(r, audio, language, std::move(outcome.text)), language);
}

}  // namespace receiving
