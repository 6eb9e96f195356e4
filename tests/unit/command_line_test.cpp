#include <gtest/gtest.h>

#include "platform/command_line.h"

// Each quoted form parses back, by the Windows C runtime's rules, to the original argument.
TEST(CommandLine, QuotesOnlyWhatNeedsItAndEscapesQuotesAndBackslashes) {
  struct {
    std::string in, out;
  } cases[] = {
      {"check", "check"},
      {"", "\"\""},
      {"C:\\Users\\A B\\model.bin", "\"C:\\Users\\A B\\model.bin\""},
      {"C:\\no-space\\", "C:\\no-space\\"},            // backslashes without a quote stay literal
      {"dir with space\\", "\"dir with space\\\\\""},  // trailing backslashes doubled before the quote
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},  // backslash before a quote: 2n+1
      {"tab\there", "\"tab\there\""},
      {"C:\\用户\\模型.bin", "C:\\用户\\模型.bin"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::quoteArgument(c.in), c.out) << c.in;
}

TEST(CommandLine, ProgramIsQuotedWholeThenArguments) {
  EXPECT_EQ(platform::commandLine("C:\\Data\\engine-1\\whisper.exe", {"C:\\Data\\m.bin", "en"}),
            "\"C:\\Data\\engine-1\\whisper.exe\" C:\\Data\\m.bin en");
}

// The wide form leaves every code unit as it is: an NTFS name may hold an unpaired surrogate,
// which no trip through UTF-8 would keep.
TEST(CommandLine, WideFormKeepsUnpairedSurrogates) {
  const std::wstring folder = std::wstring(L"C:\\Data\\a ") + wchar_t(0xD800) + L"b";
  EXPECT_EQ(platform::commandLine(L"C:\\Data\\engine-1\\whisper.exe", {folder + L"\\m.bin", L"en"}),
            L"\"C:\\Data\\engine-1\\whisper.exe\" \"" + folder + L"\\m.bin\" en");
  EXPECT_EQ(platform::quoteArgument(std::wstring(L"say \"hi\"\\")), L"\"say \\\"hi\\\"\\\\\"");
}
