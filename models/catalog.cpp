/*
 * Builds download addresses and labels for model entries, and picks the starting model from the
 * files present and the recorded choice.
 */
#include "models/catalog.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace models {

namespace {
// Both hosts publish the same repository path (the default host's is in catalog_entries.cpp).
constexpr const char* mirrorHostBase = "https://hf-mirror.com/ggerganov/whisper.cpp/resolve/main/";

// The record's whole content, or nothing when it cannot be read.
std::string readRecord(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}  // namespace

std::string modelSource::mirror() const { return mirrorHostBase + fileName; }

std::string modelSource::sizeLabel() const { return std::to_string(megabytes()) + " MB"; }

const std::vector<downloadSource>& downloadSources() {
  static const std::vector<downloadSource> sources{
      {"Hugging Face", "Hugging Face", false, false},
      {"HF-Mirror（第三方镜像）", "HF-Mirror (third-party mirror)", true, false},
      {"HF-Mirror（第三方镜像 · 直连）", "HF-Mirror (third party, direct)", true, true},
  };
  return sources;
}

bool installed(const std::filesystem::path& dir, const modelSource& entry) {
  std::error_code ec;
  // With `ec` a failed lookup counts as not installed instead of throwing; size and content are
  // not checked.
  return std::filesystem::is_regular_file(dir / entry.fileName, ec);
}

std::size_t chooseModelAtStart(const std::filesystem::path& dir, const std::vector<modelSource>& entries) {
  // 0 is also the answer when no model file exists or the list is empty, so it does not prove that
  // entry 0 is installed.
  if (entries.size() < 2 || !installed(dir, entries[1])) return 0;
  // Compared byte for byte: a trailing newline in the record is enough to make the match fail.
  if (readRecord(dir / chosenModelRecord) == entries[1].fileName) return 1;
  return installed(dir, entries[0]) ? 0 : 1;
}

}  // namespace models
