// The engine's Windows adapter: the model opened by its UTF-16 path, the affinity count.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "engine/console.h"

TEST(EngineConsole, OpensModelByWidePathWithChineseFolders) {
  wchar_t temp[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  const std::wstring folder = std::wstring(temp) + L"engine-\u6a21\u578b-" + std::to_wstring(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  const std::wstring path = folder + L"\\ggml-\u5c0f.bin";
  std::FILE* out = _wfopen(path.c_str(), L"wb");
  ASSERT_NE(out, nullptr);
  std::fputs("ggml\r\n", out);
  std::fclose(out);

  std::FILE* in = engine::openModelFile(path.c_str());
  ASSERT_NE(in, nullptr);
  char bytes[16] = {};
  EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, in), 6u);  // binary: the CR survives
  EXPECT_EQ(std::string(bytes), "ggml\r\n");
  std::fclose(in);
  EXPECT_EQ(engine::openModelFile((folder + L"\\absent.bin").c_str()), nullptr);

  DeleteFileW(path.c_str());
  RemoveDirectoryW(folder.c_str());
}

TEST(EngineConsole, CountsProcessorsInTheAffinityMask) {
  DWORD_PTR process = 0, system = 0;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
  int expected = 0;
  // Each step clears the lowest set bit, so the count is the number of set bits: 1011 becomes
  // 1010, 1000, then 0, giving 3.
  for (DWORD_PTR m = process; m; m &= m - 1) ++expected;
  EXPECT_EQ(engine::allowedProcessors(), expected);
  EXPECT_GE(engine::allowedProcessors(), 1);
  std::printf("processors in the affinity mask: %d\n", engine::allowedProcessors());
}
