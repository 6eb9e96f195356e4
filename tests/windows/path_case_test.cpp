// The portable upper-case fold against the system's own: every UTF-16 unit folds as
// RtlUpcaseUnicodeChar folds it, and CompareStringOrdinal takes each unit and its fold for one.
#include <gtest/gtest.h>

#include <windows.h>

#include "platform/path_case.h"

namespace {

using upcaseUnit = WCHAR(WINAPI*)(WCHAR);

TEST(pathCaseWin32, everyUnitFoldsAsTheSystemFoldsIt) {
  const auto systemUpcase = reinterpret_cast<upcaseUnit>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlUpcaseUnicodeChar")));
  ASSERT_NE(systemUpcase, nullptr);
  int differing = 0;
  for (unsigned code = 0; code <= 0xFFFF; ++code) {
    const auto unit = static_cast<wchar_t>(code);
    const wchar_t folded = platform::upperCaseUnit(unit);
    if (folded != systemUpcase(unit) || CompareStringOrdinal(&unit, 1, &folded, 1, TRUE) != CSTR_EQUAL) {
      ADD_FAILURE() << std::hex << "U+" << code << " folds to U+" << unsigned(folded) << ", the system's U+"
                    << unsigned(systemUpcase(unit));
      if (++differing == 20) return;
    }
  }
}

}  // namespace
