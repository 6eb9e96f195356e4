#pragma once
// The partial file of one install: the entry's file name, "-", a random number and ".part", in
// the data folder. It is created new and empty, so no two installs (nor anything else put there)
// ever share one.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace models {

// A partial file's name is `partialFilePrefix(fileName)`, the random number, then
// `partialFileSuffix`; the sweep of leftovers recognises it by the same parts.
std::string partialFilePrefix(const std::string& fileName);
inline constexpr std::string_view partialFileSuffix = ".part";

// The random part of a partial file's name: a decimal number from the secure random source.
std::string randomPartialNumber();

// Creates a new empty partial file for `fileName` in `dir` and names it in `partial`. A name
// that is taken is never opened; another number is tried instead, a few times at most.
platform::error createPartialFile(const std::filesystem::path& dir, const std::string& fileName,
                                  std::filesystem::path& partial,
                                  const std::function<std::string()>& randomPart = randomPartialNumber);

}  // namespace models
