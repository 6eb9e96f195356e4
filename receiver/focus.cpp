/*
 * Turns one snapshot of the foreground facts into a typing target. `current` takes the snapshot,
 * `regularField` judges it, and the process's image path is asked for only once the field has
 * passed. Each failure on the way gives a default capture, with `regular` false.
 */
#include "receiver/focus.h"

#include "platform/utf16.h"

namespace receiving {

namespace {

constexpr std::uint32_t esPassword = 0x20;
constexpr std::u16string_view editClass = u"edit";
constexpr std::string_view imageSuffix = ".exe";

// Folds ASCII letters only, so class names such as "Edit" and "RICHEDIT50W" both match
// `editClass`.
std::u16string lower(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return text;
}

// Password boxes are recognised only on edit controls; other classes are not tested for the bit.
bool passwordBox(const foregroundFacts& facts) {
  return lower(facts.className).find(editClass) != std::u16string::npos && (facts.style & esPassword) != 0;
}

}  // namespace

bool regularField(const foregroundFacts& facts) {
  if (facts.thread == 0) return false;
  if (facts.pid == facts.ownPid) return false;  // the receiver's own window never counts
  if (!facts.threadInfo) return false;
  if (facts.focusWindow == 0 || facts.activeWindow != facts.window) return false;
  if (facts.className.empty()) return false;
  return !passwordBox(facts);
}

std::string appName(const std::string& imagePath) {
  std::size_t slash = imagePath.find_last_of("\\/");
  // Without a separator the whole path is the name; "C:\Apps\Notes.exe" gives "Notes".
  std::string name = slash == std::string::npos ? imagePath : imagePath.substr(slash + 1);
  if (name.ends_with(imageSuffix)) name.resize(name.size() - imageSuffix.size());
  return name;
}

focusCapture current(inputServices& services) {
  const foregroundFacts facts = services.foreground();
  if (!regularField(facts)) return {};
  const auto path = services.imagePath(facts.pid);
  // The application's name is part of a focus's identity, so an unknown path gives no target.
  if (!path) return {};
  return {focus{facts.window, facts.focusWindow, facts.pid, appName(platform::utf16ToUtf8(*path))}, true};
}

}  // namespace receiving
