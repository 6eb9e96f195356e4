// The system's locale mapping service: a thin wrapper over LCMapStringW.
#include <windows.h>

#include "language/chinese_script.h"

namespace language {

namespace {

// The pointer casts below rely on both character types having the same width.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

class windowsMapping final : public scriptMapping {
public:
  int mapString(std::uint32_t locale, std::uint32_t flags, const char16_t* source, int sourceLength,
                char16_t* destination, int destinationLength) override {
    // A destination length of 0 makes LCMapStringW return the size it needs and write nothing, so
    // callers must pass a real buffer.
    return LCMapStringW(locale, flags, reinterpret_cast<const wchar_t*>(source), sourceLength,
                        reinterpret_cast<wchar_t*>(destination), destinationLength);
  }
};

}  // namespace

scriptMapping& windowsScriptMapping() {
  // Built on first use and shared by every caller; it holds no state.
  static windowsMapping mapping;
  return mapping;
}

}  // namespace language
