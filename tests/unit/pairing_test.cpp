// The pairing key's storage and loading, the address filter and the pairing payload.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "gate_access.h"
#include "platform/base64.h"
#include "platform/files.h"
#include "platform/protect.h"
#include "platform/random.h"
#include "receiver/ipv4.h"
#include "receiver/pairing.h"

using platform::readFile;
using protocol::keyBytes;

namespace fs = std::filesystem;

namespace {

std::string asText(const keyBytes& key) { return std::string(key.begin(), key.end()); }

// platform::protect, like readFile and writeFile here, gives a true value on failure, so
// EXPECT_FALSE means it succeeded. A failure is recorded but does not stop the test, and the
// caller still gets a string.
std::string protectedBlob(const std::string& data) {
  std::string blob;
  EXPECT_FALSE(platform::protect(data, platform::protectDirection::protect, blob));
  return blob;
}

// Reads the file and undoes the protection, the reverse of protectedBlob. If either step fails the
// result is an empty key, which cannot equal a key whose size the test has already checked.
keyBytes keyInFile(const fs::path& file) {
  std::string blob, plain;
  if (readFile(file, blob) || platform::protect(blob, platform::protectDirection::unprotect, plain)) return {};
  return keyBytes(plain.begin(), plain.end());
}

// A fresh data folder per test, with a receiver's pairing file in it.
class pairingStore : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in the string it is given, so it needs this writable
    // copy, and the folder's real name is known only after the call.
    std::string pattern = (fs::temp_directory_path() / "tallowick-pairing-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    r.pairingPath = folder / "pairing";
    plantToken();
  }
  void TearDown() override {
    // With an error code, a cleanup that fails does not throw out of TearDown.
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  // The name is derived from pairingPath at the time of the call: "pairing" gives "pairing.new" in
  // the same folder. A test that changes pairingPath changes this path too.
  fs::path newFile() const { return fs::path(r.pairingPath.string() + ".new"); }
  // A capture token that a new key must forget.
  void plantToken() {
    // The token's time limit is the largest one there is, so it cannot run out during a test. If
    // the token is gone later, something removed it.
    r.gate.enter().capture("planted",
                           receiving::target{receiving::focus{}, std::chrono::steady_clock::time_point::max()});
  }
  bool forgotTokens() { return !holdsToken(r, "planted"); }

  fs::path folder;
  receiving::receiver r;
};

TEST_F(pairingStore, rotateStoresAProtectedBlobAndInstallsTheKey) {
  ASSERT_TRUE(receiving::rotate(r));
  // This has to stop the test before the comparisons below: an empty key would equal the empty key
  // that keyInFile returns on failure.
  ASSERT_EQ(r.gate.currentKey().size(), receiving::pairingKeySize);
  std::string onDisk;
  ASSERT_FALSE(readFile(r.pairingPath, onDisk));
  EXPECT_EQ(onDisk.find(asText(r.gate.currentKey())), std::string::npos) << "the raw key is on disk";
  EXPECT_EQ(keyInFile(r.pairingPath), r.gate.currentKey());
  // The mask keeps the nine read, write and execute bits, so the test asks for exactly mode 0600,
  // whatever the special bits are.
  EXPECT_EQ(fs::status(r.pairingPath).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(fs::exists(newFile()));
  EXPECT_TRUE(forgotTokens());

  keyBytes first = r.gate.currentKey();
  // The first rotation dropped the planted token, so the second one needs a new token to show that
  // it forgets tokens as well.
  plantToken();
  ASSERT_TRUE(receiving::rotate(r));
  EXPECT_NE(r.gate.currentKey(), first);
  EXPECT_EQ(keyInFile(r.pairingPath), r.gate.currentKey());
  EXPECT_TRUE(forgotTokens());
}

// Three ways of failing are tried in turn, each undone before the next. The key, the token and the
// file's bytes are compared once at the end, so damage done by any of the three shows there.
TEST_F(pairingStore, failedRotateLeavesTheOldKeyInMemoryAndOnDisk) {
  ASSERT_TRUE(receiving::rotate(r));
  const keyBytes old = r.gate.currentKey();
  std::string oldFile;
  ASSERT_FALSE(readFile(r.pairingPath, oldFile));
  plantToken();

  // ".new" cannot be written: a folder stands in its place.
  fs::create_directory(newFile());
  EXPECT_FALSE(receiving::rotate(r));
  // The blocking folder has to go, or the next attempt would fail at writing ".new" again and not
  // at moving it.
  fs::remove(newFile());

  // ".new" is written but cannot be moved: the pairing path is a folder that is not empty.
  fs::path moved = folder / "moved";
  // The good file is set aside because the next line puts a folder at its path. It is moved back
  // afterwards, so that the last comparison reads the original bytes.
  fs::rename(r.pairingPath, moved);
  fs::create_directories(r.pairingPath / "inside");
  EXPECT_FALSE(receiving::rotate(r));
  EXPECT_TRUE(fs::exists(newFile())) << "the written file stays for the next attempt";
  fs::remove_all(r.pairingPath);
  fs::rename(moved, r.pairingPath);

  // The data folder is gone.
  r.pairingPath = folder / "missing" / "pairing";
  // Nothing can be written here, because the parent folder "missing" was not created.
  EXPECT_FALSE(receiving::rotate(r));
  r.pairingPath = folder / "pairing";

  EXPECT_EQ(r.gate.currentKey(), old);
  EXPECT_FALSE(forgotTokens());
  std::string nowFile;
  ASSERT_FALSE(readFile(r.pairingPath, nowFile));
  EXPECT_EQ(nowFile, oldFile);
}

TEST_F(pairingStore, loadKeepsAStoredKeyAndIgnoresAStaleNewFile) {
  ASSERT_TRUE(receiving::rotate(r));
  const keyBytes stored = r.gate.currentKey();
  // The stale file holds a properly protected blob of the right length. If loading ever looked at
  // it, it would be accepted and the key would differ from the stored one.
  ASSERT_FALSE(platform::writeFile(newFile(), protectedBlob(std::string(32, 'x'))));
  installKey(r, keyBytes(32, 0));  // what the load must replace
  // Planted after installKey, so the token is there when loading starts. Loading a stored key
  // keeps capture tokens, while rotate drops them.
  plantToken();

  ASSERT_TRUE(receiving::loadPairing(r));
  EXPECT_EQ(r.gate.currentKey(), stored);
  EXPECT_FALSE(forgotTokens());
}

TEST_F(pairingStore, loadReplacesEveryUnusableFileWithANewKey) {
  struct unusable {
    const char* name;
    // When false, no file is written and contents is not used.
    bool write;
    std::string contents;
  } cases[] = {
      {"missing", false, ""},
      {"empty", true, ""},
      {"not a protected blob", true, std::string(32, 'k')},
      {"decrypts to 16 bytes", true, protectedBlob(std::string(16, 's'))},
      {"decrypts to 33 bytes", true, protectedBlob(std::string(33, 's'))},
  };
  for (const unusable& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the file that the previous round's load saved. For the "missing" case this is the
    // whole setup.
    fs::remove(r.pairingPath);
    if (c.write) {
      ASSERT_FALSE(platform::writeFile(r.pairingPath, c.contents));
    }
    installKey(r, keyBytes(32, 0));  // what the load must replace

    ASSERT_TRUE(receiving::loadPairing(r));
    ASSERT_EQ(r.gate.currentKey().size(), receiving::pairingKeySize);
    // The new key must be on disk as well as in memory, otherwise the next load would come up with
    // a different one.
    EXPECT_EQ(keyInFile(r.pairingPath), r.gate.currentKey());
  }
}

// There is no file to load, so a new key is needed, and it cannot be saved because the folder
// "missing" does not exist.
TEST_F(pairingStore, loadReportsAKeyThatCannotBeSaved) {
  r.pairingPath = folder / "missing" / "pairing";
  EXPECT_FALSE(receiving::loadPairing(r));
}

// Neither "Local" nor the folder inside it exists at first, so both have to be made. The mode,
// 0700, is checked on the inner one.
TEST_F(pairingStore, dataFolderIsCreatedOwnerOnlyWithItsParents) {
  fs::path nested = folder / "Local" / receiving::dataFolderName;
  receiving::createDataFolder(nested);
  ASSERT_TRUE(fs::is_directory(nested));
  EXPECT_EQ(fs::status(nested).permissions() & fs::perms::all, fs::perms::owner_all);
  receiving::createDataFolder(nested);  // already there: nothing happens
  EXPECT_TRUE(fs::is_directory(nested));
}

TEST(dataFolder, followsLocalAppDataAndFallsBackToARelativeFolder) {
  EXPECT_EQ(receiving::dataFolderUnder("/home/u/AppData/Local"), fs::path("/home/u/AppData/Local/TallowickMobile"));
  EXPECT_EQ(receiving::dataFolderUnder(""), fs::path("TallowickMobile"));

  const char* saved = std::getenv("LOCALAPPDATA");
  // Copied because the setenv calls below may invalidate the pointer that getenv returned.
  std::string restore = saved ? saved : "";
  setenv("LOCALAPPDATA", "/tmp/local", 1);
  EXPECT_EQ(receiving::dataFolder(), fs::path("/tmp/local/TallowickMobile"));
  setenv("LOCALAPPDATA", "", 1);
  EXPECT_EQ(receiving::dataFolder(), fs::path("TallowickMobile"));
  unsetenv("LOCALAPPDATA");
  EXPECT_EQ(receiving::dataFolder(), fs::path("TallowickMobile"));
  // If the variable was not set at the start, the unsetenv above has already restored that state.
  if (saved) setenv("LOCALAPPDATA", restore.c_str(), 1);
}

platform::interfaceAddress v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return {{a, b, c, d}, 24};
}
platform::interfaceAddress v6(std::vector<std::uint8_t> ip) { return {std::move(ip), 64}; }
// Builds the 16 bytes of ::ffff:a.b.c.d: ten zeros, two 0xFF bytes, then the four IPv4 bytes.
std::vector<std::uint8_t> mapped(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, a, b, c, d};
}

TEST(addressFilter, keepsPrivateIpv4InSystemOrder) {
  struct filterCase {
    const char* name;
    std::vector<platform::interfaceAddress> found;
    std::vector<std::string> kept;
  } cases[] = {
      {"loopback and link-local dropped, order kept",
       {v4(127, 0, 0, 1), v4(169, 254, 10, 5), v4(10, 0, 0, 7), v4(192, 168, 1, 20)},
       {"10.0.0.7", "192.168.1.20"}},
      {"edges of 172.16/12",
       {v4(172, 15, 255, 255), v4(172, 16, 0, 0), v4(172, 31, 255, 1), v4(172, 32, 0, 1)},
       {"172.16.0.0", "172.31.255.1"}},
      {"edges of 10/8 and 192.168/16",
       {v4(9, 255, 255, 255), v4(10, 255, 255, 255), v4(11, 0, 0, 0), v4(192, 167, 255, 255), v4(192, 168, 255, 255),
        v4(192, 169, 0, 0)},
       {"10.255.255.255", "192.168.255.255"}},
      {"shared address space and public dropped", {v4(100, 64, 0, 1), v4(8, 8, 8, 8), v4(0, 0, 0, 0)}, {}},
      {"IPv4-mapped IPv6 contributes its IPv4 form",
       {v6(mapped(192, 168, 0, 9)), v6(mapped(8, 8, 8, 8))},
       {"192.168.0.9"}},
      {"other IPv6 and malformed entries skipped",
       {v6({0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}),
        v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 1}),
        v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0xFF, 0xFF, 10, 0, 0, 1}), v6({10, 0, 0}), v6({10, 0, 0, 1, 0})},
       {}},
      {"a duplicate stays twice", {v4(10, 0, 0, 7), v4(10, 0, 0, 7)}, {"10.0.0.7", "10.0.0.7"}},
      {"nothing found", {}, {}},
  };
  for (const filterCase& c : cases) EXPECT_EQ(receiving::privateAddresses(c.found), c.kept) << c.name;
}

TEST(addressFilter, refreshRestartsAtTheFirstAddress) {
  receiving::receiver r;
  r.addresses = {"stale"};
  // The index lies beyond the one stale address, so refresh has to reset it along with the list.
  r.addressIndex = 3;
  receiving::refresh(r);
  EXPECT_EQ(r.addressIndex, 0u);
  // Compared with the machine's own interfaces, so the test also holds on a host without a private
  // address, provided the interfaces do not change between the two calls.
  EXPECT_EQ(r.addresses, receiving::privateAddresses(platform::interfaceAddresses()));
}

TEST(dottedDecimal, parsesOnlyStrictAddresses) {
  EXPECT_EQ(receiving::parseDottedDecimal("127.0.0.1"), (receiving::ipv4Bytes{127, 0, 0, 1}));
  EXPECT_EQ(receiving::parseDottedDecimal("255.255.255.0"), (receiving::ipv4Bytes{255, 255, 255, 0}));
  for (const char* bad :
       {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "01.2.3.4", "1..2.3", "1.2.3.4 ", "a.b.c.d", "1.2.3.-4", "1234.1.1.1"})
    EXPECT_FALSE(receiving::parseDottedDecimal(bad)) << bad;
  EXPECT_EQ(receiving::dottedDecimal({192, 168, 1, 20}), "192.168.1.20");
}

TEST(pairingPayload, isAddressBarAndPaddedBase64Key) {
  keyBytes key = platform::randomBytes(receiving::pairingKeySize);
  std::string payload = receiving::pairingPayload("192.168.1.20", key);
  // Twelve characters of address, one bar, and 44 of Base64: 32 key bytes fill eleven groups of
  // three, the last one partly, and each group becomes four characters.
  ASSERT_EQ(payload.size(), 12u + 1 + 44);
  EXPECT_EQ(payload.substr(0, 13), "192.168.1.20|");
  std::string encoded = payload.substr(13);
  // 32 is ten groups of three and two bytes over, so the text ends in exactly one padding sign.
  EXPECT_EQ(encoded.back(), '=');
  EXPECT_NE(encoded[encoded.size() - 2], '=');
  EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(platform::base64Decode(encoded), key);

  receiving::receiver r;
  r.addresses = {"10.0.0.7", "192.168.1.20"};
  r.addressIndex = 1;
  installKey(r, key);
  EXPECT_EQ(receiving::pairingPayload(r), payload);
  r.addresses.clear();
  r.addressIndex = 0;
  // Without an address the payload is empty; it does not become a bar followed by the key.
  EXPECT_EQ(receiving::pairingPayload(r), "");
}

}  // namespace
