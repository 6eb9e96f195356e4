#pragma once
// The user-interface language, one of "en", "zh", "zh-Hant", "de", "es", "fr", "ja", "ko", "pt",
// "ru". Set once by start-up before anything else runs and never changed afterwards, so any
// thread may read it.
#include <string>

extern std::string uiLanguage;
