#pragma once
// Conversion between Simplified and Traditional Chinese script by the system's locale mapping
// service: Traditional when `language` is exactly "zh-Hant", Simplified for any other value.
// Never fails: on any failure the text comes back unchanged.
#include <string>

std::string chineseScript(const std::string& text, const std::string& language);
