#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include "allocation_meter.h"
#include "https_fixture.h"
#include "models/catalog.h"
#include "models/download.h"
#include "models/internet_settings.h"
#include "platform/sha256.h"

using models::downloadLimits;
using models::setInternetSettingsStandIn;

namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Stands in for the model manager: runs each step under its lock and keeps the percents.
class recordingSink : public models::downloadSink {
public:
  // The step runs inside the lock, so percents are stored in the order in which they were
  // computed. If the lock were taken after the step, two workers could store 42 before 41 and
  // neverFell would fail. A step must not call back into this sink, since the mutex is not
  // recursive.
  void progress(const std::function<int()>& step) override {
    std::lock_guard hold(lock);
    percents.push_back(step());
  }
  // Gives -1 when nothing was reported, which keeps that case apart from a reported 0 percent.
  int last() {
    std::lock_guard hold(lock);
    return percents.empty() ? -1 : percents.back();
  }
  int highest() {
    std::lock_guard hold(lock);
    return percents.empty() ? -1 : *std::max_element(percents.begin(), percents.end());
  }
  // Equal neighbours pass, and so does an empty list, so the tests also check the last or highest
  // percent.
  bool neverFell() {
    std::lock_guard hold(lock);
    return std::is_sorted(percents.begin(), percents.end());
  }
  void shareDone(const models::workerShare& share) override {
    std::lock_guard hold(lock);
    shares.push_back(share);
  }
  // Ranges and bytes per worker, the first range first.
  std::vector<std::pair<int, std::int64_t>> split() {
    std::lock_guard hold(lock);
    // Shares are stored in the order they arrive, which depends on timing; sorting by worker
    // number makes the result comparable. Shares are not added up: each one becomes one pair.
    std::sort(shares.begin(), shares.end(), [](auto& a, auto& b) { return a.worker < b.worker; });
    std::vector<std::pair<int, std::int64_t>> out;
    for (const auto& s : shares) out.emplace_back(s.ranges, s.bytes);
    return out;
  }

private:
  std::mutex lock;
  std::vector<int> percents;
  std::vector<models::workerShare> shares;
};

// A sink that makes the download run out of memory: `passing` allocations of the calling thread
// after the first range, or in a worker's first written piece.
class starvingSink : public recordingSink {
public:
  std::optional<std::size_t> passing;
  bool starveAWorker = false;
  std::optional<allocationFailure> failure;

  void shareDone(const models::workerShare& share) override {
    recordingSink::shareDone(share);
    if (share.worker == -1 && passing) failure.emplace(*passing);
  }
  void progress(const std::function<int()>& step) override {
    recordingSink::progress(step);
    if (starveAWorker && std::this_thread::get_id() != caller && !workerStarved.exchange(true)) throw std::bad_alloc();
  }

private:
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> workerStarved{false};
};

class DownloadTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (auto name : {"HTTPS_PROXY", "https_proxy", "NO_PROXY", "no_proxy"}) unsetenv(name);
    setInternetSettingsStandIn(std::nullopt);
    partial = output.path / "model.bin-1.part";
  }

  // The product's limits with quick retries and the test authority trusted.
  static downloadLimits quick(const fixture::authority& ca) {
    // The other limits keep their defaults, and the expectations below count on them: five
    // attempts and ranges of 4,000,000 bytes.
    downloadLimits l;
    l.firstRetryWait = 10ms;
    l.trustAnchors = ca.caFile.string();
    return l;
  }

  // The returned error is true on failure, so ASSERT_FALSE around a call means that the download
  // succeeded.
  platform::error get(const std::string& url, std::int64_t size, const downloadLimits& limits, bool direct = false) {
    return models::fetch(sink, models::context::background(), url, partial, size, direct, limits);
  }

  bool sameAs(const fs::path& original) { return fixture::readAll(partial) == fixture::readAll(original); }

  // Both ends are inclusive, as in HTTP: the first 4,000,000 bytes are bytes=0-3999999.
  static std::string rangeHeader(std::int64_t from, std::int64_t to) {
    return "bytes=" + std::to_string(from) + "-" + std::to_string(to);
  }

  static long count(const std::vector<std::string>& lines, const std::string& part) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }

  fixture::folder output{"output"};
  fs::path partial;
  recordingSink sink;
};
}  // namespace

TEST_F(DownloadTest, SmallFileComesInOneRequestWithoutRange) {
  fixture::nginx server;
  auto file = server.addFile("small.bin", 3'000'000);
  ASSERT_FALSE(get(server.url("/files/small.bin"), 3'000'000, quick(server.ca)));
  EXPECT_TRUE(sameAs(file));
  // The file is smaller than one 4,000,000-byte range, so a plain request is enough. The final "-"
  // stands for a request without a Range header.
  EXPECT_EQ(server.requests(1), std::vector<std::string>{"/files/small.bin 200 -"});
  EXPECT_EQ(sink.last(), 100);
  // The mask keeps just the nine read, write and execute bits, so this expects mode 0600: no
  // access for group or others.
  EXPECT_EQ(fs::status(partial).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(DownloadTest, LargeFileComesInParallelRangesAtTheProductLimits) {
  fixture::nginx server;
  const std::int64_t size = 61'000'001;
  auto file = server.addFile("large.bin", size);
  downloadLimits limits;
  limits.trustAnchors = server.ca.caFile.string();
  ASSERT_FALSE(get(server.url("/files/large.bin"), size, limits));
  EXPECT_TRUE(sameAs(file));
  auto requests = server.requests(16);
  EXPECT_EQ(requests.size(), 16u);
  EXPECT_EQ(count(requests, " 206 bytes="), 16);
  EXPECT_EQ(count(requests, "bytes=0-3999999"), 1);
  EXPECT_EQ(count(requests, "bytes=60000000-61000000"), 1);
  EXPECT_EQ(sink.last(), 100);
  EXPECT_TRUE(sink.neverFell());
  // The first range alone, then workers 0 to 2 with three ranges (the last one short) and
  // workers 3 to 5 with two.
  std::vector<std::pair<int, std::int64_t>> split{{1, 4'000'000}, {3, 12'000'000}, {3, 12'000'000}, {3, 9'000'001},
                                                  {2, 8'000'000}, {2, 8'000'000},  {2, 8'000'000}};
  EXPECT_EQ(sink.split(), split);
}

TEST_F(DownloadTest, RedirectsOnlyToHttpsAndAtMostSix) {
  fixture::nginx server;
  auto file = server.addFile("small.bin", 1000);
  struct {
    const char* path;
    const char* outcome;
  } cases[] = {
      {"/redirect/https/small.bin", ""},
      {"/chain6/small.bin", ""},
      {"/redirect/http/small.bin", "invalid model redirect"},
      {"/chain7/small.bin", "invalid model redirect"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(get(server.url(c.path), 1000, quick(server.ca)).text, c.outcome) << c.path;
    if (!*c.outcome) {
      EXPECT_TRUE(sameAs(file)) << c.path;
    }
  }
  // 2 and 7 requests for the successes, 5 × 1 and 5 × 7 for the failures
  auto requests = server.requests(2 + 7 + 5 + 35);
  EXPECT_EQ(count(requests, "/chain7/"), 5);  // every attempt fails the same way
  EXPECT_EQ(count(requests, "/chain1/"), 6);  // the seventh redirect is the one refused
  EXPECT_EQ(count(requests, "/files/small.bin"), 2);
}

TEST_F(DownloadTest, RedirectIsFollowedWithoutWaitingForItsStalledBody) {
  // Every request goes through a redirect that declares 1000 body bytes, sends 10 and stops.
  fixture::faultServer server("redirect-stall", 12'000'000);
  // Bounds the whole download, so a client that waited for the stalled redirect body would end in
  // an error here and not hang the test.
  auto install = models::context::background().withTimeout(30s);
  auto e =
      models::fetch(sink, install, server.url("/redirect/model.bin"), partial, 12'000'000, false, quick(server.ca));
  ASSERT_FALSE(e) << e.text;
  EXPECT_TRUE(sameAs(server.file));
  auto ranges = server.ranges();
  // 12,000,000 bytes make three ranges. Each one costs a redirect and a file request, which gives
  // the six lines expected below.
  EXPECT_EQ(count(ranges, "302 bytes="), 3);
  EXPECT_EQ(ranges.size(), 6u);
}

TEST_F(DownloadTest, WrongAnswersFromARealServerFailWithTheStatus) {
  fixture::nginx server;
  // Larger than one range, so the request carries a Range header and the answer has a
  // Content-Range total to compare.
  server.addFile("ten.bin", 10'000'000);
  EXPECT_EQ(get(server.url("/files/missing.bin"), 1000, quick(server.ca)).text, "unexpected model range (HTTP 404)");
  // A catalog size that differs from the served file makes every Content-Range total differ.
  EXPECT_EQ(get(server.url("/files/ten.bin"), 10'000'001, quick(server.ca)).text, "unexpected model range (HTTP 206)");
}

TEST_F(DownloadTest, UntrustedCertificateFails) {
  fixture::nginx server;
  server.addFile("small.bin", 1000);
  // Built by hand and not with quick(), which would add the test authority as a trust anchor and
  // make the certificate valid. One attempt avoids the default retry waits.
  downloadLimits limits;
  limits.attempts = 1;
  auto e = get(server.url("/files/small.bin"), 1000, limits);
  EXPECT_TRUE(e);
  // The failure must not be marked as a problem with the local path.
  EXPECT_FALSE(e.pathError);
  // The TLS handshake fails before any HTTP request is sent, so the server has nothing to log.
  EXPECT_EQ(server.requests(0).size(), 0u);
}

TEST_F(DownloadTest, ServerIgnoringRangeGivesTheWholeFileFromOneResponse) {
  fixture::faultServer server("ignore-range", 10'000'000);
  auto limits = quick(server.ca);
  limits.rangeBodyTimeout = 1ms;  // must not apply to the whole-file answer
  ASSERT_FALSE(get(server.url(), 10'000'000, limits));
  EXPECT_TRUE(sameAs(server.file));
  // By ranges this file would need three requests (4,000,000 + 4,000,000 + 2,000,000). The
  // whole-file answer to the first one makes the others unnecessary.
  EXPECT_EQ(server.ranges(), std::vector<std::string>{"bytes=0-3999999"});
  EXPECT_EQ(sink.last(), 100);
}

TEST_F(DownloadTest, DroppedWholeFileAnswerIsNeitherCountedNorFetchedTwice) {
  // The first request is answered 200 with the whole file and dropped after 6,000,000 bytes, of
  // which 22 whole pieces (5,767,168 bytes) are written: the first range is complete, and only
  // the workers get ranges.
  fixture::faultServer server("drop-whole", 12'000'000, 0, 6'000'000);
  ASSERT_FALSE(get(server.url(), 12'000'000, quick(server.ca)));
  EXPECT_TRUE(sameAs(server.file));
  EXPECT_EQ(sink.highest(), 100);
  EXPECT_EQ(sink.last(), 100);
  EXPECT_TRUE(sink.neverFell());
  auto ranges = server.ranges();
  EXPECT_EQ(count(ranges, "bytes=0-3999999"), 1) << "the first range, written whole, was asked for again";
  // The dropped answer already wrote 5,767,168 − 4,000,000 = 1,767,168 bytes of the second range,
  // so its worker starts behind them and the full range is never requested.
  EXPECT_EQ(count(ranges, "bytes=5767168-7999999"), 1);
  EXPECT_EQ(count(ranges, "bytes=4000000-7999999"), 0);
}

TEST_F(DownloadTest, SmallFileAnsweredWith206MustCarryTheWholeRange) {
  {
    fixture::faultServer server("whole-as-206", 3'000'000);
    ASSERT_FALSE(get(server.url(), 3'000'000, quick(server.ca)));
    EXPECT_TRUE(sameAs(server.file));
    // The client sent no Range header and still got a 206, which is accepted because the answer
    // covers the whole file.
    EXPECT_EQ(server.ranges(), std::vector<std::string>{"-"});
  }
  // The same mode, with a last argument one above the file size, must be refused.
  fixture::faultServer server("whole-as-206", 3'000'000, 0, 0, 3'000'001);
  EXPECT_EQ(get(server.url(), 3'000'000, quick(server.ca)).text, "unexpected model range (HTTP 206)");
}

TEST_F(DownloadTest, WrongRangeAnswersFailAfterFiveAttempts) {
  struct {
    const char* mode;
    const char* outcome;
    const char* failingRange;
  } cases[] = {
      {"later-200", "unexpected model range (HTTP 200)", "bytes=4000000-7999999"},
      {"wrong-total", "unexpected model range (HTTP 206)", "bytes=0-3999999"},
      {"wrong-start", "unexpected model range (HTTP 206)", "bytes=0-3999999"},
      {"bad-length", "unexpected model length", "bytes=0-3999999"},
  };
  for (const auto& c : cases) {
    fixture::faultServer server(c.mode, 8'000'000);  // two ranges: one worker after the first
    EXPECT_EQ(get(server.url(), 8'000'000, quick(server.ca)).text, c.outcome) << c.mode;
    EXPECT_EQ(count(server.ranges(), c.failingRange), 5) << c.mode;
  }
}

TEST_F(DownloadTest, DroppedConnectionResumesWhereTheRangeStopped) {
  // The range that starts at 4,000,000 loses its connection after 1,000,000 bytes.
  fixture::faultServer server("drop", 12'000'000, 4'000'000, 1'000'000);
  auto limits = quick(server.ca);
  limits.pieceSize = 250'000;  // so that the dropped connection ends on a piece boundary
  ASSERT_FALSE(get(server.url(), 12'000'000, limits));
  EXPECT_TRUE(sameAs(server.file));
  auto ranges = server.ranges();
  EXPECT_EQ(count(ranges, "bytes=4000000-7999999"), 1);
  // Four pieces of 250,000 bytes are kept, so the retry starts at 4,000,000 + 1,000,000. With the
  // default 262,144-byte pieces just three would be whole, and it would start at 4,786,432.
  EXPECT_EQ(count(ranges, "bytes=5000000-7999999"), 1);
  EXPECT_EQ(sink.highest(), 100);  // the first 1,000,000 bytes were not counted twice
  EXPECT_EQ(sink.last(), 100);
  EXPECT_TRUE(sink.neverFell());
}

TEST_F(DownloadTest, EveryRangeDroppedAtOnceRecoversWithoutFetchingAByteTwiceNeedlessly) {
  // Seven ranges, so the six workers all drop together; each first answer is cut after
  // 1,100,000 bytes, of which four whole pieces (1,048,576 bytes) are written.
  const std::int64_t size = 28'000'000, kept = 4 * 262'144;
  fixture::faultServer server("drop-all", size, 0, 1'100'000);
  ASSERT_FALSE(get(server.url(), size, quick(server.ca)));
  // The digest is computed from the server's copy, so the catalog's own verify step checks the
  // size and content of the partial file.
  platform::sha256 hash;
  auto original = fixture::readAll(server.file);
  hash.update(original.data(), original.size());
  EXPECT_FALSE(
      models::modelSource({"test", "model.bin", "", platform::sha256::hex(hash.finish()), size}).verify(partial));
  auto ranges = server.ranges();
  // Seven ranges, each asked for once in full and once for its rest.
  EXPECT_EQ(ranges.size(), 14u);
  for (std::int64_t start = 0; start < size; start += 4'000'000)
    EXPECT_EQ(count(ranges, rangeHeader(start + kept, start + 3'999'999)), 1) << start;
  // Only the cut-off rest of each dropped answer's last piece is sent twice.
  EXPECT_TRUE(fixture::eventually([&] { return server.bytesSent() >= size; }));
  // Each drop loses 1,100,000 − 1,048,576 = 51,424 bytes of an unfinished piece. Seven drops add
  // 359,968, so the server sends 28,359,968 bytes in all.
  EXPECT_EQ(server.bytesSent(), size + 7 * (1'100'000 - kept));
  EXPECT_EQ(sink.highest(), 100);
  EXPECT_TRUE(sink.neverFell());
}

TEST_F(DownloadTest, ARangeThatFailsForGoodCancelsAStalledOne) {
  // The range at 4,000,000 stalls after 1,000,000 bytes; the one at 8,000,000 is refused.
  fixture::faultServer server("fail-stall", 12'000'000, 4'000'000, 1'000'000);
  auto limits = quick(server.ca);
  limits.firstRetryWait = 200ms;  // so the stall has begun before the refused range gives up
  auto began = std::chrono::steady_clock::now();
  // The refused range must decide the error text. The stalled range ends by cancellation, and its
  // own error must not replace the cause.
  EXPECT_EQ(get(server.url(), 12'000'000, limits).text, "unexpected model range (HTTP 503)");
  // Left alone, the stall would hold the download for its 90-second body limit.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 30s);
  auto ranges = server.ranges();
  // Asked for once: a range that is cancelled is not retried.
  EXPECT_EQ(count(ranges, "bytes=4000000-7999999"), 1);
  EXPECT_EQ(count(ranges, "bytes=8000000-11999999"), 5);
}

TEST_F(DownloadTest, StalledRangeIsCutOffAfterItsBodyTimeoutAndResumed) {
  fixture::faultServer server("stall", 12'000'000, 8'000'000, 1'000'000);
  auto limits = quick(server.ca);
  limits.pieceSize = 250'000;
  limits.rangeBodyTimeout = 5s;  // long enough for a healthy range on a loaded machine
  ASSERT_FALSE(get(server.url(), 12'000'000, limits));
  EXPECT_TRUE(sameAs(server.file));
  // The bytes received before the timeout are kept, so the retry starts at 8,000,000 + 1,000,000.
  EXPECT_EQ(count(server.ranges(), "bytes=9000000-11999999"), 1);
  EXPECT_EQ(sink.highest(), 100);
}

TEST_F(DownloadTest, MissingResponseHeadersTimeOutAndAreRetried) {
  fixture::faultServer server("header-stall", 3'000'000);
  auto limits = quick(server.ca);
  limits.headerTimeout = 3s;
  ASSERT_FALSE(get(server.url(), 3'000'000, limits));
  EXPECT_TRUE(sameAs(server.file));
  // One request that never got its headers and one that was answered.
  EXPECT_EQ(server.ranges().size(), 2u);
}

TEST_F(DownloadTest, CancellingTheInstallAbortsEveryRequest) {
  fixture::faultServer server("stall", 12'000'000, 4'000'000, 1'000'000);
  auto install = models::context::background().withCancel();
  auto limits = quick(server.ca);
  platform::error result;
  // The download runs on its own thread so that this one can cancel it. The result is read after
  // join, so it needs no lock.
  std::thread download(
      [&] { result = models::fetch(sink, install, server.url(), partial, 12'000'000, false, limits); });
  auto until = std::chrono::steady_clock::now() + 30s;
  // Waits until the range that stalls has been requested, so that the cancel hits a running
  // transfer. The time limit keeps the test from looping forever if that request never comes.
  while (count(server.ranges(), "bytes=4000000-7999999") == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(20ms);
  auto cancelledAt = std::chrono::steady_clock::now();
  // Must come before join, which would otherwise wait for the stalled transfer to run out its
  // limits.
  install.cancel();
  download.join();
  EXPECT_EQ(result.text, "context canceled");
  EXPECT_LT(std::chrono::steady_clock::now() - cancelledAt, 10s);  // far below the 90 s body limit
}

// No memory while the workers start, wait or run fails the download (an error, or bad_alloc for
// the install to report) and never ends the process.
TEST_F(DownloadTest, RunningOutOfMemoryAroundTheWorkersFailsTheDownloadOnly) {
  fixture::nginx server;
  const std::int64_t size = 40'000;
  auto file = server.addFile("ranged.bin", size);
  const std::string url = server.url("/files/ranged.bin");
  auto limits = quick(server.ca);
  limits.rangeSize = 4'000;
  limits.pieceSize = 1'000;
  limits.workers = 3;
  limits.attempts = 1;
  {
    starvingSink starving;
    starving.starveAWorker = true;
    EXPECT_EQ(models::fetch(starving, models::context::background(), url, partial, size, false, limits).text,
              "no memory for the model download");
  }
  bool struck = true;
  for (std::size_t passing = 0; struck; ++passing) {  // each allocation of the calling thread in turn
    SCOPED_TRACE(passing);
    ASSERT_LT(passing, 200u);
    starvingSink starving;
    starving.passing = passing;
    platform::error e;
    bool threw = false;
    try {
      e = models::fetch(starving, models::context::background(), url, partial, size, false, limits);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    struck = starving.failure && starving.failure->struck();
    starving.failure.reset();  // disarmed before this thread allocates again
    if (struck) {
      EXPECT_TRUE(threw || e);
    } else {
      EXPECT_FALSE(threw || e) << e.text;
      EXPECT_TRUE(sameAs(file));
    }
  }
}

TEST_F(DownloadTest, HttpsProxyVariableGoesThroughTinyproxy) {
  fixture::nginx server;
  auto file = server.addFile("small.bin", 2'000'000);
  fixture::tinyproxy proxy(server.port);
  setenv("HTTPS_PROXY", ("127.0.0.1:" + std::to_string(proxy.port)).c_str(), 1);
  ASSERT_FALSE(get(server.url("/files/small.bin"), 2'000'000, quick(server.ca)));
  EXPECT_TRUE(sameAs(file));
  EXPECT_TRUE(fixture::eventually([&] {
    return proxy.log().find("CONNECT 127.0.0.1:" + std::to_string(server.port)) != std::string::npos;
  })) << proxy.log();
}

TEST_F(DownloadTest, WindowsSocksProxyGoesThroughDante) {
  fixture::nginx server;
  auto file = server.addFile("small.bin", 2'000'000);
  fixture::dante proxy;
  setInternetSettingsStandIn(
      models::internetSettings{true, "http=127.0.0.1:9;https=socks5://127.0.0.1:" + std::to_string(proxy.port), ""});
  ASSERT_FALSE(get(server.url("/files/small.bin"), 2'000'000, quick(server.ca)));
  EXPECT_TRUE(sameAs(file));
  EXPECT_TRUE(fixture::eventually([&] {
    return proxy.log().find(" 127.0.0.1." + std::to_string(server.port)) != std::string::npos;
  })) << proxy.log();
}

TEST_F(DownloadTest, ProxyIsChosenAgainForEveryRedirectHop) {
  fixture::nginx server;
  auto file = server.addFile("small.bin", 1000);
  fixture::tinyproxy proxy(server.port);
  setInternetSettingsStandIn(models::internetSettings{true, "127.0.0.1:" + std::to_string(proxy.port), "127.0.0.1"});
  // localhost goes through the proxy; the redirect to 127.0.0.1 is in the bypass list.
  ASSERT_FALSE(
      get("https://localhost:" + std::to_string(server.port) + "/redirect/https/small.bin", 1000, quick(server.ca)));
  EXPECT_TRUE(sameAs(file));
  EXPECT_NE(proxy.log().find("CONNECT localhost:"), std::string::npos) << proxy.log();
  EXPECT_EQ(proxy.log().find("CONNECT 127.0.0.1:"), std::string::npos) << proxy.log();
}

TEST_F(DownloadTest, NoProxyBypassesTheWindowsProxyAndDirectIgnoresEveryProxy) {
  fixture::nginx server;
  auto file = server.addFile("small.bin", 1000);
  // Nothing is expected to listen on this port, so a download succeeds just when it goes around
  // the proxy.
  const std::string dead = "127.0.0.1:" + std::to_string(fixture::freePort());
  auto limits = quick(server.ca);
  limits.attempts = 1;
  setInternetSettingsStandIn(models::internetSettings{true, dead, ""});
  EXPECT_TRUE(get(server.url("/files/small.bin"), 1000, limits));  // the dead proxy is used
  setenv("NO_PROXY", "127.0.0.1", 1);
  EXPECT_FALSE(get(server.url("/files/small.bin"), 1000, limits));
  // Left in place, this would also bypass the proxy from HTTPS_PROXY, and the next download would
  // succeed.
  unsetenv("NO_PROXY");
  setenv("HTTPS_PROXY", ("http://" + dead).c_str(), 1);
  EXPECT_TRUE(get(server.url("/files/small.bin"), 1000, limits));
  // The last argument asks for a direct connection, which overrides both the variable and the
  // Windows setting; both still name the dead proxy.
  EXPECT_FALSE(get(server.url("/files/small.bin"), 1000, limits, true));
  EXPECT_TRUE(sameAs(file));
}
