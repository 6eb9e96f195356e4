/*
 * Gives a test its own uniquely named folder under the system's temporary directory and writes
 * files into it. The destructor deletes the folder, so paths from write are valid only while the
 * object lives.
 */
#pragma once
// A fresh folder for one test, removed with everything in it when the test ends.
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

class modelTestFolder {
public:
  modelTestFolder() {
    std::random_device seed;
    path = std::filesystem::temp_directory_path() /
           ("tallowick-models-" + std::to_string(seed()) + "-" + std::to_string(seed()));
    std::filesystem::create_directories(path);
  }
  ~modelTestFolder() {
    // The error_code overload keeps a failed deletion from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  modelTestFolder(const modelTestFolder&) = delete;
  modelTestFolder& operator=(const modelTestFolder&) = delete;

  std::filesystem::path write(const std::string& name, std::string_view content) const {
    auto file = path / name;
    // The temporary stream closes at the end of this statement, so the bytes are flushed before
    // the path is returned.
    std::ofstream(file, std::ios::binary).write(content.data(), std::streamsize(content.size()));
    return file;
  }

  std::filesystem::path path;
};
