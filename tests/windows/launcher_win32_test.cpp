#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "models/launcher.h"
#include "tests/unit/scratch_folder.h"

using models::engineLauncher;

namespace {
using namespace std::chrono_literals;

// The stand-in engine program with its behaviour line appended (see standin_engine.cpp).
enum class standinMode { plain = 0, sleep = 1, crash = 2 };
std::string standin(const std::string& name, int exitCode, standinMode mode = standinMode::plain) {
  return readWhole(STANDIN_ENGINE) + "\nSTANDIN " + name + " " + std::to_string(exitCode) + " " +
         std::to_string(static_cast<int>(mode)) + "\n";
}

bool processGone(const std::string& pidText) {
  if (pidText.empty()) return false;
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(pidText)));
  if (!process) return true;
  bool ended = WaitForSingleObject(process, 2000) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

int engineFolders(const std::filesystem::path& folder) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().rfind("engine-", 0) == 0) ++count;
  return count;
}

struct launcherWin32Test : ::testing::Test {
  scratchFolder dir;
  // Spaces, a quote-free Chinese folder name: the arguments must reach the engine unchanged.
  std::filesystem::path model = dir.path / std::filesystem::path(u8"模型 目录") / "ggml test.bin";
  void SetUp() override {
    std::filesystem::create_directories(model.parent_path());
    writeWhole(model, "model");
  }
  std::filesystem::path trace(const std::string& name) const { return model.parent_path() / name; }
  std::string modelUtf8() const {
    auto text = model.u8string();
    return std::string(text.begin(), text.end());
  }
};
}  // namespace

TEST_F(launcherWin32Test, FailedAvx2RunFallsBackToSse2WithTheSameInput) {
  auto avx2 = standin("avx2", 3), sse2 = standin("sse2", 0);
  std::string audio(64'000, '\x11');
  auto result = engineLauncher({avx2, sse2}, "", {true, true})(models::context::background(), model, "en",
                                                               "名字 \"quoted\"", audio);
  EXPECT_FALSE(result.err) << result.err.text;
  EXPECT_EQ(result.text, "sse2 text");
  std::string stream = std::string(1, char(std::string("名字 \"quoted\"").size())) + "名字 \"quoted\"" + audio;
  EXPECT_EQ(readWhole(trace("avx2.stdin")), stream);
  EXPECT_EQ(readWhole(trace("sse2.stdin")), stream);
  EXPECT_EQ(readWhole(trace("sse2.args")), modelUtf8() + "\nen\n");
  EXPECT_NE(readWhole(trace("sse2.cwd")).find("engine-"), std::string::npos);
  EXPECT_EQ(engineFolders(model.parent_path()), 0);
}

TEST_F(launcherWin32Test, CancelKillsTheEngineAndWhatItStartedWithoutFallback) {
  auto avx2 = standin("avx2", 0, standinMode::sleep), sse2 = standin("sse2", 0);
  auto ctx = models::context::background().withCancel();
  std::thread canceller([&] {
    for (int i = 0; i < 3000 && !std::filesystem::exists(trace("avx2.child")); ++i) std::this_thread::sleep_for(10ms);
    ctx.cancel();
  });
  auto started = std::chrono::steady_clock::now();
  auto result = engineLauncher({avx2, sse2}, "", {true, true})(ctx, model, "zh", "", "ab");
  canceller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 40s);
  EXPECT_TRUE(result.err);
  EXPECT_FALSE(std::filesystem::exists(trace("sse2.args")));
  EXPECT_TRUE(processGone(readWhole(trace("avx2.pid"))));
  EXPECT_TRUE(processGone(readWhole(trace("avx2.child"))));
  EXPECT_EQ(engineFolders(model.parent_path()), 0);
}

TEST_F(launcherWin32Test, CheckRewritesTheLicenceAndAReadOnlyLicenceFailsIt) {
  auto sse2 = standin("sse2", 0);
  auto ok = engineLauncher({"", sse2}, "MIT\n", {})(models::context::background(), model, "check", "", "");
  EXPECT_FALSE(ok.err) << ok.err.text;
  EXPECT_EQ(readWhole(trace("Whisper-LICENSE.txt")), "MIT\n");
  EXPECT_EQ(readWhole(trace("sse2.stdin")), "");

  std::filesystem::remove(trace("sse2.args"));
  auto licence = trace("Whisper-LICENSE.txt");
  SetFileAttributesW(licence.c_str(), FILE_ATTRIBUTE_READONLY);
  // Windows refuses to open a read-only file for writing; Wine run as root does not, and there
  // a folder of that name stands in for the file that cannot be replaced.
  HANDLE probe = CreateFileW(licence.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    SetFileAttributesW(licence.c_str(), FILE_ATTRIBUTE_NORMAL);
    std::filesystem::remove(licence);
    std::filesystem::create_directory(licence);
  }
  auto refused = engineLauncher({"", sse2}, "MIT\n", {})(models::context::background(), model, "check", "", "");
  SetFileAttributesW(licence.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_TRUE(refused.err);
  EXPECT_FALSE(std::filesystem::exists(trace("sse2.args")));
  EXPECT_EQ(engineFolders(model.parent_path()), 0);
}

// Without the quiet error mode Wine's crash handler holds a crashed child in its crash box
// until the deadline (where a display exists: tests/e2e/engine_crash.sh runs this under Xvfb),
// and the fallback never runs.
TEST_F(launcherWin32Test, ACrashingEngineEndsAtOnceAndTheSse2BuildRuns) {
  auto avx2 = standin("avx2", 0, standinMode::crash), sse2 = standin("sse2", 0);
  auto ctx = models::context::background().withTimeout(120s);
  auto started = std::chrono::steady_clock::now();
  auto result = engineLauncher({avx2, sse2}, "", {true, true})(ctx, model, "en", "", "ab");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
  EXPECT_FALSE(result.err) << result.err.text;
  EXPECT_EQ(result.text, "sse2 text");
  EXPECT_TRUE(std::filesystem::exists(trace("avx2.pid"))) << "the first build did not run";
  EXPECT_EQ(engineFolders(model.parent_path()), 0);
}

// A legal NTFS name need not be valid Unicode: a trip through UTF-8 turns an unpaired surrogate
// into U+FFFD and the engine looks for another file. (Wine itself cannot create such a name, so
// the engine's argument is compared, not the file it opens.)
TEST_F(launcherWin32Test, AModelPathWithAnUnpairedSurrogateReachesTheEngineUnchanged) {
  auto odd = model.parent_path() / std::filesystem::path(std::wstring(L"ggml ") + wchar_t(0xD800) + L".bin");
  auto result = engineLauncher({"", standin("sse2", 0)}, "", {})(models::context::background(), odd, "zh", "", "ab");
  EXPECT_FALSE(result.err) << result.err.text;
  std::string units;
  char unit[5];
  for (wchar_t c : odd.native()) {
    std::snprintf(unit, sizeof unit, "%04x", static_cast<unsigned>(c));
    units += unit;
  }
  EXPECT_EQ(readWhole(trace("sse2.model16")), units);
  EXPECT_EQ(engineFolders(model.parent_path()), 0);
}

// The second pipe thread (the one that feeds standard input) cannot start: the child is ended
// before it ran, the first thread is joined, and the launcher reports a failure.
TEST_F(launcherWin32Test, APipeThreadThatCannotStartIsAFailureAndTheChildNeverRuns) {
  int starts = 0;
  auto secondFails = [&starts](std::thread& thread, std::function<void()> body) {
    return ++starts < 2 && platform::startThread(thread, std::move(body));
  };
  auto runner = [&](const platform::childProcess& child, const platform::endedCheck& ended,
                    const platform::threadStarter&) { return platform::runChild(child, ended, secondFails); };
  models::inferenceResult result;
  bool threw = false;
  try {
    result = engineLauncher({"", standin("sse2", 0)}, "", {}, runner)(models::context::background(), model, "en", "",
                                                                      std::string(64, '\x11'));
  } catch (...) {
    threw = true;
  }
  ASSERT_FALSE(threw);
  EXPECT_EQ(starts, 2);
  EXPECT_EQ(result.err.text, "cannot start a pipe thread");
  EXPECT_FALSE(std::filesystem::exists(trace("sse2.args"))) << "the child ran";
  EXPECT_EQ(engineFolders(model.parent_path()), 0);
}
