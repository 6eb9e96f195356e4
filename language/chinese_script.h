#pragma once
// Conversion between Simplified and Traditional Chinese script by the system's locale mapping
// service: Traditional when `language` is exactly "zh-Hant", Simplified for any other value.
// Never fails: on any failure the text comes back unchanged.
#include <cstdint>
#include <string>

namespace language {

// The locale mapping service. On Windows a thin wrapper over LCMapStringW; on the host the
// system's fails every mapping. Tests pass stand-ins.
class scriptMapping {
public:
  virtual ~scriptMapping() = default;
  // LCMapStringW's contract: the number of units written to `destination`, 0 on failure.
  virtual int mapString(std::uint32_t locale, std::uint32_t flags, const char16_t* source, int sourceLength,
                        char16_t* destination, int destinationLength) = 0;
};

// The system's own service.
scriptMapping& systemScriptMapping();

std::string chineseScript(const std::string& text, const std::string& language,
                          scriptMapping& mapping = systemScriptMapping());

}  // namespace language
