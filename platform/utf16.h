#pragma once
// UTF-8 inside, UTF-16 only at the Win32 boundary: the one place where text is converted.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Bytes that are not valid UTF-8 become U+FFFD; characters outside the Basic Multilingual
// Plane become surrogate pairs.
std::u16string utf8ToUtf16(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);
// The same text, or nothing when it holds an unpaired surrogate: for a name that must be
// matched exactly or not at all.
std::optional<std::string> utf16ToUtf8Exactly(std::u16string_view text);

#ifdef _WIN32
std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);
#endif

}  // namespace platform
