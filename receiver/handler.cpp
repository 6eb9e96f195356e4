/*
 * Judges a decoded request and answers it with a reply message. `handle` enters the gate, checks
 * pause and key, and then splits: audio is transcribed with the lock released, "status" is
 * answered from the current focus, and the rest needs a regular field and goes to `dispatch`.
 * There "begin" stores the focus under a new token, which a later "text" may present to prove that
 * the focus is still the same. The `lastSeen` stamps left on the way feed the connection check.
 */
#include "receiver/handler.h"

#include <cstdint>
#include <string_view>
#include <variant>

#include "language/chinese_script.h"
#include "language/localization.h"
#include "models/model_state.h"
#include "platform/random.h"
#include "platform/utf8.h"
#include "protocol/limits.h"
#include "receiver/inject.h"

namespace receiving {

namespace {

constexpr std::size_t tokenBytes = 16;
constexpr std::string_view hexDigits = "0123456789abcdef";
constexpr std::string_view ownAppName = "Tallowick Mobile";  // "status" with no regular field focused

protocol::message refuse(receiver& r, const protocol::request& request, refusal why) {
  return refusalReply(request.lang, r.uiLanguage, why, r.script);
}

void stampLastSeen(receiver& r) { r.lastSeen.store(r.clock.unixSeconds()); }

// Writes each byte as two hex digits, high half first: 0xA7 becomes "a7", so 16 bytes give 32
// characters.
std::string newToken() {
  const std::vector<std::uint8_t> bytes = platform::randomBytes(tokenBytes);  // a source failure ends the process
  std::string token;
  for (std::uint8_t b : bytes) {
    token.push_back(hexDigits[b >> 4]);
    token.push_back(hexDigits[b & 0xF]);
  }
  return token;
}

bool blank(std::string_view text) { return platform::trimWhiteSpace(text).empty(); }

protocol::message begin(receiver& r, requestGate::pass& held, protocol::message reply, const focus& f) {
  const std::string token = newToken();
  // The expiry is counted on the steady clock, so setting the system time neither shortens nor
  // extends it.
  held.capture(token, target{f, r.clock.now() + r.limits.tokenLifetime});
  reply["token"] = token;
  return reply;
}

// A token is good for one "text" request only, whatever the outcome once it has been looked up.
bool takeCapture(requestGate::pass& held, const std::string& token, const focus& f) {
  const std::optional<target> taken = held.take(token);
  // An unknown token and a changed focus fail alike.
  return taken && taken->f == f;
}

// The token is taken before the text is looked at, so a blank text uses it up too. Without a token
// the text goes to whatever field has the focus now. A missing value, a blank one and a failed
// injection all give the same refusal.
protocol::message typeText(receiver& r, requestGate::pass& held, const protocol::request& request,
                           const protocol::textRequest& text, protocol::message reply, const focus& f) {
  if (text.token && !takeCapture(held, *text.token, f)) return refuse(r, request, refusal::focusChanged);
  if (text.value && !blank(*text.value) && inject(r.input, f, *text.value, injectMode::text)) return reply;
  return refuse(r, request, refusal::textFailed);
}

protocol::message pressShortcut(receiver& r, const protocol::request& request, const protocol::keyRequest& key,
                                protocol::message reply, const focus& f) {
  if (inject(r.input, f, key.value, injectMode::shortcut)) return reply;
  return refuse(r, request, refusal::shortcutFailed);
}

protocol::message transcriptionReply(receiver& r, const protocol::request& request, const protocol::recording& audio,
                                     models::transcriptionOutcome outcome) {
  if (const std::optional<refusal> refused = refusalOf(outcome.result)) return refuse(r, request, *refused);
  return {{"text", transcriptInScript(r, audio, request.lang, std::move(outcome.text))}};
}

// The engine run happens without the gate's lock; the pause flag and the key are judged again after.
protocol::message transcribeUnlocked(receiver& r, requestGate::pass& held, const protocol::keyBytes& key,
                                     const protocol::request& request, const protocol::recording& audio) {
  // Lets other requests and the pause switch through the gate while the engine runs.
  held.release();
  protocol::message reply = transcriptionReply(r, request, audio, r.transcription.transcribe(audio));
  held.reacquire();
  // If input was paused or the key replaced during the run, the finished transcript is discarded.
  if (!held.admits(key)) return refuse(r, request, refusal::pausedOrRevoked);
  // Stamped a second time because the first stamp dates from before the run and may already be too
  // old to count as connected.
  stampLastSeen(r);
  return reply;
}

}  // namespace

protocol::message statusReply(const std::string& app, bool whisper) {
  return {{"platform", "windows"},
          {"submit", "0"},
          {"whisperEngine", "whisper.cpp"},
          {"app", app},
          {"whisper", whisper ? "1" : "0"}};
}

std::string refusalTextFor(const std::string& lang, const std::string& fallbackLanguage, refusal why,
                           language::scriptMapping& script) {
  const refusalText& text = textOf(why);
  return language::localized(language::messageLanguage(lang, fallbackLanguage), text.chinese, text.english, script);
}

protocol::message refusalReply(const std::string& lang, const std::string& fallbackLanguage, refusal why,
                               language::scriptMapping& script) {
  return {{"error", refusalTextFor(lang, fallbackLanguage, why, script)}};
}

std::string transcriptInScript(receiver& r, const protocol::recording& audio, const std::string& lang,
                               std::string text) {
  // Only speech stated as Chinese is converted; other transcripts pass unchanged, as does an empty
  // one.
  if (text.empty() || audio.stated != protocol::speechLanguage::chinese) return text;
  return language::chineseScript(text, lang, r.script);
}

protocol::message dispatch(receiver& r, requestGate::pass& held, const protocol::request& request, const focus& f) {
  // Successful replies build on this one and so name the application; refusals start a new message
  // with only the error.
  protocol::message reply{{"app", f.app}};
  const auto* text = std::get_if<protocol::textRequest>(&request.op);
  if (!request.target.empty() && request.target != f.app) {
    // The token is spent even though nothing is typed, so it cannot be presented again after the
    // application changed.
    if (text && text->token) held.take(*text->token);
    return refuse(r, request, refusal::appChanged);
  }
  // Runs before the token lookup in `typeText`, so that expiry is judged at the present time.
  held.sweep(r.clock.now());
  if (std::holds_alternative<protocol::beginRequest>(request.op)) return begin(r, held, std::move(reply), f);
  if (text) return typeText(r, held, request, *text, std::move(reply), f);
  if (const auto* key = std::get_if<protocol::keyRequest>(&request.op))
    return pressShortcut(r, request, *key, std::move(reply), f);
  return refuse(r, request, refusal::unknownOperation);
}

protocol::message handle(receiver& r, const protocol::keyBytes& key, const protocol::request& request) {
  requestGate::pass held = r.gate.enter();
  // A request turned away here leaves no stamp, so a phone with a wrong key does not show as
  // connected.
  if (!held.admits(key)) return refuse(r, request, refusal::pausedOrRevoked);
  stampLastSeen(r);
  // Branches off before the focus is read: a transcription needs no input field.
  if (const auto* audio = std::get_if<protocol::recording>(&request.op))
    return transcribeUnlocked(r, held, key, request, *audio);
  const focusCapture captured = current(r.input);
  // Answered before the check for a regular field, so a phone can ask for the status at any focus.
  if (std::holds_alternative<protocol::statusRequest>(request.op))
    return statusReply(captured.regular ? captured.f.app : std::string(ownAppName), r.transcription.modelUsable());
  if (!captured.regular) return refuse(r, request, refusal::noRegularField);
  return dispatch(r, held, request, captured.f);
}

// Pause outranks a busy model, and a busy model outranks the stamp, which ages during a long run.
// A stamp of 0 means no request yet. With a limit of 30 seconds and a stamp at 100, the phone
// counts at 129 but no longer at 130.
bool phoneCountsConnected(bool isPaused, std::optional<models::modelState> shownModelState, std::int64_t now,
                          std::int64_t seen, std::int64_t connectedSeconds) {
  if (isPaused) return false;
  if (shownModelState == models::modelState::busy) return true;
  return seen != 0 && now - seen < connectedSeconds;
}

// Reports a change once: the new state is stored, so the next call with the same result returns
// `none`.
ui::connectionChange checkConnection(receiver& r, std::optional<models::modelState> shownModelState) {
  const bool connected = phoneCountsConnected(r.gate.paused(), shownModelState, r.clock.unixSeconds(),
                                              r.lastSeen.load(), r.limits.connectedSeconds);
  if (connected == r.phoneConnected) return ui::connectionChange::none;
  r.phoneConnected = connected;
  return connected ? ui::connectionChange::connected : ui::connectionChange::disconnected;
}

}  // namespace receiving
