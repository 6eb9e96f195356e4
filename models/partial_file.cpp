/*
 * Gives each install a new file of its own by drawing random names until one can be created. The
 * prefix and suffix are shared with the sweep, so both agree on which names are partial files.
 */
#include "models/partial_file.h"

#include <cstdint>

#include "platform/files.h"
#include "platform/random.h"

namespace models {

namespace {
constexpr int partialNameAttempts = 16;
}  // namespace

std::string partialFilePrefix(const std::string& fileName) { return fileName + "-"; }

std::string randomPartialNumber() {
  std::uint64_t number = 0;
  platform::secureRandom(reinterpret_cast<std::uint8_t*>(&number), sizeof number);
  return std::to_string(number);
}

platform::error createPartialFile(const std::filesystem::path& dir, const std::string& fileName,
                                  std::filesystem::path& partial, const std::function<std::string()>& randomPart) {
  for (int attempt = 0; attempt < partialNameAttempts; ++attempt) {
    auto candidate = dir / (partialFilePrefix(fileName) + randomPart() + std::string(partialFileSuffix));
    bool taken = false;
    auto failure = platform::createNewFile(candidate, taken);
    // Checked before `failure`, because a taken name only costs one attempt, while another failure
    // ends the search with `partial` left unset.
    if (taken) continue;
    if (failure) return failure;
    partial = candidate;
    return platform::error::ok();
  }
  return platform::error::onPath("cannot create a new partial file");
}

}  // namespace models
