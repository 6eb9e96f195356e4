#include "receiver/pairing.h"

#include <cstdlib>
#include <span>
#include <string_view>
#include <system_error>

#include "platform/base64.h"
#include "platform/files.h"
#include "platform/protect.h"
#include "platform/random.h"
#include "receiver/ipv4.h"

namespace receiving {

namespace fs = std::filesystem;

namespace {

constexpr const char* temporarySuffix = ".new";

std::string_view bytesView(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

fs::path localAppDataFolder() {
#ifdef _WIN32
  // The wide variable keeps a user folder whose name is outside the ANSI code page.
  const wchar_t* value = _wgetenv(L"LOCALAPPDATA");
#else
  const char* value = std::getenv("LOCALAPPDATA");
#endif
  return value ? fs::path(value) : fs::path();
}

// What the pairing file holds, unprotected; empty when it is missing, empty or not ours.
protocol::keyBytes storedKey(const fs::path& pairingPath) {
  std::string blob, plain;
  if (platform::readFile(pairingPath, blob) || blob.empty()) return {};
  if (platform::protect(blob, platform::protectDirection::unprotect, plain)) return {};
  return protocol::keyBytes(plain.begin(), plain.end());
}

}  // namespace

fs::path dataFolderUnder(const fs::path& localAppData) {
  if (localAppData.empty()) return fs::path(dataFolderName);
  return localAppData / dataFolderName;
}

fs::path dataFolder() { return dataFolderUnder(localAppDataFolder()); }

void createDataFolder(const fs::path& folder) {
  fs::path partial;
  // Walks from the root down, because create_directory makes one level only: for a/b/c it tries a,
  // a/b, then a/b/c. Permissions are set only on folders created here, so existing parents keep
  // theirs.
  for (const fs::path& part : folder) {
    partial /= part;
    std::error_code ec;
    if (fs::exists(partial, ec) || ec) continue;
    if (fs::create_directory(partial, ec)) fs::permissions(partial, fs::perms::owner_all, ec);
  }
}

pairingKey newPairingKey() { return pairingKeyOf(platform::randomBytes(pairingKeySize)).value(); }

bool rotate(receiver& r) {
  const pairingKey key = newPairingKey();
  std::string blob;
  if (platform::protect(bytesView(key), platform::protectDirection::protect, blob)) return false;
  fs::path temporary = r.pairingPath;
  temporary += temporarySuffix;
  if (platform::writeFile(temporary, blob)) return false;
  if (platform::replaceFile(temporary, r.pairingPath)) return false;
  r.gate.enter().rotate(key);
  return true;
}

bool loadPairing(receiver& r) {
  const std::optional<pairingKey> stored = pairingKeyOf(storedKey(r.pairingPath));
  if (!stored) return rotate(r);
  r.gate.enter().installKey(*stored);
  return true;
}

std::vector<std::string> privateAddresses(const std::vector<platform::interfaceAddress>& found) {
  std::vector<std::string> kept;
  for (const platform::interfaceAddress& entry : found) {
    std::optional<ipv4Bytes> ip = ipv4Form(entry.ip);
    if (ip && isPrivateIpv4(*ip)) kept.push_back(dottedDecimal(*ip));
  }
  return kept;
}

void refresh(receiver& r) {
  r.addresses = privateAddresses(platform::interfaceAddresses());
  // The new list may be shorter, so an index kept from the old one could point past its end.
  r.addressIndex = 0;
}

std::string pairingPayload(const std::string& address, const protocol::keyBytes& key) {
  return address + "|" + platform::base64Encode(std::span<const std::uint8_t>(key));
}

std::string pairingPayload(receiver& r) {
  if (r.addressIndex >= r.addresses.size()) return {};
  return pairingPayload(r.addresses[r.addressIndex], r.gate.currentKey());
}

}  // namespace receiving
