/*
 * Runs engineLauncher on shell scripts in place of its two engine builds, AVX2 first and SSE2
 * second, and judges it by its result and by what is left behind. A call passes a context, model
 * path, language, prompt and audio. The scripts write their arguments, input or process ids beside
 * the model, where the tests read them once the call has returned. Leftover engine folders are
 * counted there too. The last test gives CPUID facts to featuresFrom and starts no engine.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <new>
#include <optional>

#include "allocation_meter.h"
#include "models/launcher.h"
#include "scratch_folder.h"

using models::engineLauncher;

namespace {
using namespace std::chrono_literals;

// Stand-in engines are shell scripts written out as "whisper.exe"; each leaves traces in the
// model's folder so the test can see which build ran, with what arguments and input.
std::string recordingEngine(const std::filesystem::path& traces, const std::string& name, int exitCode,
                            const std::string& text) {
  // The script reads its input to the end and prints the text whatever its exit code, so a failing
  // run leaves output too. Paths and text stand in single quotes: spaces are fine, but a single
  // quote in either would break the script.
  auto base = (traces / name).string();
  return "#!/bin/sh\n"
         "printf '%s\\n' \"$@\" > '" +
         base +
         ".args'\n"
         "pwd > '" +
         base +
         ".cwd'\n"
         "cat > '" +
         base +
         ".stdin'\n"
         "printf '%s' '" +
         text +
         "'\n"
         "exit " +
         std::to_string(exitCode) + "\n";
}

// Starts a grandchild and sleeps; records both process ids.
std::string sleepingEngine(const std::filesystem::path& traces, const std::string& name) {
  // The shell waits for its background sleep, so both live until killed or until a minute has
  // passed. The .pid file appears before .child, so once .child is there both ids can be read.
  auto base = (traces / name).string();
  // Each id is written whole before its file appears, so a test that sees the file reads it.
  return "#!/bin/sh\n"
         "echo $$ > '" +
         base + ".tmp' && mv '" + base + ".tmp' '" + base +
         ".pid'\n"
         "sleep 60 &\n"
         "echo $! > '" +
         base + ".tmp' && mv '" + base + ".tmp' '" + base +
         ".child'\n"
         "wait\n";
}

bool processGone(const std::string& pidText) {
  int pid = std::stoi(pidText);
  if (::kill(pid, 0) != 0) return true;
  // An unreaped zombie (no init reaps in some containers) has ended too.
  auto stat = readWhole("/proc/" + std::to_string(pid) + "/stat");
  // The state letter follows the process name, which is in parentheses and may contain some
  // itself, hence the search from the end. In "12 (sh) Z 1" the last parenthesis is at index 6 and
  // the state at 8.
  auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

int engineFolders(const std::filesystem::path& folder) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().rfind("engine-", 0) == 0) ++count;
  return count;
}

// The two differ only in the second flag, and the build choice test expects that alone to switch
// from the AVX2 script to the SSE2 one.
constexpr models::processorFeatures withAvx2{true, true};
constexpr models::processorFeatures sse2Only{true, false};

struct launcherTest : ::testing::Test {
  scratchFolder dir;
  // The space in the folder name checks that the path reaches the engine as one argument.
  std::filesystem::path model = dir / "model dir" / "ggml-test.bin";
  void SetUp() override {
    std::filesystem::create_directories(model.parent_path());
    writeWhole(model, "model");
  }
  std::filesystem::path trace(const std::string& name) const { return model.parent_path() / name; }
};
}  // namespace

TEST_F(launcherTest, FailedAvx2RunFallsBackToSse2WithTheSameArgumentsAndInput) {
  auto avx2 = recordingEngine(model.parent_path(), "avx2", 3, "partial");
  auto sse2 = recordingEngine(model.parent_path(), "sse2", 0, " hello ");
  engineLauncher launch({avx2, sse2}, "licence", withAvx2);
  std::string audio = "\x01\x02\x03\x04";

  auto result = launch(models::context::background(), model, "en", "Zürich", audio);
  EXPECT_FALSE(result.err) << result.err.text;
  EXPECT_EQ(result.text, " hello ");  // unchanged bytes; the first run's output is dropped
  // The input is one byte holding the prompt's length, then the prompt, then the audio. The length
  // counts UTF-8 bytes: Zürich has six letters but seven bytes.
  std::string stream = std::string(1, '\x07') + "Zürich" + audio;
  EXPECT_EQ(readWhole(trace("avx2.stdin")), stream);
  EXPECT_EQ(readWhole(trace("sse2.stdin")), stream);
  EXPECT_EQ(readWhole(trace("sse2.args")), model.string() + "\nen\n");
  EXPECT_EQ(readWhole(trace("avx2.args")), readWhole(trace("sse2.args")));
  // The engine runs inside its own folder, which is gone afterwards.
  EXPECT_NE(readWhole(trace("sse2.cwd")).find("/engine-"), std::string::npos);
  EXPECT_EQ(engineFolders(model.parent_path()), 0);
}

TEST_F(launcherTest, BuildChoiceFollowsTheProcessorAndTheSecondResultIsFinal) {
  auto avx2 = recordingEngine(model.parent_path(), "avx2", 0, "fast");
  auto sse2 = recordingEngine(model.parent_path(), "sse2", 4, "slow");
  EXPECT_EQ(engineLauncher({avx2, sse2}, "", withAvx2)(models::context::background(), model, "zh", "", "ab").text,
            "fast");
  // Removed so that its absence after the next call proves that the AVX2 script did not run.
  std::filesystem::remove(trace("avx2.args"));
  auto onlySse2 = engineLauncher({avx2, sse2}, "", sse2Only)(models::context::background(), model, "zh", "", "ab");
  EXPECT_EQ(onlySse2.text, "slow");
  EXPECT_TRUE(onlySse2.err);
  EXPECT_FALSE(std::filesystem::exists(trace("avx2.args")));
  EXPECT_EQ(engineFolders(model.parent_path()), 0);
}

TEST_F(launcherTest, EmptyPromptStartsTheStreamWithAZeroByte) {
  auto sse2 = recordingEngine(model.parent_path(), "sse2", 0, "");
  engineLauncher({"", sse2}, "", {})(models::context::background(), model, "zh", "", "PCM!");
  EXPECT_EQ(readWhole(trace("sse2.stdin")), std::string("\0PCM!", 5));
}

TEST_F(launcherTest, DeadlineDuringAvx2RunKillsItWithoutFallbackAndLeavesNoProcess) {
  auto avx2 = sleepingEngine(model.parent_path(), "avx2");
  auto sse2 = recordingEngine(model.parent_path(), "sse2", 0, "late");
  engineLauncher launch({avx2, sse2}, "", withAvx2);
  auto started = std::chrono::steady_clock::now();
  auto result = launch(models::context::background().withTimeout(500ms), model, "en", "", "ab");
  // The script would sleep for 60 seconds, so returning within 20 means it was ended early, not
  // waited for.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
  EXPECT_TRUE(result.err);
  EXPECT_FALSE(std::filesystem::exists(trace("sse2.args")));
  EXPECT_TRUE(processGone(readWhole(trace("avx2.pid"))));
  EXPECT_TRUE(processGone(readWhole(trace("avx2.child"))));
  EXPECT_EQ(engineFolders(model.parent_path()), 0);
}

TEST_F(launcherTest, CancelEndsTheRunAndItsChildren) {
  auto sse2 = sleepingEngine(model.parent_path(), "sse2");
  auto ctx = models::context::background().withCancel();
  std::thread canceller([&] {
    // Cancels once the grandchild's id is recorded, so that there is a grandchild to end; after
    // 2000 waits of 10 ms it cancels anyway.
    for (int i = 0; i < 2000 && !std::filesystem::exists(trace("sse2.child")); ++i) std::this_thread::sleep_for(10ms);
    ctx.cancel();
  });
  auto result = engineLauncher({"", sse2}, "", {})(ctx, model, "en", "", "ab");
  canceller.join();
  EXPECT_TRUE(result.err);
  EXPECT_TRUE(processGone(readWhole(trace("sse2.pid"))));
  EXPECT_TRUE(processGone(readWhole(trace("sse2.child"))));
  EXPECT_EQ(engineFolders(model.parent_path()), 0);
}

TEST_F(launcherTest, CheckWritesTheLicenceBesideTheModelAndFeedsNoInput) {
  // Longer than the new licence, so an old tail would show if the file were overwritten without
  // being cut.
  writeWhole(trace("Whisper-LICENSE.txt"), "old text that is longer than the licence");
  auto sse2 = recordingEngine(model.parent_path(), "sse2", 0, "");
  auto result = engineLauncher({"", sse2}, "MIT\nlicence\n", {})(models::context::background(), model, "check", "", "");
  EXPECT_FALSE(result.err) << result.err.text;
  EXPECT_EQ(result.text, "");
  EXPECT_EQ(readWhole(trace("Whisper-LICENSE.txt")), "MIT\nlicence\n");
  // Not even the zero length byte that an empty prompt gives an ordinary run.
  EXPECT_EQ(readWhole(trace("sse2.stdin")), "");
  EXPECT_EQ(readWhole(trace("sse2.args")), model.string() + "\ncheck\n");
}

TEST_F(launcherTest, UnwritableLicenceFailsTheCheckBeforeAnyEngineRuns) {
  // A folder in the licence's place cannot be replaced by a file, whoever runs the test.
  std::filesystem::create_directory(trace("Whisper-LICENSE.txt"));
  auto sse2 = recordingEngine(model.parent_path(), "sse2", 0, "");
  auto result = engineLauncher({"", sse2}, "licence", {})(models::context::background(), model, "check", "", "");
  EXPECT_TRUE(result.err);
  EXPECT_TRUE(result.err.pathError);
  EXPECT_FALSE(std::filesystem::exists(trace("sse2.args")));
  EXPECT_EQ(engineFolders(model.parent_path()), 0);
}

TEST_F(launcherTest, MissingModelFolderFailsBeforeAnything) {
  auto result = engineLauncher({"", "#!/bin/sh\n"}, "", {})(models::context::background(), dir / "none" / "m.bin", "en",
                                                            "", "ab");
  EXPECT_TRUE(result.err);
}

// Each allocation after the engine has run failing in turn, above all the removal of its folder:
// the run returns or throws bad_alloc for its caller to report, and never ends the process.
TEST_F(launcherTest, NoMemoryAfterTheRunLeavesAtMostTheFolderForTheNextStart) {
  std::optional<allocationFailure> failure;
  std::size_t passing = 0;
  // This runner starts no process: it plays a finished engine and arms the failure just before
  // returning. The outcome is built first, so that building it does not count.
  engineLauncher launch(
      {"", "#!/bin/sh\n"}, "", {},
      [&](const platform::childProcess&, const platform::endedCheck&, const platform::threadStarter&) {
        platform::childOutcome ran{"text", 0, {}};
        failure.emplace(passing);
        return ran;
      });
  bool struck = true;
  // Each pass lets one more allocation through before the failure, and the loop ends after the
  // first pass in which none failed. With five allocations after the run, passes 0 to 4 strike and
  // pass 5 is the last.
  for (; struck; ++passing) {
    SCOPED_TRACE(passing);
    ASSERT_LT(passing, 100u);
    // Folders left by earlier passes remain, so each pass is measured against its own start.
    const int before = engineFolders(model.parent_path());
    bool threw = false;
    models::inferenceResult result;
    try {
      result = launch(models::context::background(), model, "en", "", "ab");
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    struck = failure && failure->struck();
    failure.reset();  // disarmed before this thread allocates again
    if (!threw) {
      EXPECT_EQ(result.text, "text");
    }
    EXPECT_LE(engineFolders(model.parent_path()), before + (struck ? 1 : 0));
  }
}

TEST(Processor, Avx2NeedsTheLeafTheBitAndTheSavedAvxState) {
  // CPUID reports OSXSAVE and FMA in leaf 1 and AVX2 in leaf 7. The last fact is the mask of saved
  // register state, SSE in bit 1 and AVX in bit 2: 0x7 has both, 0x3 lacks AVX and 0x5 lacks SSE.
  // FMA follows its own bit, even where AVX2 is turned down.
  constexpr std::uint32_t osxsave = 1u << 27, fma = 1u << 12, avx2 = 1u << 5;
  struct {
    models::cpuidFacts facts;
    bool avx2, fma;
  } cases[] = {
      {{7, osxsave | fma, avx2, 0x7}, true, true},  {{7, osxsave, avx2, 0x7}, true, false},  // AVX2 without FMA
      {{6, osxsave | fma, avx2, 0x7}, false, true},                                          // leaf 7 missing
      {{7, fma, avx2, 0x7}, false, true},                                                    // OSXSAVE clear
      {{7, osxsave | fma, avx2, 0x3}, false, true},                                          // AVX state not saved
      {{7, osxsave | fma, avx2, 0x5}, false, true},                                          // SSE state not saved
      {{7, osxsave | fma, 0, 0x7}, false, true},
  };
  for (const auto& c : cases) {
    auto features = models::featuresFrom(c.facts);
    EXPECT_EQ(features.avx2, c.avx2);
    EXPECT_EQ(features.fma, c.fma);
  }
}
