#pragma once
// Conversion between Simplified and Traditional Chinese script by the system's locale mapping
// service: Traditional when `language` is exactly "zh-Hant", Simplified for any other value.
// Never fails: on any failure the text comes back unchanged.
#include <cstdint>
#include <string>

std::string chineseScript(const std::string& text, const std::string& language);

// The locale mapping service. On Windows a thin wrapper over LCMapStringW; on the host the
// default fails every mapping. Tests install stand-ins.
class scriptMapping {
public:
  virtual ~scriptMapping() = default;
  // LCMapStringW's contract: the number of units written to `destination`, 0 on failure.
  virtual int mapString(std::uint32_t locale, std::uint32_t flags, const char16_t* source, int sourceLength,
                        char16_t* destination, int destinationLength) = 0;
};

// The service in use. Install before connection tasks start (a test's set-up); null restores the
// system's own. An installed object must outlive its use.
void installScriptMapping(scriptMapping* mapping);
scriptMapping& activeScriptMapping();
