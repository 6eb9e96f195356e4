/*
 * Runs real child processes through `platform::runChild`, mostly as shell scripts that `runScript`
 * writes to a scratch folder and marks executable. The tests compare the exit code, the collected
 * standard output and the error. The last one checks the wording for exit codes without starting a
 * process.
 */
#include <gtest/gtest.h>

#include "platform/process.h"
#include "scratch_folder.h"

using platform::exitCodeError;

namespace {
platform::childOutcome runScript(const scratchFolder& dir, const std::string& script,
                                 std::optional<std::vector<std::string_view>> input) {
  auto program = dir / "child.sh";
  writeWhole(program, "#!/bin/sh\n" + script);
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  return platform::runChild({program, {"one arg", ""}, dir.path, std::move(input)}, [] { return false; });
}
}  // namespace

TEST(Process, LargeInputAndOutputFlowAtOnceWithoutDeadlock) {
  scratchFolder dir;
  std::string big(3'840'000, 'x');
  // The input is far larger than a pipe holds, so `cat` blocks unless its output is drained while
  // input is still being written.
  auto outcome = runScript(dir, "cat; echo \"[$1][$2]\" >&2", std::vector<std::string_view>{"a", big, "z"});
  EXPECT_FALSE(outcome.err) << outcome.err.text;
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(outcome.output, "a" + big + "z");  // standard error is not collected
}

TEST(Process, ExitCodesAndAChildThatIgnoresItsInput) {
  scratchFolder dir;
  std::string big(3'840'000, 'x');
  // The child exits without reading; the broken input must hide neither its exit code nor its
  // output.
  auto outcome = runScript(dir, "printf partial; exit 3", std::vector<std::string_view>{big});
  EXPECT_TRUE(outcome.err);
  EXPECT_EQ(outcome.exitCode, 3);
  EXPECT_EQ(outcome.output, "partial");
  auto noInput = runScript(dir, "wc -c", std::nullopt);
  // Some systems pad the count with spaces, so this checks that the first other character is the
  // 0.
  EXPECT_EQ(noInput.output.find_first_not_of(' '), noInput.output.find('0'));
}

TEST(Process, AProgramThatCannotStartIsAnError) {
  scratchFolder dir;
  auto outcome = platform::runChild({dir / "missing", {}, dir.path, std::nullopt}, [] { return false; });
  EXPECT_TRUE(outcome.err);
  EXPECT_EQ(outcome.exitCode, -1);
}

// Only an exit code read back as 0 is success: a code that cannot be read is no success.
TEST(Process, ExitCodeErrorTable) {
  EXPECT_FALSE(exitCodeError(false, 0ul));
  EXPECT_EQ(exitCodeError(false, std::nullopt).text, "exit status unknown");
  EXPECT_EQ(exitCodeError(false, 3ul).text, "exit status 3");
  EXPECT_EQ(exitCodeError(false, 0xC0000005ul).text, "exit status 3221225477");
  // Being killed outranks any exit code, even 0.
  EXPECT_EQ(exitCodeError(true, 0ul).text, "process killed");
  EXPECT_EQ(exitCodeError(true, std::nullopt).text, "process killed");
}
