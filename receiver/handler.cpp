#include "receiver/handler.h"

#include <cstdint>
#include <mutex>
#include <string_view>

#include "language/chinese_script.h"
#include "language/localization.h"
#include "models/model_state.h"
#include "platform/random.h"
#include "platform/utf16.h"
#include "protocol/limits.h"

namespace receiving {

namespace {

constexpr std::size_t keySize = protocol::receiverLimits::keyLength;
constexpr std::size_t tokenBytes = 16;
constexpr std::string_view hexDigits = "0123456789abcdef";
constexpr std::string_view ownAppName = "Tallowick Mobile";  // "status" with no regular field focused

struct refusal {
  const char* chinese;
  const char* english;
};
constexpr refusal pausedOrRevoked{"接收已暂停或配对已撤销", "Paused or revoked"};
constexpr refusal noRegularField{"请聚焦普通输入框", "Focus a regular input field"};
constexpr refusal appChanged{"应用已变化", "App changed"};
constexpr refusal focusChanged{"焦点已变化，请手动填入", "Focus changed. Insert manually."};
constexpr refusal textFailed{"请检查光标及权限", "Check focus and permissions"};
constexpr refusal shortcutFailed{"快捷键失败", "Shortcut failed"};
constexpr refusal unknownOperation{"请用手机识别并手动发送", "Use phone dictation and manual send"};

protocol::message refuse(const protocol::failReplyFn& failReply, const refusal& r) {
  return failReply(r.chinese, r.english);
}

// Looks at all 32 byte pairs whatever they hold, so the time taken tells nothing about the key.
bool samePairingKey(const keyBytes& key, const keyBytes& pairingKey) {
  if (key.size() != keySize || pairingKey.size() != keySize) return false;
  std::uint8_t difference = 0;
  for (std::size_t i = 0; i < keySize; ++i) difference |= key[i] ^ pairingKey[i];
  return difference == 0;
}

bool admitted(const receiver& r, const keyBytes& key) { return !r.paused && samePairingKey(key, r.pairingKey); }

void stampLastSeen(receiver& r) { r.lastSeen.store(r.clock.unixSeconds()); }

std::string newToken() {
  const std::vector<std::uint8_t> bytes = platform::randomBytes(tokenBytes);  // a source failure ends the process
  std::string token;
  for (std::uint8_t b : bytes) {
    token.push_back(hexDigits[b >> 4]);
    token.push_back(hexDigits[b & 0xF]);
  }
  return token;
}

bool unicodeSpace(char16_t u) {
  return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0x85 || u == 0xA0 || u == 0x1680 ||
         (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000;
}

bool blank(const std::string& text) {
  for (char16_t u : platform::utf8ToUtf16(text)) {
    if (!unicodeSpace(u)) return false;
  }
  return true;
}

protocol::message begin(receiver& r, protocol::message reply, const focus& f) {
  const std::string token = newToken();
  r.targets.add(token, target{f, r.clock.now() + r.limits.tokenLifetime});
  reply["token"] = token;
  return reply;
}

// A token is good for one "text" request only, whatever the outcome once it has been looked up.
bool takeCapture(captureTokens& targets, const std::string& token, const focus& f) {
  const std::optional<target> taken = targets.take(token);
  return taken && taken->f == f;
}

protocol::message typeText(receiver& r, const protocol::message& request, protocol::message reply, const focus& f,
                           const protocol::failReplyFn& failReply, const injector& typeInto) {
  if (request.contains("token") && !takeCapture(r.targets, protocol::field(request, "token"), f))
    return refuse(failReply, focusChanged);
  const std::string value = protocol::field(request, "value");
  if (value.size() <= r.limits.maxTextBytes && !blank(value) && typeInto(f, value, injectMode::text)) return reply;
  return refuse(failReply, textFailed);
}

protocol::message pressShortcut(const protocol::message& request, protocol::message reply, const focus& f,
                                const protocol::failReplyFn& failReply, const injector& typeInto) {
  if (typeInto(f, protocol::field(request, "value"), injectMode::shortcut)) return reply;
  return refuse(failReply, shortcutFailed);
}

// The engine run happens without `stateLock`; the pause flag and the key are judged again after.
protocol::message transcribeUnlocked(receiver& r, std::unique_lock<std::mutex>& lock, const keyBytes& key,
                                     const protocol::message& request, const protocol::failReplyFn& failReply) {
  lock.unlock();
  protocol::message reply = r.transcription.transcribe(request, failReply);
  auto text = reply.find("text");
  if (text != reply.end() && !text->second.empty() && protocol::field(request, "speechLang") == "zh") {
    text->second = language::chineseScript(text->second, protocol::field(request, "lang"), r.script);
  }
  lock.lock();
  if (!admitted(r, key)) return refuse(failReply, pausedOrRevoked);
  stampLastSeen(r);
  return reply;
}

}  // namespace

protocol::failReplyFn failReplyFor(const protocol::message& request, const std::string& fallbackLanguage,
                                   language::scriptMapping& script) {
  return [chosen = language::messageLanguage(protocol::field(request, "lang"), fallbackLanguage), &script](
             const std::string& chinese, const std::string& english) {
    return protocol::message{{"error", language::localized(chosen, chinese, english, script)}};
  };
}

protocol::message dispatch(receiver& r, const protocol::message& request, const focus& f,
                           const protocol::failReplyFn& failReply, const injector& typeInto) {
  protocol::message reply{{"app", f.app}};
  const std::string op = protocol::field(request, "op");
  const std::string expectedApp = protocol::field(request, "target");
  if (!expectedApp.empty() && expectedApp != f.app) {
    if (op == "text") r.targets.take(protocol::field(request, "token"));
    return refuse(failReply, appChanged);
  }
  r.targets.sweep(r.clock.now());
  if (op == "begin") return begin(r, std::move(reply), f);
  if (op == "text") return typeText(r, request, std::move(reply), f, failReply, typeInto);
  if (op == "key") return pressShortcut(request, std::move(reply), f, failReply, typeInto);
  return refuse(failReply, unknownOperation);
}

protocol::message handle(receiver& r, const keyBytes& key, const protocol::message& request) {
  const protocol::failReplyFn failReply = failReplyFor(request, r.uiLanguage, r.script);
  std::unique_lock<std::mutex> lock(r.stateLock);
  if (!admitted(r, key)) return refuse(failReply, pausedOrRevoked);
  stampLastSeen(r);
  const std::string op = protocol::field(request, "op");
  if (op == "audio") return transcribeUnlocked(r, lock, key, request, failReply);
  const focusCapture captured = current(r.input);
  if (op == "status") return r.transcription.capabilities(captured.regular ? captured.f.app : std::string(ownAppName));
  if (!captured.regular) return refuse(failReply, noRegularField);
  return dispatch(r, request, captured.f, failReply, [&r](const focus& f, const std::string& text, injectMode mode) {
    return inject(r.input, f, text, mode);
  });
}

bool phoneCountsConnected(bool isPaused, std::optional<models::modelState> shownModelState, std::int64_t now,
                          std::int64_t seen, std::int64_t connectedSeconds) {
  if (isPaused) return false;
  if (shownModelState == models::modelState::busy) return true;
  return seen != 0 && now - seen < connectedSeconds;
}

ui::connectionChange checkConnection(receiver& r, std::optional<models::modelState> shownModelState) {
  const bool connected = phoneCountsConnected(r.paused, shownModelState, r.clock.unixSeconds(), r.lastSeen.load(),
                                              r.limits.connectedSeconds);
  if (connected == r.phoneConnected) return ui::connectionChange::none;
  r.phoneConnected = connected;
  return connected ? ui::connectionChange::connected : ui::connectionChange::disconnected;
}

}  // namespace receiving
