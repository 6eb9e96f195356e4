#pragma once
// A unique folder for one test, removed with everything in it when the test ends.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "platform/random.h"

class scratchFolder {
public:
  scratchFolder() {
    std::uint64_t number = 0;
    platform::secureRandom(reinterpret_cast<std::uint8_t*>(&number), sizeof number);
    path = std::filesystem::temp_directory_path() / ("tallowick-test-" + std::to_string(number));
    std::filesystem::create_directories(path);
  }
  ~scratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  scratchFolder(const scratchFolder&) = delete;
  scratchFolder& operator=(const scratchFolder&) = delete;

  std::filesystem::path operator/(const std::string& name) const { return path / name; }

  std::filesystem::path path;
};

inline std::string readWhole(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeWhole(const std::filesystem::path& file, const std::string& contents) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << contents;
}
