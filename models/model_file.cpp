// The catalog entry's file checks: the digest check before a file may become the model, and the
// copy of an imported file. Both stream the file and never read more than `size` + 1 bytes, so a
// longer file is caught without reading all of it.
#include <algorithm>
#include <vector>

#include "models/catalog.h"
#include "platform/file_access.h"
#include "platform/sha256.h"

namespace models {

namespace {
constexpr std::size_t bufferSize = 1 << 20;
constexpr const char* checksumMismatch = "invalid model checksum";
constexpr const char* notARegularFile = "unexpected model file";

// Reads at most `limit` bytes of `in`, handing each chunk to `consume` (which may fail).
template <typename Consume>
platform::error streamAtMost(platform::fileReader& in, std::int64_t limit, std::int64_t& total, Consume&& consume) {
  std::vector<char> buffer(bufferSize);
  total = 0;
  while (total < limit) {
    std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(limit - total, bufferSize));
    std::size_t got = 0;
    if (auto e = in.read(buffer.data(), want, got)) return e;
    if (got == 0) break;
    if (auto e = consume(buffer.data(), got, total)) return e;
    total += static_cast<std::int64_t>(got);
  }
  return platform::error::ok();
}
}  // namespace

platform::error modelSource::verify(const std::filesystem::path& file) const {
  platform::error failure;
  auto in = platform::openForReading(file, failure);
  if (!in) return failure;
  platform::sha256 hash;
  std::int64_t total = 0;
  auto e = streamAtMost(*in, size + 1, total, [&](const char* data, std::size_t n, std::int64_t) {
    hash.update(data, n);
    return platform::error::ok();
  });
  if (e) return e;
  if (total != size || platform::sha256::hex(hash.finish()) != digest) return platform::error::of(checksumMismatch);
  return platform::error::ok();
}

platform::error modelSource::copyLocal(const std::filesystem::path& source,
                                       const std::filesystem::path& destination) const {
  platform::error failure;
  auto in = platform::openForReading(source, failure);
  if (!in) return failure;
  if (!in->isRegular()) return platform::error::of(notARegularFile);
  auto out = platform::createForWriting(destination, failure);
  if (!out) return failure;
  std::int64_t total = 0;
  auto copied = streamAtMost(*in, size + 1, total, [&](const char* data, std::size_t n, std::int64_t at) {
    return out->writeAt(at, data, n);
  });
  auto closed = out->close();
  return copied ? copied : closed;
}

}  // namespace models
