// Known-answer tests for the cipher, the digest and the random source; the same file runs
// against the OpenSSL bodies on the host and the CNG bodies on Windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/aes_gcm.h"
#include "platform/random.h"
#include "platform/sha256.h"

using platform::randomBytes;

namespace {

// Takes two digits at a time, so "cafe" gives 0xCA and 0xFE. A last digit without a partner is
// ignored. Writing the condition as i + 1 < size avoids a subtraction that would wrap round for an
// empty text.
std::vector<std::uint8_t> hexBytes(std::string_view hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

// The first vector is taken by value, so appending to it leaves the caller's data alone. The tests
// use this to put a tag behind its ciphertext, the layout that seal returns and open expects.
std::vector<std::uint8_t> joined(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One known answer, written as hexadecimal text that hexBytes turns into bytes; an empty string
// means that the part has no bytes.
struct gcmVector {
  const char* name;
  const char* key;
  const char* nonce;
  const char* plaintext;
  const char* associated;
  const char* ciphertext;
  const char* tag;
};

// The AES-256 cases of the GCM submission's test set (cases 13 to 16), as adopted for SP 800-38D.
const gcmVector gcmVectors[] = {
    {"empty", "0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000", "", "",
     "", "530f8afbc74536b9a963b4f1c4cb738b"},
    {"one block", "0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000",
     "00000000000000000000000000000000", "", "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
    {"four blocks", "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657b"
     "a637b391aafd255",
     "",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0ab"
     "cc9f662898015ad",
     "b094dac5d93471bdec1a502270e3cc6c"},
    {"partial block with associated data", "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308",
     "cafebabefacedbaddecaf888",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657b"
     "a637b39",
     "feedfacedeadbeeffeedfacedeadbeefabaddad2",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0ab"
     "cc9f662",
     "76fc6ece0f4e1768cddf8853bb2d551b"},
};

TEST(platformAesGcm, sealsAndOpensKnownVectors) {
  for (const auto& v : gcmVectors) {
    SCOPED_TRACE(v.name);
    const auto cipher = platform::aesGcm::create(hexBytes(v.key));
    // The result of create can be empty, so the test has to stop here before using it.
    ASSERT_TRUE(cipher);
    const auto expected = joined(hexBytes(v.ciphertext), hexBytes(v.tag));
    EXPECT_EQ(cipher->seal(hexBytes(v.nonce), hexBytes(v.plaintext), hexBytes(v.associated)), expected);
    if (expected.size() == platform::aesGcm::tagSize) continue;  // nothing to open (below)
    const auto opened = cipher->open(hexBytes(v.nonce), expected, hexBytes(v.associated));
    ASSERT_TRUE(opened);
    EXPECT_EQ(*opened, hexBytes(v.plaintext));
  }
}

// An empty ciphertext is never opened, even under its true tag: CNG is not relied on to check
// the tag when there is nothing to decrypt.
TEST(platformAesGcm, refusesAnInputWithoutCiphertextWhateverItsTag) {
  const auto& v = gcmVectors[0];
  const auto cipher = platform::aesGcm::create(hexBytes(v.key));
  ASSERT_TRUE(cipher);
  const auto nonce = hexBytes(v.nonce);
  const auto tag = hexBytes(v.tag);
  // Tries the correct tag and one of zeros; the refusal must depend on the absent ciphertext and
  // not on the tag's value.
  for (const auto& sealed : {tag, std::vector<std::uint8_t>(platform::aesGcm::tagSize, 0)}) {
    EXPECT_FALSE(cipher->open(nonce, sealed, {}));
    // Opening in place needs a buffer it may write to, so it gets a copy.
    auto bytes = sealed;
    EXPECT_FALSE(cipher->openInPlace(nonce, bytes, {}));
  }
}

TEST(platformAesGcm, refusesAlteredOrShortInput) {
  // This vector has associated data and an incomplete last block, so each of the four inputs can
  // be altered separately.
  const auto& v = gcmVectors[3];
  const auto cipher = platform::aesGcm::create(hexBytes(v.key));
  ASSERT_TRUE(cipher);
  const auto nonce = hexBytes(v.nonce);
  const auto associated = hexBytes(v.associated);
  const auto sealed = joined(hexBytes(v.ciphertext), hexBytes(v.tag));

  // 60 bytes of ciphertext and 16 of tag. The fixed index 75 below, the last byte of the tag,
  // depends on this size.
  ASSERT_EQ(sealed.size(), 76u);
  auto badTag = sealed;
  badTag[75] ^= 0x01;
  auto badText = sealed;
  badText[0] ^= 0x80;
  auto badAssociated = associated;
  badAssociated[0] ^= 0x01;
  auto badNonce = nonce;
  badNonce[11] ^= 0x01;
  EXPECT_FALSE(cipher->open(nonce, badTag, associated));
  EXPECT_FALSE(cipher->open(nonce, badText, associated));
  EXPECT_FALSE(cipher->open(nonce, sealed, badAssociated));
  EXPECT_FALSE(cipher->open(badNonce, sealed, associated));
  // Fifteen bytes cannot hold even the 16-byte tag, so there is no ciphertext length to work out.
  EXPECT_FALSE(cipher->open(nonce, std::vector<std::uint8_t>(sealed.begin(), sealed.begin() + 15), associated));
  EXPECT_FALSE(cipher->open(nonce, {}, associated));
  EXPECT_FALSE(cipher->open(hexBytes("00"), sealed, associated));
  // An empty result is how seal reports failure. It cannot be mistaken for success, because a
  // sealed message has at least its tag.
  EXPECT_TRUE(cipher->seal(hexBytes("00"), sealed, associated).empty());
}

// Accepts exactly two outcomes: the buffer is the same as before, or its whole ciphertext part is
// zero. A buffer wiped halfway fails. The tag behind the ciphertext is not looked at when wiped,
// since it holds no plaintext. ciphertextSize must not exceed the size of after.
bool unchangedOrWiped(const std::vector<std::uint8_t>& after, const std::vector<std::uint8_t>& before,
                      std::size_t ciphertextSize) {
  if (after == before) return true;
  return std::all_of(after.begin(), after.begin() + ciphertextSize, [](std::uint8_t b) { return b == 0; });
}

TEST(platformAesGcm, opensKnownVectorsInPlace) {
  for (const auto& v : gcmVectors) {
    SCOPED_TRACE(v.name);
    const auto cipher = platform::aesGcm::create(hexBytes(v.key));
    ASSERT_TRUE(cipher);
    auto bytes = joined(hexBytes(v.ciphertext), hexBytes(v.tag));
    if (bytes.size() == platform::aesGcm::tagSize) continue;
    const auto length = cipher->openInPlace(hexBytes(v.nonce), bytes, hexBytes(v.associated));
    ASSERT_TRUE(length);
    // The returned length says how much of the buffer is plaintext; what follows it is left out of
    // the comparison.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + *length), hexBytes(v.plaintext));
  }
}

// A refused input never leaves plaintext behind: it stays as it came (checked before
// decrypting) or is wiped (checked while decrypting), at every length around the pieces a check
// may work in.
TEST(platformAesGcm, inPlaceOpeningLeavesNoPlaintextOfARefusedInput) {
  const auto cipher = platform::aesGcm::create(randomBytes(32));
  ASSERT_TRUE(cipher);
  const auto nonce = randomBytes(12);
  const auto associated = randomBytes(33);
  // The sizes lie on and next to the 16-byte cipher block and a 4096-byte piece, then go on to
  // several pieces with an uneven rest.
  for (std::size_t size : {1u, 15u, 16u, 17u, 4095u, 4096u, 4097u, 8192u, 10'000u, 70'001u}) {
    SCOPED_TRACE(size);
    const auto plaintext = randomBytes(size);
    const auto sealed = cipher->seal(nonce, plaintext, associated);
    ASSERT_EQ(sealed.size(), size + 16);
    auto bytes = sealed;
    ASSERT_EQ(cipher->openInPlace(nonce, bytes, associated), size);
    EXPECT_TRUE(std::equal(plaintext.begin(), plaintext.end(), bytes.begin()));
    // The first byte, the middle, the last byte of ciphertext and the last byte of the tag. For
    // size 1 the sealed input has 17 bytes, so these are 0, 8, 0 and 16, and the middle already
    // falls in the tag. A size of at least 1 also keeps the subtraction of 17 from wrapping.
    for (std::size_t at : {std::size_t{0}, sealed.size() / 2, sealed.size() - 17, sealed.size() - 1}) {
      if (at >= sealed.size()) continue;
      auto tampered = sealed;
      tampered[at] ^= 0x04;
      // Copied after the bit is flipped, because an untouched buffer has to be compared with the
      // altered input and not with the original.
      const auto before = tampered;
      EXPECT_FALSE(cipher->openInPlace(nonce, tampered, associated)) << at;
      EXPECT_TRUE(unchangedOrWiped(tampered, before, size)) << "unauthenticated plaintext left, at " << at;
    }
    auto otherAssociated = associated;
    // The last of 33 bytes, the one that lies beyond two full 16-byte blocks.
    otherAssociated[32] ^= 0x01;
    // The successful opening above left plaintext in this buffer, so it has to be filled with the
    // sealed input again.
    bytes = sealed;
    EXPECT_FALSE(cipher->openInPlace(nonce, bytes, otherAssociated));
    EXPECT_TRUE(unchangedOrWiped(bytes, sealed, size));
  }
  std::vector<std::uint8_t> shortInput(15);
  EXPECT_FALSE(cipher->openInPlace(nonce, shortInput, associated));
  // Properly sealed under the right nonce, so the one-byte nonce is the only reason to refuse it.
  std::vector<std::uint8_t> sealed = cipher->seal(nonce, randomBytes(8), associated);
  EXPECT_FALSE(cipher->openInPlace(hexBytes("00"), sealed, associated));
}

// Only 32-byte keys are accepted. Sixteen bytes would be a proper AES-128 key and are refused all
// the same.
TEST(platformAesGcm, createRefusesKeysOfOtherSizes) {
  EXPECT_FALSE(platform::aesGcm::create(std::vector<std::uint8_t>(16)));
  EXPECT_FALSE(platform::aesGcm::create(std::vector<std::uint8_t>(31)));
  EXPECT_FALSE(platform::aesGcm::create(std::vector<std::uint8_t>(33)));
  EXPECT_FALSE(platform::aesGcm::create({}));
}

std::string digestOf(std::string_view text) {
  platform::sha256 h;
  h.update(text.data(), text.size());
  return platform::sha256::hex(h.finish());
}

TEST(platformSha256, matchesKnownDigests) {
  EXPECT_EQ(digestOf(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(digestOf("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // At 56 bytes, the 0x80 marker and the eight-byte length no longer fit in the same 64-byte block
  // (56 + 9 = 65), so the padding needs a second one.
  EXPECT_EQ(digestOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(platformSha256, streamsInOddChunksToTheMillionA) {
  const std::string million(1'000'000, 'a');
  // The chunks fall below, on and above the 64-byte block, so data is carried over between updates
  // in different ways. The digest must not depend on the split.
  for (std::size_t chunk : {1u, 7u, 63u, 64u, 65u, 4099u, 1'000'000u}) {
    SCOPED_TRACE(chunk);
    platform::sha256 h;
    for (std::size_t at = 0; at < million.size(); at += chunk)
      h.update(million.data() + at, std::min(chunk, million.size() - at));
    EXPECT_EQ(platform::sha256::hex(h.finish()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  }
}

TEST(platformRandom, fillsAndDiffers) {
  const auto a = randomBytes(32);
  const auto b = randomBytes(32);
  ASSERT_EQ(a.size(), 32u);
  EXPECT_NE(a, b);  // equal by chance with probability 2^-256
  // Catches a source that returns the right size without filling it in.
  EXPECT_NE(a, std::vector<std::uint8_t>(32));
  EXPECT_TRUE(randomBytes(0).empty());
}

}  // namespace
