// typing-bench [rounds]: with a regular input field of another process focused, times a "text"
// request from the moment `handle` receives it to the return of its one SendInput batch, for a
// 16,000-byte text (32,000 events) and for one character, against a bare SendInput of the same
// prebuilt events. Every send starts on an empty input queue: the field (typing-probe's counting
// sink) is awaited until it has taken all characters of the previous send.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/random.h"
#include "receiver/handler.h"
#include "receiver/inject.h"
#include "receiver/pairing.h"

using receiving::inputServices;

namespace {

using steady = std::chrono::steady_clock;

constexpr std::size_t largeBytes = 16000;
constexpr std::size_t lineLength = 80;
constexpr auto drainTimeout = std::chrono::minutes(5);
constexpr UINT sinkCount = WM_APP;      // typing-probe sink: characters received so far
constexpr UINT sinkReset = WM_APP + 1;  // typing-probe sink: start counting from 0

// The system's services, stamping the moment each batch has been handed over.
class timedServices final : public inputServices {
public:
  explicit timedServices(inputServices& system) : system(system) {}
  steady::time_point sentAt;
  receiving::foregroundFacts foreground() override { return system.foreground(); }
  std::optional<std::u16string> imagePath(std::uint32_t pid) override { return system.imagePath(pid); }
  std::optional<std::uint32_t> integrityLevel(std::uint32_t pid) override { return system.integrityLevel(pid); }
  std::optional<std::uint32_t> ownIntegrityLevel() override { return system.ownIntegrityLevel(); }
  std::size_t send(const std::vector<receiving::keyEvent>& events) override {
    const std::size_t inserted = system.send(events);
    sentAt = steady::now();
    return inserted;
  }

private:
  inputServices& system;
};

std::string largeText() {
  std::string text;
  while (text.size() < largeBytes) {
    text.push_back(text.size() % lineLength == lineLength - 1 ? '\n' : static_cast<char>('a' + text.size() % 26));
  }
  return text;
}

LRESULT ask(HWND sink, UINT msg) {
  DWORD_PTR answer = 0;
  SendMessageTimeoutW(sink, msg, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer);
  return static_cast<LRESULT>(answer);
}

// Waits until the sink has received `count` characters, then resets it; false after the timeout.
bool drain(HWND sink, std::size_t count) {
  const auto deadline = steady::now() + drainTimeout;
  while (static_cast<std::size_t>(ask(sink, sinkCount)) < count) {
    if (steady::now() > deadline) {
      std::fprintf(stderr, "typing-bench: the field took %ld of %zu characters\n",
                   static_cast<long>(ask(sink, sinkCount)), count);
      return false;
    }
    Sleep(5);
  }
  ask(sink, sinkReset);
  return true;
}

double ms(steady::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct figures {
  double handled = 0;    // request received to SendInput returned
  double bare = 0;       // SendInput of the same events alone
  double delivered = 0;  // request received to the last character taken by the field
};

bool measure(receiving::receiver& r, const protocol::keyBytes& key, timedServices& timed, inputServices& system,
             HWND sink, const std::string& text, int rounds, figures& out) {
  const std::vector<receiving::keyEvent> events = *receiving::textEvents(text);
  const std::size_t characters = events.size() / 2;
  std::vector<double> handled, bare, delivered;
  for (int i = 0; i < rounds; ++i) {
    const auto received = steady::now();
    const protocol::message reply =
        receiving::handle(r, key, protocol::parseRequest({{"op", "text"}, {"value", text}}));
    if (!reply.contains("app")) {
      std::fprintf(stderr, "typing-bench: refused: %s\n", protocol::field(reply, "error").c_str());
      return false;
    }
    handled.push_back(ms(timed.sentAt - received));
    if (!drain(sink, characters)) return false;
    delivered.push_back(ms(steady::now() - received));

    const auto start = steady::now();
    if (system.send(events) != events.size()) return false;
    bare.push_back(ms(steady::now() - start));
    if (!drain(sink, characters)) return false;
  }
  out = {median(handled), median(bare), median(delivered)};
  return true;
}

void report(const char* name, std::size_t events, const figures& f) {
  std::printf(
      "%-13s %6zu events: handle to SendInput returned %9.3f ms, bare SendInput %9.3f ms, ratio %.2f; "
      "all taken by the field after %.1f ms\n",
      name, events, f.handled, f.bare, f.handled / f.bare, f.delivered);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int rounds = argc > 1 ? std::max(1, _wtoi(argv[1])) : 5;
  inputServices& system = receiving::systemInputServices();
  timedServices timed(system);
  receiving::receiver r{{&models::noTranscription(), &timed}};
  const receiving::focusCapture focused = receiving::current(timed);
  HWND sink = reinterpret_cast<HWND>(focused.f.field);
  wchar_t className[64] = {};
  if (!focused.regular || !GetClassNameW(sink, className, 64) || std::wstring(className) != L"TypingSink") {
    std::fputs("typing-bench: focus typing-probe's sink first (typing-probe sink <seconds>)\n", stderr);
    return 2;
  }
  r.gate.enter().installKey(receiving::newPairingKey());
  const protocol::keyBytes key = r.keySource();
  ask(sink, sinkReset);

  const std::string large = largeText();
  figures one, many;
  if (!measure(r, key, timed, system, sink, "a", rounds, one) ||
      !measure(r, key, timed, system, sink, large, rounds, many)) {
    return 1;
  }
  std::printf("typing into %s under this system, median of %d rounds\n", focused.f.app.c_str(), rounds);
  report("1 character", 2, one);
  report("16,000 bytes", 2 * large.size(), many);
  return 0;
}
