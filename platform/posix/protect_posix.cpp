// TEST STAND-IN, not protection: the host has no per-user secret store, so this seals data
// under a random key that lives only as long as the process. Blobs start with a marker, are
// never the raw data, and fail to open in any other process or when altered.
#include <string_view>

#include "platform/aes_gcm.h"
#include "platform/protect.h"
#include "platform/random.h"

namespace platform {

namespace {

constexpr std::string_view standInMarker = "tallowick-test-protect\x01";

const aesGcm& processKey() {
  static const std::unique_ptr<aesGcm> key = aesGcm::create(randomBytes(aesGcm::keySize));
  return *key;
}

std::span<const std::uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::span<const std::uint8_t> marker() { return bytes(standInMarker); }

error seal(std::string_view data, std::string& out) {
  const auto nonce = randomBytes(aesGcm::nonceSize);
  const auto sealed = processKey().seal(nonce, bytes(data), marker());
  if (sealed.empty()) return error::of("cannot protect data");
  std::string blob(standInMarker);
  blob.append(nonce.begin(), nonce.end());
  blob.append(sealed.begin(), sealed.end());
  out = std::move(blob);
  return error::ok();
}

error unseal(std::string_view blob, std::string& out) {
  if (!blob.starts_with(standInMarker)) return error::of("not a protected blob");
  blob.remove_prefix(standInMarker.size());
  if (blob.size() < aesGcm::nonceSize + aesGcm::tagSize) return error::of("not a protected blob");
  const auto opened =
      processKey().open(bytes(blob.substr(0, aesGcm::nonceSize)), bytes(blob.substr(aesGcm::nonceSize)), marker());
  if (!opened) return error::of("cannot unprotect data");
  out.assign(opened->begin(), opened->end());
  return error::ok();
}

}  // namespace

error protect(std::string_view data, protectDirection direction, std::string& out) {
  return direction == protectDirection::protect ? seal(data, out) : unseal(data, out);
}

}  // namespace platform
