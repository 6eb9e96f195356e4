/*
 * Runs `modelManager` through start, download, import, cancel, transcription, removal and close,
 * each time in a scratch folder. The fetch and the engine check are callables given to its
 * constructor, so a test can serve the model, stall, refuse, hold or throw at a chosen step.
 * Installs run on a thread of the manager's own, so tests poll `status()` through `waitUntil` and
 * compare the end state, the failure reason, the files left in the folder and sometimes the logged
 * notices. The flags the fakes capture by reference are declared before the manager, so that they
 * outlive its thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "allocation_meter.h"
#include "engine_fixture.h"
#include "https_fixture.h"
#include "models/manager.h"
#include "platform/base64.h"
#include "transcription_reply.h"

using models::context;
using models::modelManager;
using models::modelStatus;

// The state as its place in the enum's declaration.
void PrintTo(const modelStatus& s, std::ostream* out) {
  *out << "modelState(" << static_cast<int>(s.state) << ") " << s.percent;
}

namespace {
using namespace std::chrono_literals;

// Every state the manager announces, in order.
struct changeLog {
  // Guards `seen`, so that a notice can be added on one thread while the test reads the log on
  // another.
  std::mutex mu;
  std::vector<modelStatus> seen;
  void add(modelStatus s) {
    std::lock_guard lock(mu);
    seen.push_back(std::move(s));
  }
  // Returns a copy made under the lock, so the caller can compare it while further notices arrive.
  std::vector<modelStatus> all() {
    std::lock_guard lock(mu);
    return seen;
  }
};

// Polls every 5 ms on the steady clock, which changes to the wall clock do not disturb. The
// condition is tested before the deadline, so it runs at least once even with a limit of zero.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 60s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Looks at the folder itself, not at its subfolders. The iterator throws when the folder does not
// exist, so callers pass the scratch folder even where the manager was given a missing one.
bool hasPartialFiles(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".part") return true;
  return false;
}

// A download that writes the fixture model piece by piece, reporting progress like `fetch`.
modelManager::fetchOperation servingFetch(const std::string& bytes) {
  // `bytes` is held by reference, so the string must outlive the fetch; a temporary would dangle
  // by the time the install thread reads it.
  return [&bytes](models::downloadSink& sink, const context&, const std::string&, const std::filesystem::path& partial,
                  std::int64_t, bool) {
    // The whole file is in place before the first report, so the percentages are a script and do
    // not measure the write.
    writeWhole(partial, bytes);
    // Reports 25, 50, 75 and 100. `piece` is captured by value, so a report evaluated later still
    // gives its own number.
    for (int piece = 1; piece <= 4; ++piece) sink.progress([piece] { return piece * 25; });
    return platform::error::ok();
  };
}

// A download that reports a little progress, then waits until the install is cancelled.
modelManager::fetchOperation stalledFetch(std::atomic<bool>& returned) {
  return [&returned](models::downloadSink& sink, const context& ctx, const std::string&, const std::filesystem::path&,
                     std::int64_t, bool) {
    // No other fake reports 3, so a test that sees this percentage knows the fetch is running and
    // about to wait.
    sink.progress([] { return 3; });
    ctx.waitFor(60s);
    // Set only after the wait has ended, so a test that finds it true knows the fetch got past its
    // wait and was not abandoned in it.
    returned = true;
    return platform::error::of("download cancelled");
  };
}

// An engine run that blocks until `release` is set or its context ends.
models::inference heldRun(std::atomic<bool>& release) {
  return [&release](const context& ctx, const std::filesystem::path&, const std::string&, const std::string&,
                    const std::string&) {
    while (!release && !ctx.done()) std::this_thread::sleep_for(2ms);
    // The context is asked again after the loop: a run ended by its context reports "killed", even
    // if `release` was set as well, while a released run succeeds. Both carry the text "held".
    return models::inferenceResult{"held", ctx.done() ? platform::error::of("killed") : platform::error::ok()};
  };
}

// A download the server refuses at once.
platform::error refusedFetch(models::downloadSink&, const context&, const std::string&, const std::filesystem::path&,
                             std::int64_t, bool) {
  // A plain error without a path, which the tests expect to see as the reason "network".
  return platform::error::of("refused");
}

// Closes `m` within a bound. A close that never returns gives the manager up rather than destroy
// it under the waiting thread.
template <class manager>
bool closeReturns(std::unique_ptr<manager>& m) {
  // Shared with the detached thread, which may still be running after this function has given up;
  // a local flag would then be written after its lifetime.
  auto closed = std::make_shared<std::atomic<bool>>(false);
  std::thread([raw = m.get(), closed] {
    raw->close();
    *closed = true;
  }).detach();
  // On success `m` still owns the closed manager, and the caller destroys it in the usual way.
  if (waitUntil([&] { return closed->load(); }, 10s)) return true;
  m.release();
  return false;
}

// A manager whose install thread cannot start once `threadsLeft` is false, as when the process
// has run out of threads.
class threadLimitedManager : public modelManager {
public:
  using modelManager::modelManager;
  // Starts true because the re-check begun by `init` needs a thread too; a test clears it once the
  // manager is ready.
  std::atomic<bool> threadsLeft{true};

protected:
  std::thread startThread(std::function<void()> body) override {
    // The same exception and code that the `std::thread` constructor uses when the system cannot
    // give it a thread.
    if (!threadsLeft) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return modelManager::startThread(std::move(body));
  }
};

// The folder and the log belong to the fixture, so they are new for each test and outlive the
// managers declared in a test body, whose callbacks write to the log.
struct managerTest : ::testing::Test {
  const engineFixture& fixture = engineFixture::get();
  scratchFolder dir;
  changeLog log;

  void start(modelManager& m, const std::filesystem::path& folder) {
    // The notice itself carries no state. The callback asks the manager for `notifiedStatus()`,
    // and the log keeps what that returned at each notice.
    m.init(folder, [this, &m] { log.add(m.notifiedStatus()); });
  }
  // Writes the model file alone, without the `whisper-model.txt` record, so a start has to
  // recognise the model by its file.
  void installModelFile(const models::modelSource& entry) { writeWhole(dir / entry.fileName, fixture.model); }
};
}  // namespace

// No install is requested here: `init` alone has to find the file, verify it, run the engine on it
// and reach ready.
TEST_F(managerTest, StartWithAnInstalledModelRechecksItWithTheRealEngine) {
  ASSERT_FALSE(fixture.model.empty());
  installModelFile(fixture.entries[0]);
  modelManager m(fixture.entries, fixture.launcher());
  start(m, dir.path);
  ASSERT_TRUE(waitUntil([&] { return m.status().state == models::modelState::ready; }))
      << models::failureName(m.failureReason());
  auto seen = log.all();
  // The re-check counts as checking from 0 to 100, and ready keeps the 100. No downloading state
  // may appear, since nothing is fetched.
  std::vector<modelStatus> expected{
      {models::modelState::checking, 0}, {models::modelState::checking, 100}, {models::modelState::ready, 100}};
  EXPECT_EQ(seen, expected);
  // The test supplied only the model file, so finding the record and the licence shows that the
  // manager writes both for a model it did not install itself.
  EXPECT_EQ(readWhole(dir / "whisper-model.txt"), "ggml-tiny.bin");
  EXPECT_EQ(readWhole(dir / "Whisper-LICENSE.txt"), std::string(models::engineLicence()));
  EXPECT_EQ(m.currentModel(), fixture.entries[0]);
}

TEST_F(managerTest, StartSweepsEngineFoldersAndPartialFilesOfCatalogEntriesOnly) {
  installModelFile(fixture.entries[0]);
  // The folder is not empty, so the sweep has to remove it with its contents.
  std::filesystem::create_directories(dir / "engine-123" / "inner");
  writeWhole(dir / "engine-123" / "whisper.exe", "engine");
  // The swept form is a catalog file name, a dash, digits and `.part`. The next file has the same
  // form for the second entry.
  writeWhole(dir / "ggml-tiny.bin-8812.part", "partial");
  writeWhole(dir / "ggml-tiny-two.bin-5.part", "partial");
  // Near misses of the swept names: `ggml-tiny.bin.part` has no number, `ggml-tiny.bin-.part` an
  // empty one, `-x1` is not all digits, `.partial` is another extension and `ggml-other.bin` is
  // not in the catalog.
  const std::vector<std::string> kept{
      "engine-7.txt",          "ggml-tiny.bin.part",     "ggml-tiny.bin-.part", "ggml-tiny.bin-12.partial",
      "ggml-tiny.bin-x1.part", "ggml-other.bin-12.part", "pairing.dat",         "whisper-model.txt"};
  for (const auto& name : kept) writeWhole(dir / name, name);
  // An engine folder needs a number after the dash, and an entry with a number must be a folder;
  // these two each miss one of the conditions.
  std::filesystem::create_directory(dir / "engine-notes");
  writeWhole(dir / "engine-9", "a file, not a folder");

  // Already released, so the engine check passes at once and the test depends on the sweep alone.
  std::atomic<bool> release{true};
  modelManager m(fixture.entries, heldRun(release));
  start(m, dir.path);
  ASSERT_TRUE(waitUntil([&] { return m.status().state == models::modelState::ready; }));
  EXPECT_FALSE(std::filesystem::exists(dir / "engine-123"));
  EXPECT_FALSE(std::filesystem::exists(dir / "ggml-tiny.bin-8812.part"));
  EXPECT_FALSE(std::filesystem::exists(dir / "ggml-tiny-two.bin-5.part"));
  for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
  EXPECT_TRUE(std::filesystem::is_directory(dir / "engine-notes"));
  EXPECT_TRUE(std::filesystem::exists(dir / "engine-9"));
  // The model's name begins like the swept partial files, so its contents are compared as well.
  EXPECT_EQ(readWhole(dir / fixture.entries[0].fileName), fixture.model);
}

TEST_F(managerTest, DownloadVerifiesChecksAndRenamesTheFile) {
  modelManager m(fixture.entries, fixture.launcher(), {}, servingFetch(fixture.model));
  start(m, dir.path);
  // Nothing is installed in the folder, so the start leaves the manager idle, without a check.
  EXPECT_EQ(m.status(), (modelStatus{models::modelState::absent, 0}));
  m.install(fixture.entries[1], models::downloadFrom{fixture.entries[1].url});
  ASSERT_TRUE(waitUntil([&] { return m.status().state == models::modelState::ready; }))
      << models::failureName(m.failureReason());
  using enum models::modelState;
  // The 0 comes from the start of the install and the next four from `servingFetch`. Unlike a
  // re-check at start, a download shows no checking at 0: the state goes from downloading 100
  // straight to checking 100.
  std::vector<modelStatus> expected{{downloading, 0},   {downloading, 25}, {downloading, 50}, {downloading, 75},
                                    {downloading, 100}, {checking, 100},   {ready, 100}};
  EXPECT_EQ(log.all(), expected);
  // The catalog name holds the full model, and no `.part` file remains beside it.
  EXPECT_EQ(readWhole(dir / "ggml-tiny-two.bin"), fixture.model);
  EXPECT_EQ(readWhole(dir / "whisper-model.txt"), "ggml-tiny-two.bin");
  EXPECT_FALSE(hasPartialFiles(dir.path));
}

TEST_F(managerTest, FailuresEndFailedWithTheirReason) {
  // The first case imports bytes that do not match the entry's digest. The second has a readable
  // source but no folder to stage it in, so the failure must come from the destination.
  struct {
    const char* name;
    std::string importBytes;  // imported file contents (ignored with a folder)
    bool missingFolder;       // the data folder does not exist
    const char* reason;
  } cases[] = {
      {"wrong file", "not the model", false, "checksum"},
      {"unwritable folder", "", true, "disk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto folder = c.missingFolder ? dir / "missing" : dir.path;
    // Kept in the scratch folder in both cases, so that the import source exists even when the
    // data folder does not.
    auto imported = dir / "imported.bin";
    writeWhole(imported, c.importBytes);
    modelManager m(fixture.entries, fixture.launcher());
    start(m, folder);
    m.install(fixture.entries[0], models::importFrom{imported});
    ASSERT_TRUE(waitUntil([&] { return m.status().state == models::modelState::failed; }));
    EXPECT_EQ(m.status().percent, 0);
    EXPECT_EQ(models::failureName(m.failureReason()), c.reason);
    EXPECT_FALSE(std::filesystem::exists(dir / fixture.entries[0].fileName));
    EXPECT_FALSE(hasPartialFiles(dir.path));
  }
}

TEST_F(managerTest, FailedDownloadsEndFailedWithTheirReasonAndNoPartialFile) {
  fixture::nginx refusing;  // serves nothing: every range is answered 404
  fixture::faultServer stalling("stall", fixture.entries[1].size, 0, 1'000'000);  // until the deadline
  // Reports by its error whether the manager had created the partial file before it called the
  // fetch. If it had, the path error must end as "disk"; if not, the plain error would give
  // another reason and the case would fail.
  auto pathError = [](models::downloadSink&, const context&, const std::string&, const std::filesystem::path& partial,
                      std::int64_t, bool) {
    return std::filesystem::exists(partial) ? platform::error::onPath("cannot write " + partial.string())
                                            : platform::error::of("no partial");
  };
  struct {
    const char* name;
    std::string url;
    // Each server has its own authority, whose file becomes the trust anchor below. The path error
    // case contacts no server, so either one would do there.
    const fixture::authority& ca;
    // The limit for the install: 45 minutes is out of reach in a test, while 2 s is meant to
    // expire during the stall.
    std::chrono::milliseconds install;
    modelManager::fetchOperation fetchFile;  // none: the product's fetch
    const char* reason;
  } cases[] = {
      {"refused ranges", refusing.url("/files/ggml-tiny-two.bin"), refusing.ca, 45min, {}, "network"},
      {"install deadline", stalling.url(), stalling.ca, 2s, {}, "network"},
      {"path error", "https://127.0.0.1/x", refusing.ca, 45min, pathError, "disk"},
  };
  // The cases share one folder, so a model file left by one would make the next manager start with
  // an installed model.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    models::modelLimits limits;
    limits.install = c.install;
    // A short first wait keeps the retries of the refused ranges from slowing the test.
    limits.download.firstRetryWait = 10ms;
    limits.download.trustAnchors = c.ca.caFile.string();
    modelManager m(fixture.entries, fixture.launcher(), limits, c.fetchFile);
    start(m, dir.path);
    m.install(fixture.entries[1], models::downloadFrom{c.url});
    // Waits for any state but downloading, so a wrong end state is reported by the comparison
    // below at once and not as a timeout.
    ASSERT_TRUE(waitUntil([&] { return m.status().state != models::modelState::downloading; }));
    EXPECT_EQ(m.status(), (modelStatus{models::modelState::failed, 0}));
    EXPECT_EQ(models::failureName(m.failureReason()), c.reason);
    EXPECT_FALSE(hasPartialFiles(dir.path));
    EXPECT_FALSE(std::filesystem::exists(dir / fixture.entries[1].fileName));
  }
  // The bounds are inclusive, so this is one request for the first 4,000,000 bytes. A second range
  // in the list would mean that the fetch had given up on the stall and asked again before the
  // deadline.
  EXPECT_EQ(stalling.ranges(), std::vector<std::string>{"bytes=0-3999999"});  // ended by the deadline alone
}

TEST_F(managerTest, EngineCheckOverItsLimitEndsFailedWithLoad) {
  installModelFile(fixture.entries[0]);
  // `exec` replaces the shell with the sleep, so ending the engine process ends the sleep too and
  // leaves no child behind.
  std::string sleeping = "#!/bin/sh\nexec sleep 30\n";
  models::modelLimits limits;
  limits.check = 300ms;
  modelManager m(fixture.entries, models::engineLauncher({sleeping, sleeping}, "", {}), limits);
  start(m, dir.path);
  // The 20 s bound is below the script's 30 s, so a pass shows that the 300 ms limit ended the
  // check and not the script's own exit.
  ASSERT_TRUE(waitUntil([&] { return m.status().state == models::modelState::failed; }, 20s));
  EXPECT_EQ(models::failureName(m.failureReason()), "load");
  EXPECT_TRUE(std::filesystem::exists(dir / fixture.entries[0].fileName));  // a failed re-check keeps the file
}

TEST_F(managerTest, CancelEndsADownloadInAbsentButNotACheck) {
  std::atomic<bool> fetchReturned{false};
  modelManager m(fixture.entries, fixture.launcher(), {}, stalledFetch(fetchReturned));
  start(m, dir.path);
  m.install(fixture.entries[0], models::downloadFrom{"https://127.0.0.1/x"});
  // Wait until the fetch is known to run, so that the cancel hits a download in progress and not
  // its start.
  ASSERT_TRUE(waitUntil([&] { return m.status().percent == 3; }));
  m.cancel();
  ASSERT_TRUE(waitUntil([&] { return m.status().state == models::modelState::absent; }));
  // A cancel is not a failure, so no reason may be left behind.
  EXPECT_EQ(models::failureName(m.failureReason()), "");
  EXPECT_FALSE(hasPartialFiles(dir.path));

  std::atomic<bool> release{false};
  installModelFile(fixture.entries[0]);
  modelManager checking(fixture.entries, heldRun(release));
  start(checking, dir.path);
  // Checking at 100 means the file is verified and the engine run is being held, which is the
  // moment the cancel has to be ignored.
  ASSERT_TRUE(waitUntil([&] { return checking.status() == modelStatus{models::modelState::checking, 100}; }));
  checking.cancel();
  // Released only after the cancel. Had the cancel reached the run's context, `heldRun` would have
  // returned "killed" and the check could not end in ready.
  release = true;
  EXPECT_TRUE(waitUntil([&] { return checking.status().state == models::modelState::ready; }));
}

TEST_F(managerTest, ASecondInstallWhileOneRunsIsIgnored) {
  std::atomic<bool> fetchReturned{false};
  modelManager m(fixture.entries, fixture.launcher(), {}, stalledFetch(fetchReturned));
  start(m, dir.path);
  m.install(fixture.entries[0], models::downloadFrom{"https://127.0.0.1/x"});
  // Nothing is waited for between the two calls, so the first `install` must have taken the model
  // and the downloading state before it returned.
  m.install(fixture.entries[1], models::recheckInstalled{});
  EXPECT_EQ(m.currentModel(), fixture.entries[0]);
  EXPECT_EQ(m.status().state, models::modelState::downloading);
  EXPECT_EQ(m.remove().text, "model not idle");
  // Ends the stalled fetch early; left alone it would wait for up to 60 s.
  m.cancel();
}

TEST_F(managerTest, CloseDuringADownloadWaitsForTheTaskAndNotifiesNoMore) {
  std::atomic<bool> fetchReturned{false};
  modelManager m(fixture.entries, fixture.launcher(), {}, stalledFetch(fetchReturned));
  start(m, dir.path);
  m.install(fixture.entries[0], models::downloadFrom{"https://127.0.0.1/x"});
  ASSERT_TRUE(waitUntil([&] { return m.status().percent == 3; }));
  // Counted before the close, whose change to absent must show in `status()` but must not be
  // announced.
  auto announced = log.all().size();
  m.close();
  // Read without polling: `close` may return only when the install task has run to its end.
  EXPECT_TRUE(fetchReturned);
  EXPECT_EQ(m.status().state, models::modelState::absent);
  EXPECT_FALSE(hasPartialFiles(dir.path)) << "the end of the session would leave it for good";
  EXPECT_EQ(log.all().size(), announced);
  m.install(fixture.entries[0], models::recheckInstalled{});  // nothing starts after close
  EXPECT_EQ(m.status().state, models::modelState::absent);
}

// Each allocation of a start failing in turn, with threads to spare and with none left: the start
// happens whole or leaves everything as it was, throws nothing into the window and lets close return.
TEST_F(managerTest, AnInstallStartWithoutMemoryOrThreadLeavesEverythingAsItWas) {
  // Already released, so the re-check at each start passes without delay.
  std::atomic<bool> release{true};
  for (bool threadsLeft : {true, false}) {
    bool struck = true;
    // `passing` allocations succeed and the next one fails. The loop moves the failure one step
    // further each round and ends with the first round in which the install finished before it
    // struck. `struck` starts true only to enter the loop.
    for (std::size_t passing = 0; struck; ++passing) {
      SCOPED_TRACE(testing::Message() << (threadsLeft ? "threads left" : "no thread") << ", allocation " << passing);
      // Keeps a failure that strikes in every round from looping without end.
      ASSERT_LT(passing, 100u);
      // Needed in every round, because the `remove` below may have deleted the file in the round
      // before.
      installModelFile(fixture.entries[0]);
      auto m = std::make_unique<threadLimitedManager>(fixture.entries, heldRun(release), models::modelLimits{},
                                                      refusedFetch);
      start(*m, dir.path);
      ASSERT_TRUE(waitUntil([&] { return m->status().state == models::modelState::ready; }));
      m->threadsLeft = threadsLeft;
      // Built before the failure is armed, so that the allocations of the request itself are not
      // among those counted.
      const models::installRequest download = models::downloadFrom{"https://127.0.0.1/x"};
      {
        // Armed for this block only. The result is read before the block ends, and the checks
        // after it can allocate freely.
        allocationFailure failure(passing);
        EXPECT_NO_THROW(m->install(fixture.entries[1], download));
        struck = failure.struck();
      }
      // The current model tells which way the start went: the new entry means it happened whole,
      // the old one that it was taken back completely.
      if (m->currentModel() == fixture.entries[1]) {  // started: the refused download ends it
        EXPECT_TRUE(threadsLeft);
        EXPECT_TRUE(waitUntil([&] { return m->status() == modelStatus{models::modelState::failed, 0}; }, 10s));
        EXPECT_EQ(models::failureName(m->failureReason()), "network");
      } else {
        EXPECT_EQ(m->currentModel(), fixture.entries[0]);
        EXPECT_EQ(m->status(), (modelStatus{models::modelState::ready, 100}));
        EXPECT_EQ(models::failureName(m->failureReason()), "");
        // Checked only when no allocation failed, since a failed one can cost a notice; adding to
        // the log may itself allocate.
        if (!struck) {
          EXPECT_EQ(log.all().back(), (modelStatus{models::modelState::ready, 100}));
        }
        EXPECT_FALSE(m->remove()) << "idle again: the ready model can be removed";
      }
      EXPECT_TRUE(closeReturns(m)) << "close() waits for an install task that never started";
    }
  }
}

// Each allocation of the install task after its engine check failing in turn, when the check
// returns and when it throws: the install ends failed with the step's reason, or ready, and
// neither the process nor a state is lost.
TEST_F(managerTest, AnInstallThatRunsOutOfMemoryFailsWithItsReasonAndLetsCloseReturn) {
  auto imported = dir / "imported.bin";
  writeWhole(imported, fixture.model);
  for (bool checkThrows : {false, true}) {
    bool struck = true;
    for (std::size_t passing = 0; struck; ++passing) {
      SCOPED_TRACE(testing::Message() << (checkThrows ? "check throws" : "check returns") << ", allocation "
                                      << passing);
      ASSERT_LT(passing, 100u);
      std::optional<allocationFailure> failure;  // armed on the task's thread, which close joins
      auto check = [&](const context&, const std::filesystem::path&, const std::string&, const std::string&,
                       const std::string&) -> models::inferenceResult {
        // Armed as the check runs, so verifying and staging the import are unaffected and the
        // count covers the steps after them.
        failure.emplace(passing);
        if (checkThrows) throw std::bad_alloc();
        // An empty result carries no error, so it counts as a passed check.
        return {};
      };
      // No fetch is given, since this test only imports.
      auto m = std::make_unique<modelManager>(fixture.entries, check);
      start(*m, dir.path);
      m->install(fixture.entries[0], models::importFrom{imported});  // staged, then renamed
      ASSERT_TRUE(waitUntil([&] {
        auto s = m->status().state;
        return s == models::modelState::failed || s == models::modelState::ready;
      }));
      if (m->status().state == models::modelState::failed) {
        EXPECT_EQ(models::failureName(m->failureReason()),
                  checkThrows ? "load" : "disk");  // the check, or the rename after it
      } else {
        // Ready is possible only when the check returned, and then the file must be complete under
        // its final name.
        EXPECT_FALSE(checkThrows);
        EXPECT_EQ(readWhole(dir / fixture.entries[0].fileName), fixture.model);
      }
      EXPECT_FALSE(hasPartialFiles(dir.path));
      // Closing joins the task's thread, which wrote `failure`, so the optional may be read only
      // after this. Going on after a hung close would race with that thread, hence the assertion.
      ASSERT_TRUE(closeReturns(m));
      // The optional is still empty if the check never ran; the loop then ends and the optional is
      // not dereferenced.
      struck = failure && failure->struck();
      // The next round must start without an installed model, or its start would begin with a
      // re-check.
      std::filesystem::remove(dir / fixture.entries[0].fileName);
    }
  }
}

TEST_F(managerTest, AnInstallStepThatThrowsEndsFailedAndLetsCloseReturn) {
  installModelFile(fixture.entries[0]);
  modelManager m(fixture.entries,
                 [](const context&, const std::filesystem::path&, const std::string&, const std::string&,
                    const std::string&) -> models::inferenceResult { throw std::bad_alloc(); });
  start(m, dir.path);  // the re-check at start runs the throwing engine check
  ASSERT_TRUE(waitUntil([&] { return m.status().state == models::modelState::failed; }));
  EXPECT_EQ(models::failureName(m.failureReason()), "load");
  // Run on another thread so that the wait can be bounded. `closing` is declared after `m`, so it
  // is destroyed, and its thread joined, before the manager goes.
  auto closing = std::async(std::launch::async, [&] { m.close(); });
  EXPECT_EQ(closing.wait_for(10s), std::future_status::ready) << "close waits for an install task that has ended";
}

// A change callback that throws (a post without memory) loses its notices, never a state.
TEST_F(managerTest, AChangeCallbackThatThrowsLosesOnlyItsNotices) {
  std::atomic<bool> release{true};
  installModelFile(fixture.entries[0]);
  auto m = std::make_unique<modelManager>(fixture.entries, heldRun(release), models::modelLimits{}, refusedFetch);
  std::atomic<int> notices{0};
  EXPECT_NO_THROW(m->init(dir.path, [&] {
    // Counted before the throw, so notices that are lost to the window are still seen to have been
    // attempted.
    ++notices;
    throw std::bad_alloc();
  }));  // re-checks the installed model
  ASSERT_TRUE(waitUntil([&] { return m->status().state == models::modelState::ready; }, 10s));
  // The transcription takes the manager through busy and back to ready, two changes whose notices
  // both throw.
  auto reply = englishReply(m->transcribe(recordingOf({{"value", platform::base64Encode(fixture.pcm(0.5))}})));
  EXPECT_EQ(reply, (protocol::message{{"text", "held"}}));
  EXPECT_EQ(m->status(), (modelStatus{models::modelState::ready, 100}));
  EXPECT_NO_THROW(m->install(fixture.entries[1], models::downloadFrom{"https://127.0.0.1/x"}));
  EXPECT_TRUE(waitUntil([&] { return m->status() == modelStatus{models::modelState::failed, 0}; }, 10s));
  EXPECT_EQ(models::failureName(m->failureReason()), "network");
  EXPECT_GE(notices, 7);  // checking 0 and 100, ready, busy, ready, downloading, failed
  EXPECT_TRUE(closeReturns(m));
}

TEST_F(managerTest, RemoveOnlyWhenReady) {
  std::atomic<bool> release{true};
  installModelFile(fixture.entries[0]);
  modelManager m(fixture.entries, heldRun(release));
  start(m, dir.path);
  ASSERT_TRUE(waitUntil([&] { return m.status().state == models::modelState::ready; }));

  // Busy: a transcription holds the model.
  release = false;
  std::string pcm = fixture.pcm(0.5);
  // `transcribe` blocks while the run is held, so it needs its own thread for the test to look at
  // the busy state meanwhile.
  std::thread request([&] { m.transcribe(recordingOf({{"value", platform::base64Encode(pcm)}})); });
  ASSERT_TRUE(waitUntil([&] { return m.status().state == models::modelState::busy; }));
  EXPECT_EQ(m.remove().text, "model not idle");
  // The release must precede the join, which would otherwise wait for a run that is still held.
  release = true;
  request.join();

  // Ready with the file already gone: success, and the record stays.
  std::filesystem::remove(dir / fixture.entries[0].fileName);
  EXPECT_FALSE(m.remove());
  EXPECT_EQ(m.status(), (modelStatus{models::modelState::absent, 0}));
  EXPECT_TRUE(std::filesystem::exists(dir / "whisper-model.txt"));
}

// Calls the runner directly, without a manager. The broken file shows that the pass of the real
// model depends on its contents and not just on a file being there.
TEST_F(managerTest, TheReceiversOwnRunnerChecksAModelOnTheHost) {
  installModelFile(fixture.entries[0]);
  auto checked = models::runWhisper(context::background(), dir / fixture.entries[0].fileName, "check", "", "");
  EXPECT_FALSE(checked.err) << checked.err.text;
  auto broken = dir / "broken.bin";
  writeWhole(broken, "not a model");
  EXPECT_TRUE(models::runWhisper(context::background(), broken, "check", "", "").err);
}
