#pragma once
// Files opened by handle: a streamed reader and a writer at explicit offsets that several threads
// may share. Every error is a path error naming the operation and the file.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/error.h"

namespace platform {

class fileReader {
public:
  virtual ~fileReader() = default;
  // False when the file's status cannot be read or it is not a regular file.
  virtual bool isRegular() const = 0;
  // Reads up to `capacity` bytes; `got` 0 with no error is the end of the file.
  virtual error read(void* buffer, std::size_t capacity, std::size_t& got) = 0;
};

// Null with `failure` set when the file cannot be opened for reading.
std::unique_ptr<fileReader> openForReading(const std::filesystem::path& file, error& failure);

// A file opened for reading and writing; `writeAt` calls at disjoint offsets may run at once.
class fileWriter {
public:
  virtual ~fileWriter() = default;
  virtual error writeAt(std::int64_t offset, const void* data, std::size_t size) = 0;
  // Closes the handle; later calls return success. The destructor closes an open handle too.
  virtual error close() = 0;
};

// Creates or truncates `file` with owner read and write permission. Null with `failure` set
// when it cannot be opened.
std::unique_ptr<fileWriter> createForWriting(const std::filesystem::path& file, error& failure);

}  // namespace platform
