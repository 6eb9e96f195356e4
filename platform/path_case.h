#pragma once
// Path names compared as Windows compares them: ordinally, unit by unit, after each UTF-16 unit
// is folded to upper case by the system's own simple table. No locale takes part; a letter
// folds only to an upper case whose own lower case is that letter, so "ı", "ſ", "µ" and the
// final "ς" keep their own places, and "ß" stays one letter.
#include <string_view>

namespace platform {

// The upper case Windows compares `unit` by (a UTF-16 unit; anything else is returned as it is).
wchar_t upperCaseUnit(wchar_t unit);
// True when Windows takes `a` and `b` for the same name, case aside.
bool samePathName(std::wstring_view a, std::wstring_view b);

}  // namespace platform
