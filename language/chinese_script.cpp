/*
 * Converts text by way of a scriptMapping: UTF-8 becomes UTF-16, the mapping fills a buffer, and
 * its result becomes UTF-8 again. The caller can supply the mapping; one that returns 0, as the
 * host's does, gives the input text back.
 */
#include "language/chinese_script.h"

#include <vector>

#include "platform/utf16.h"

namespace language {

#ifdef _WIN32
scriptMapping& windowsScriptMapping();  // chinese_script_win32.cpp
#endif

namespace {

constexpr std::uint32_t chinesePrc = 0x0804;  // locale 2052
constexpr std::uint32_t lcmapSimplifiedChinese = 0x02000000;
constexpr std::uint32_t lcmapTraditionalChinese = 0x04000000;
constexpr std::string_view traditionalTag = "zh-Hant";

#ifndef _WIN32
// A host has no locale mapping service.
class noMapping final : public scriptMapping {
public:
  int mapString(std::uint32_t, std::uint32_t, const char16_t*, int, char16_t*, int) override { return 0; }
};
#endif

}  // namespace

scriptMapping& systemScriptMapping() {
#ifdef _WIN32
  return windowsScriptMapping();
#else
  static noMapping none;
  return none;
#endif
}

std::string chineseScript(const std::string& text, const std::string& language, scriptMapping& mapping) {
  // The service takes a zero-terminated text, so an embedded zero cannot be passed through.
  if (text.find('\0') != std::string::npos) return text;
  std::u16string source = platform::utf8ToUtf16(text);
  // The terminator counts towards the source length, so even an empty text passes a length of 1,
  // and it comes back in the output, where it is cut off below.
  source.push_back(u'\0');
  const std::uint32_t flags = language == traditionalTag ? lcmapTraditionalChinese : lcmapSimplifiedChinese;
  // Twice the source leaves room for growth: three units and the terminator get a buffer of 8.
  std::vector<char16_t> destination(source.size() * 2);
  const int written = mapping.mapString(chinesePrc, flags, source.data(), static_cast<int>(source.size()),
                                        destination.data(), static_cast<int>(destination.size()));
  // A count larger than the buffer would let the view below run past its end.
  if (written <= 0 || static_cast<std::size_t>(written) > destination.size()) return text;
  std::u16string_view result(destination.data(), static_cast<std::size_t>(written));
  result = result.substr(0, result.find(u'\0'));
  return platform::utf16ToUtf8(result);
}

}  // namespace language
