/*
 * Passes the library's reads to the file and judges from each short one whether the model ended
 * whole.
 */
#include "engine/model_reader.h"

#include <cstring>

namespace engine {

std::size_t modelReader::read(void* output, std::size_t size) {
  toucher.touch(output, size);
  const std::size_t got = std::fread(output, 1, size, file);
  if (got == size) return got;
  std::memset(static_cast<char*>(output) + got, 0, size - got);
  // A fourth empty 4-byte read, or one that got 1 to 3 bytes, counts as a cut.
  const bool nextHeaderField = got == 0 && size == headerField && readsAtEnd < headerFields;
  if (nextHeaderField) {
    ++readsAtEnd;
  } else {
    cutShort = true;
  }
  return got;
}

bool modelReader::atEnd() {
  const bool ended = std::feof(file) != 0;
  if (!ended) ++tensorsBegun;
  return ended;
}

void modelReader::close() {
  if (file) std::fclose(file);
  file = nullptr;
}

}  // namespace engine
