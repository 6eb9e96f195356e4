// The third-party libraries link and work on this target.
#include <gtest/gtest.h>
#include <qrcodegen.hpp>
#include <whisper.h>

TEST(Dependencies, WhisperContextParametersHaveLibraryDefaults) {
  whisper_context_params params = whisper_context_default_params();
  EXPECT_TRUE(params.use_gpu);
  // Neither call needs a model file, so this checks linking and defaults alone.
  whisper_full_params full = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
  EXPECT_EQ(full.strategy, WHISPER_SAMPLING_GREEDY);
}

TEST(Dependencies, QrCodeAtLevelMPicksSmallestVersion) {
  auto qr = qrcodegen::QrCode::encodeText("192.168.1.20|AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=",
                                          qrcodegen::QrCode::Ecc::MEDIUM);
  EXPECT_EQ(qr.getVersion(), 4);
  // A QR code of version v is 4v + 17 modules wide: 4 × 4 + 17 = 33.
  EXPECT_EQ(qr.getSize(), 33);
}
