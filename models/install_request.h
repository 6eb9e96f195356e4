#pragma once
// What an install task of a catalog entry does: re-check the file already in place, download
// it, or import a file the user chose.
#include <filesystem>
#include <string>
#include <variant>

namespace models {

struct recheckInstalled {};
struct downloadFrom {
  std::string url;
  bool direct = false;  // around every proxy
};
struct importFrom {
  std::filesystem::path file;
};

using installRequest = std::variant<recheckInstalled, downloadFrom, importFrom>;

}  // namespace models
