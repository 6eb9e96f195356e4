#pragma once
// An error value, returned beside results: nothing throws across a module boundary.
// An empty text means success. `pathError` marks errors raised by a file-system operation on a
// path, which callers such as the model manager classify on their own ("disk").
#include <string>
#include <utility>

namespace platform {

struct error {
  std::string text;
  bool pathError = false;

  explicit operator bool() const { return !text.empty(); }

  static error ok() { return {}; }  // success
  static error of(std::string text) { return {std::move(text), false}; }
  static error onPath(std::string text) { return {std::move(text), true}; }
};

}  // namespace platform
