#pragma once
// A scripted desktop for host tests: the focus the system would report, the events it received,
// and a two-character Simplified/Traditional stand-in for the locale mapping service.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "language/chinese_script.h"
#include "receiver/input_services.h"

class fakeDesktop : public receiving::inputServices, public language::scriptMapping {
public:
  receiving::foregroundFacts facts;
  std::optional<std::u16string> path;
  std::vector<std::vector<receiving::keyEvent>> batches;  // every batch handed to `send`
  std::optional<std::size_t> inserted;                    // how many `send` reports; all when unset
  int foregroundQueries = 0;

  fakeDesktop() { focusNotepad(); }

  // A regular field: Notepad's edit control in its own foreground window.
  void focusNotepad(std::uintptr_t field = 0x200) {
    facts = {};
    facts.window = 0x100;
    facts.thread = 7;
    facts.pid = 4242;
    facts.ownPid = 1;
    facts.threadInfo = true;
    facts.focusWindow = field;
    facts.activeWindow = 0x100;
    facts.className = u"Edit";
    facts.style = 0x50200104;
    path = u"C:\\windows\\system32\\notepad.exe";
  }

  receiving::foregroundFacts foreground() override {
    ++foregroundQueries;
    return facts;
  }
  std::optional<std::u16string> imagePath(std::uint32_t) override { return path; }
  // Integrity levels: the focus's process and the receiver's own, both medium unless a test says.
  std::optional<std::uint32_t> focusLevel = 0x2000;
  std::optional<std::uint32_t> ownLevel = 0x2000;
  std::optional<std::uint32_t> integrityLevel(std::uint32_t pid) override {
    return pid == facts.ownPid ? ownLevel : focusLevel;
  }
  std::optional<std::uint32_t> ownIntegrityLevel() override { return ownLevel; }
  std::size_t send(const std::vector<receiving::keyEvent>& events) override {
    batches.push_back(events);
    return inserted.value_or(events.size());
  }
  int mapStringCalls = 0;
  std::uint32_t lastMapFlags = 0;

  // Maps 汉/漢 and 字 like the system would for locale 2052; the rest passes unchanged.
  int mapString(std::uint32_t locale, std::uint32_t flags, const char16_t* source, int sourceLength,
                char16_t* destination, int destinationLength) override {
    ++mapStringCalls;
    lastMapFlags = flags;
    if (locale != 0x0804 || sourceLength > destinationLength) return 0;
    for (int i = 0; i < sourceLength; ++i) {
      char16_t c = source[i];
      if (flags == 0x04000000 && c == u'汉') c = u'漢';
      if (flags == 0x02000000 && c == u'漢') c = u'汉';
      destination[i] = c;
    }
    return sourceLength;
  }

  // The text of every batch's key-down Unicode events, as UTF-16.
  std::u16string typed() const {
    std::u16string text;
    for (const auto& batch : batches) {
      for (const receiving::keyEvent& e : batch) {
        if (e.flags == 0x4) text.push_back(static_cast<char16_t>(e.scanCode));
      }
    }
    return text;
  }
};
