#pragma once
// Every visible text and every error returned to the phone is written as a pair (Chinese text in
// Simplified script, English text) and resolved here for one of the ten language codes:
// "en", "zh", "zh-Hant", "ja", "ko", "es", "pt", "fr", "de", "ru". Pure functions over a constant
// table; safe on any thread.
#include <string>

std::string localized(const std::string& language, const std::string& chinese, const std::string& english);
// Maps a phone's language tag onto one of the ten codes, or returns `fallback` unchanged.
std::string messageLanguage(const std::string& tag, const std::string& fallback);
