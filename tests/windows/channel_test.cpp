// The channel and the pairing file over the Windows bodies (Winsock, CNG, DPAPI) under Wine.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "platform/files.h"
#include "protocol/json.h"
#include "platform/protect.h"
#include "platform/random.h"
#include "receiver/listener.h"
#include "receiver/pairing.h"
#include "tools/phone/exchange.h"

using protocol::message;

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

std::string hexName() {
  std::string name;
  for (std::uint8_t b : platform::randomBytes(8))
    name += "0123456789abcdef"[b >> 4], name += "0123456789abcdef"[b & 15];
  return name;
}

TEST(windowsChannel, servesAnInProcessPhoneOnLoopback) {
  auto listener = platform::listenTcp({{127, 0, 0, 1}, 0});
  ASSERT_TRUE(listener);
  const protocol::keyBytes key = platform::randomBytes(32);
  std::thread server([&] {
    receiving::serve(
        *listener, [&] { return key; },
        [](const protocol::keyBytes&, const message& request) {
          return message{{"op", protocol::field(request, "op")}, {"platform", "windows"}};
        });
  });
  const platform::ipv4Address at{{127, 0, 0, 1}, listener->port()};

  phoneResult ok = phoneRequest(at, key, R"({"op":"status"})", 20s);
  EXPECT_EQ(ok.outcome, phoneOutcome::replied);
  message reply;
  EXPECT_TRUE(protocol::decodeMessage(ok.reply, reply));
  EXPECT_EQ(reply, (message{{"op", "status"}, {"platform", "windows"}}));

  EXPECT_EQ(phoneRequest(at, platform::randomBytes(32), R"({"op":"status"})", 20s).outcome,
            phoneOutcome::closedWithoutReply);
  EXPECT_EQ(phoneRequest(at, key, R"({"op":5})", 20s).outcome, phoneOutcome::closedWithoutReply);

  listener->close();
  server.join();
}

TEST(windowsPairing, keyIsStoredAsADataProtectionBlobAndLoadsBack) {
  const fs::path folder = fs::temp_directory_path() / ("tallowick-pairing-" + hexName());
  receiving::createDataFolder(folder);
  receiving::receiver r;
  r.pairingPath = folder / "pairing";
  const protocol::keyBytes unloaded(32, 0);  // what each load must replace
  r.gate.enter().installKey(receiving::pairingKeyOf(unloaded).value());

  ASSERT_TRUE(receiving::loadPairing(r));  // no file yet: a new key is made and saved
  const protocol::keyBytes made = r.keySource();
  ASSERT_EQ(made.size(), 32u);
  std::string blob;
  ASSERT_FALSE(platform::readFile(r.pairingPath, blob));
  EXPECT_GT(blob.size(), made.size());
  EXPECT_EQ(blob.find(std::string(made.begin(), made.end())), std::string::npos);

  r.gate.enter().installKey(receiving::pairingKeyOf(unloaded).value());
  ASSERT_TRUE(receiving::loadPairing(r));
  EXPECT_EQ(r.keySource(), made);

  std::string shortBlob;
  ASSERT_FALSE(platform::protect(std::string(16, 's'), platform::protectDirection::protect, shortBlob));
  ASSERT_FALSE(platform::writeFile(r.pairingPath, shortBlob));
  ASSERT_TRUE(receiving::loadPairing(r));
  EXPECT_EQ(r.keySource().size(), 32u);
  EXPECT_NE(r.keySource(), made);
  EXPECT_NE(r.keySource(), unloaded);

  std::error_code ec;
  fs::remove_all(folder, ec);
}

}  // namespace
