#pragma once
// The model file as the library reads it through its loader. The library ignores a short read,
// so the reader keeps the account: it reaches the end of a whole file only by asking for the
// next tensor's three 4-byte header fields and finding nothing, and any other short read means
// the file was cut. The library asks whether the file has ended once before each tensor and
// loads a file that ends where its tensors begin as an empty model, so the reader counts them.
#include <cstddef>
#include <cstdio>

#include "engine/page_toucher.h"

namespace engine {

class modelReader {
public:
  modelReader(std::FILE* file, pageToucher& toucher) : file(file), toucher(toucher) {}

  // Reads up to `size` bytes and returns how many arrived; the rest of `output` is zeroed so
  // that a cut-off file never hands the library uninitialised bytes.
  std::size_t read(void* output, std::size_t size);
  bool atEnd();
  void close();

  // True when a read came back short anywhere but at the end of the last whole tensor.
  bool cut() const { return cutShort; }
  // True when the file ended before its first tensor: no model, whatever the library makes of it.
  bool noTensors() const { return tensorsBegun == 0; }

private:
  static constexpr std::size_t headerField = 4;  // n_dims, name length, type: one int32 each
  static constexpr int headerFields = 3;

  std::FILE* file;
  pageToucher& toucher;
  int readsAtEnd = 0;    // header-field reads that found the file at its end
  int tensorsBegun = 0;  // end-of-file questions answered "not yet": one per tensor
  bool cutShort = false;
};

}  // namespace engine
