#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <thread>

#include "models/launcher.h"
#include "tests/unit/scratch_folder.h"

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
  auto result = engineLauncher({avx2, sse2}, "", {true, true})(context::background(), model, "en",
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
  auto ctx = context::background().withCancel();
  std::thread canceller([&] {
    for (int i = 0; i < 3000 && !std::filesystem::exists(trace("avx2.child")); ++i)
      std::this_thread::sleep_for(10ms);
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
  auto ok = engineLauncher({"", sse2}, "MIT\n", {})(context::background(), model, "check", "", "");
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
  auto refused = engineLauncher({"", sse2}, "MIT\n", {})(context::background(), model, "check", "", "");
  SetFileAttributesW(licence.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_TRUE(refused.err);
  EXPECT_FALSE(std::filesystem::exists(trace("sse2.args")));
  EXPECT_EQ(engineFolders(model.parent_path()), 0);
}

// Without the quiet error mode Wine's crash handler holds a crashed child until the deadline,
// and the fallback never runs.
TEST_F(launcherWin32Test, ACrashingEngineEndsAtOnceAndTheSse2BuildRuns) {
  auto avx2 = standin("avx2", 0, standinMode::crash), sse2 = standin("sse2", 0);
  auto ctx = context::background().withTimeout(120s);
  auto started = std::chrono::steady_clock::now();
  auto result = engineLauncher({avx2, sse2}, "", {true, true})(ctx, model, "en", "", "ab");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
  EXPECT_FALSE(result.err) << result.err.text;
  EXPECT_EQ(result.text, "sse2 text");
  const UINT quiet = SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX;
  EXPECT_EQ(std::stoul("0" + readWhole(trace("avx2.errormode"))) & quiet, quiet);
  EXPECT_EQ(GetErrorMode() & SEM_NOGPFAULTERRORBOX, 0u) << "the receiver's own mode is restored";
  EXPECT_EQ(engineFolders(model.parent_path()), 0);
}

// A legal NTFS name that is not valid Unicode: a trip through UTF-8 would turn the surrogate
// into U+FFFD and the engine would look for a folder that does not exist.
TEST_F(launcherWin32Test, AModelPathWithAnUnpairedSurrogateReachesTheEngine) {
  auto folder = dir.path / std::filesystem::path(std::wstring(L"lone ") + wchar_t(0xD800) + L" surrogate");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  auto odd = folder / "ggml test.bin";
  writeWhole(odd, "model");
  auto result = engineLauncher({"", standin("sse2", 0)}, "", {})(context::background(), odd, "zh", "", "ab");
  EXPECT_FALSE(result.err) << result.err.text;
  EXPECT_EQ(readWhole(folder / "sse2.stdin"), std::string("\0ab", 3));
  EXPECT_EQ(engineFolders(folder), 0);
}

namespace {
// Reserves every free stretch of address space of at least `smallest` bytes, so that no new
// thread finds room for its stack; the small gaps left keep the heap going. Released at the end.
struct addressSpaceHog {
  std::vector<void*> blocks;
  explicit addressSpaceHog(SIZE_T smallest) {
    constexpr std::uintptr_t granularity = 64 * 1024;
    MEMORY_BASIC_INFORMATION info{};
    std::uintptr_t at = granularity;
    while (VirtualQuery(reinterpret_cast<void*>(at), &info, sizeof info) == sizeof info) {
      auto base = reinterpret_cast<std::uintptr_t>(info.BaseAddress);
      auto end = base + info.RegionSize;
      auto start = (base + granularity - 1) / granularity * granularity;
      if (info.State == MEM_FREE && end > start && end - start >= smallest) {
        if (void* p = VirtualAlloc(reinterpret_cast<void*>(start), end - start, MEM_RESERVE, PAGE_NOACCESS))
          blocks.push_back(p);
      }
      if (end <= at) break;
      at = end;
    }
  }
  ~addressSpaceHog() {
    for (void* p : blocks) VirtualFree(p, 0, MEM_RELEASE);
  }
};
}  // namespace

TEST_F(launcherWin32Test, APipeThreadThatCannotStartIsAFailureAndTheChildNeverRuns) {
  auto sse2 = standin("sse2", 0);
  inferenceResult result;
  bool threw = false;
  {
    std::string audio(64, '\x11');
    // The engine file is written before the address space is taken.
    engineLauncher launcher({"", sse2}, "", {});
    addressSpaceHog hog(1024 * 1024);
    try {
      result = launcher(context::background(), model, "en", "", audio);
    } catch (...) {
      threw = true;
    }
  }
  ASSERT_FALSE(threw);
  EXPECT_EQ(result.err.text, "cannot start a pipe thread");
  EXPECT_FALSE(std::filesystem::exists(trace("sse2.args"))) << "the child ran";
  EXPECT_EQ(engineFolders(model.parent_path()), 0);
}
