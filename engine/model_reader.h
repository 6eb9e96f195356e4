#pragma once
// The model file as the library reads it through its loader. The library ignores a short read,
// so the reader keeps the account: it reaches the end of a whole file only by asking for the
// next tensor's three 4-byte header fields and finding nothing, and any other short read means
// the file was cut.
#include <cstddef>
#include <cstdio>

class modelReader {
 public:
  explicit modelReader(std::FILE* file) : file(file) {}

  // Reads up to `size` bytes and returns how many arrived; the rest of `output` is zeroed so
  // that a cut-off file never hands the library uninitialised bytes.
  std::size_t read(void* output, std::size_t size);
  bool atEnd() const;
  void close();

  // True when a read came back short anywhere but at the end of the last whole tensor.
  bool cut() const { return cutShort; }

 private:
  static constexpr std::size_t headerField = 4;  // n_dims, name length, type: one int32 each
  static constexpr int headerFields = 3;

  std::FILE* file;
  int readsAtEnd = 0;  // header-field reads that found the file at its end
  bool cutShort = false;
};
