/*
 * Drives one model file through its life: installs it on a background thread, runs recordings
 * through it on the caller's thread, and removes it. The state guarded by `mu` is the gate between
 * these jobs, since each start tests it and moves it on within one locked section. An install goes
 * from `install` through `installTask` and `installSteps` to `endInstall`, which alone publishes
 * the outcome. Both kinds of job leave a `stop` function for cancelling and are counted under
 * `workMu`, so that `close` can stop them and wait. Where both locks are needed, `mu` is taken
 * first.
 */
#include "models/manager.h"

#include <system_error>

#include "models/leftovers.h"
#include "models/partial_file.h"
#include "models/transcription.h"
#include "models/undo_on_exit.h"
#include "platform/files.h"

namespace models {

namespace {
// Removed before the end state is published, so that no one who sees `failed` or `absent`
// can still find the partial file.
void discardPartial(const std::filesystem::path& partial) {
  // Empty for a re-check, which works on the installed file itself, so a failed check leaves that
  // file on disk.
  if (partial.empty()) return;
  std::error_code ignored;
  std::filesystem::remove(partial, ignored);
}
}  // namespace

modelManager::modelManager(std::vector<modelSource> entries, inference run, modelLimits limits,
                           fetchOperation fetchFile)
    : entries(std::move(entries)), limits(limits), fetchFile(std::move(fetchFile)),
      run(std::move(run)) {
  // The parameter of the same name has been moved from, so the member is tested. The lambda copies
  // the download limits because the `limits` parameter is gone once construction ends.
  if (!this->fetchFile) {
    auto download = limits.download;
    this->fetchFile = [download](downloadSink& sink, const context& deadline, const std::string& url,
                                 const std::filesystem::path& partial, std::int64_t size, bool direct) {
      return fetch(sink, deadline, url, partial, size, direct, download);
    };
  }
  if (!this->entries.empty()) source = this->entries.front();
}

modelManager::~modelManager() { close(); }

void modelManager::init(const std::filesystem::path& dataFolder, std::function<void()> notifyFn) {
  // Written without the lock, so no other thread may use the manager until `init` has returned.
  dir = dataFolder;
  notify = std::move(notifyFn);
  // What an earlier run could not clean up, before the re-check can make anything new.
  sweepLeftovers(dir, entries);
  {
    std::lock_guard lock(mu);
    state = modelState::absent;
    if (!entries.empty()) source = entries[chooseModelAtStart(dir, entries)];
    file = dir / source.fileName;
  }
  // Called after the lock is released, because `install` takes `mu` itself. The empty url and
  // local file select a re-check.
  if (!entries.empty() && installed(source)) install(source, {}, {}, false);
}

bool modelManager::installed(const modelSource& entry) const { return models::installed(dir, entry); }

modelStatus modelManager::status() const {
  std::lock_guard lock(mu);
  return {state, percent};
}

std::string modelManager::failureReason() const {
  std::lock_guard lock(mu);
  return failure;
}

modelSource modelManager::currentModel() const {
  std::lock_guard lock(mu);
  return source;
}

void modelManager::set(modelState newState, int newPercent) {
  // Repeats are dropped: a download that reports 41 percent twice notifies once.
  if (state == newState && percent == newPercent) return;
  state = newState;
  percent = newPercent;
  if (!closed && notify) notify();
}

bool modelManager::idleLocked() const {
  return state == modelState::absent || state == modelState::failed || state == modelState::ready;
}

void modelManager::install(const modelSource& entry, const std::string& url,
                           const std::filesystem::path& localFile, bool direct) {
  std::lock_guard lock(mu);
  if (closed || !idleLocked()) return;
  // Kept for the roll-back below, in case the thread cannot be started.
  const modelSource previousSource = source;
  const modelState previousState = state;
  const std::string previousFailure = failure;
  const int previousPercent = percent;
  const platform::error previousErr = failureErr;
  source = entry;
  file = dir / entry.fileName;
  auto deadline = context::background().withTimeout(limits.install);
  // This copy and the task's own must share one cancellation: `cancel` and `close` act through
  // `stop`, while `endInstall` asks the task's copy.
  stop = [deadline] { deadline.cancel(); };
  failure.clear();
  failureErr = {};
  set(url.empty() ? modelState::checking : modelState::downloading, 0);
  workStarted();
  // The previous task has left `mu` for good; only its clean-up may still be running.
  if (task.joinable()) task.join();
  try {
    // The capture copies what the reference parameters name. The thread outlives this call, and
    // `init` even passes the member `source` as `entry`.
    task = startThread([=, this] { installTask(entry, url, localFile, direct, deadline); });
  } catch (const std::exception&) {  // no thread (system_error) or no memory: nothing started
    // A manager that was `ready` at 100 has gone to `checking` at 0 and now returns to `ready` at
    // 100. The count must drop as well, or `close` would wait for ever.
    stop = nullptr;
    deadline.cancel();
    source = previousSource;
    file = dir / source.fileName;
    failure = previousFailure;
    failureErr = previousErr;
    set(previousState, previousPercent);
    workEnded();
  }
}

platform::error modelManager::stageFile(const modelSource& entry, std::filesystem::path& partial) const {
  return createPartialFile(dir, entry.fileName, partial);
}

void modelManager::installTask(modelSource entry, std::string url, std::filesystem::path localFile,
                               bool direct, context deadline) {
  // Declared first so that it runs last, after `endInstall` has published the outcome and released
  // `mu`. Cancelling any earlier would make `endInstall` take a finished install for a cancelled
  // one.
  const undoOnExit ended([&] {
    deadline.cancel();
    workEnded();
  });
  // Filled by reference, so that after a throw `endInstall` still knows which file to delete and
  // which step failed.
  std::filesystem::path partial;
  const char* reason = modelFailure::disk;
  platform::error failed;
  try {
    failed = installSteps(entry, url, localFile, direct, deadline, partial, reason);
  } catch (const std::exception&) {  // above all no memory: the step fails like any other failure of it
    failed = platform::error::of("install step failed unexpectedly");
  }
  endInstall(entry, deadline, partial, failed, reason);
}

// Stages, fetches or copies, verifies and checks; `reason` names the step a failure belongs to and
// `partial` is the staged file once there is one.
platform::error modelManager::installSteps(const modelSource& entry, const std::string& url,
                                           const std::filesystem::path& localFile, bool direct, const context& deadline,
                                           std::filesystem::path& partial, const char*& reason) {
  // A re-check reads the installed file in place. A download or import works on the partial file
  // alone, leaving an installed model untouched until `endInstall` replaces it.
  std::filesystem::path working = dir / entry.fileName;
  platform::error failed;
  if (!url.empty() || !localFile.empty()) {
    failed = stageFile(entry, partial);
    working = partial;
  }
  if (!failed && !localFile.empty()) {
    failed = entry.copyLocal(localFile, partial);
  } else if (!failed && !url.empty()) {
    reason = modelFailure::network;
    failed = fetchFile(*this, deadline, url, partial, entry.size, direct);
  }
  // May return without an error when the deadline is done; `endInstall` then asks the deadline
  // whether it was cancelled or ran out.
  if (failed || deadline.done()) return failed;
  {
    std::lock_guard lock(mu);
    set(modelState::checking, 100);
  }
  reason = modelFailure::checksum;
  // The digest comes before the engine run, so the engine is only given a file that matches the
  // catalog entry.
  if (platform::error wrong = entry.verify(working)) return wrong;
  reason = modelFailure::load;
  // A hanging engine uses up this shorter limit, 60 seconds by default, and not the whole install
  // time. `deadline` itself stays live, so an error from the run counts as a load failure.
  auto check = deadline.withTimeout(limits.check);
  failed = run(check, working, checkLanguage, {}, {}).err;
  check.cancel();
  return failed;
}

void modelManager::endInstall(const modelSource& entry, const context& deadline,
                              const std::filesystem::path& partial, platform::error failed, const char* reason) {
  std::lock_guard lock(mu);
  stop = nullptr;
  // Tested before `failed`, because a cancelled transfer may also return an error and must still
  // end in `absent`.
  if (deadline.cancelled()) {
    discardPartial(partial);
    set(modelState::absent, 0);
    return;
  }
  // Time can run out right after the transfer, before anything is verified, and `installSteps`
  // then returns no error. Without this line the unchecked partial file would become the model.
  if (!failed && deadline.expired()) failed = platform::error::of("install deadline expired");
  if (!failed && !partial.empty()) {
    reason = modelFailure::disk;
    failed = platform::replaceFile(partial, dir / entry.fileName);
  }
  if (failed) {
    discardPartial(partial);
    // A path error counts as a disk failure whatever the step: one raised during the download
    // arrives with the network reason and is recorded as disk.
    failure = failed.pathError ? modelFailure::disk : reason;
    failureErr = failed;
    set(modelState::failed, 0);
  } else {
    platform::writeFile(dir / chosenModelRecord, entry.fileName);  // a failed record only costs the choice
    set(modelState::ready, 100);
  }
}

// `step` runs with `mu` held, so it must not call back into a locking method such as `status`.
void modelManager::progress(const std::function<int()>& step) {
  std::lock_guard lock(mu);
  set(modelState::downloading, step());
}

void modelManager::cancel() {
  std::lock_guard lock(mu);
  // Only raises the cancellation; the state stays `downloading` until the install thread reaches
  // `endInstall`.
  if (state == modelState::downloading && stop) stop();
}

platform::error modelManager::remove() {
  std::lock_guard lock(mu);
  if (state != modelState::ready) return platform::error::of("model not idle");
  std::error_code failed;
  std::filesystem::remove(file, failed);
  // A file that is already gone counts as removed. After any other error the state stays `ready`.
  if (failed && failed != std::errc::no_such_file_or_directory)
    return platform::error::onPath("cannot remove model: " + failed.message());
  set(modelState::absent, 0);
  return platform::error::ok();
}

void modelManager::close() {
  {
    // `mu` is released before the wait, because the running job needs it to publish its end. Once
    // `closed` is set no new job can start, so the count can only fall.
    std::lock_guard lock(mu);
    closed = true;
    if (stop) stop();
  }
  {
    std::unique_lock lock(workMu);
    workIdle.wait(lock, [this] { return working == 0; });
  }
  // The count reaches zero while the install thread is still finishing, so it must be joined too.
  if (task.joinable()) task.join();
}

void modelManager::workStarted() {
  std::lock_guard lock(workMu);
  ++working;
}

void modelManager::workEnded() {
  std::lock_guard lock(workMu);
  if (--working == 0) workIdle.notify_all();
}

protocol::message modelManager::transcribe(const protocol::message& request, const protocol::failReplyFn& fail) {
  std::string pcm;
  if (!decodeRecording(protocol::fieldView(request, "value"), pcm)) return audioRefusals::invalidRecording.reply(fail);
  if (!hasSound(pcm)) return audioRefusals::noSpeech.reply(fail);

  context deadline = context::background();
  std::filesystem::path model;
  {
    std::lock_guard lock(mu);
    // Asked before the `ready` test, which would otherwise answer a second recording with the
    // refusal for a missing model.
    if (state == modelState::busy) return audioRefusals::alreadyTranscribing.reply(fail);
    if (closed || state != modelState::ready) return audioRefusals::noModel.reply(fail);
    model = file;  // copied before anything is raised or set
    deadline = context::background().withTimeout(limits.transcription);
    stop = [deadline] { deadline.cancel(); };
    set(modelState::busy, 100);
    // Counted before `mu` is released: `close` either finds this job in the count or has already
    // made the test above refuse it.
    workStarted();
  }
  // Also when the run throws (no memory): a `busy` left behind would refuse every later
  // recording and keep `close` waiting for ever.
  const undoOnExit ended([&] { endTranscription(deadline); });
  return runTranscription(request, pcm, fail, model, deadline);
}

void modelManager::endTranscription(const context& deadline) {
  {
    std::lock_guard lock(mu);
    // Going straight back to `ready` is right because `install`, `remove` and `cancel` all do
    // nothing while the state is `busy`.
    stop = nullptr;
    set(modelState::ready, 100);
  }
  deadline.cancel();
  workEnded();
}

protocol::message modelManager::runTranscription(const protocol::message& request, const std::string& audio,
                                                 const protocol::failReplyFn& fail, const std::filesystem::path& model,
                                                 const context& deadline) {
  auto result =
      run(deadline, model, speechLanguage(request), vocabularyHint(protocol::fieldView(request, "vocabulary")), audio);
  // Comes before the error test, so a run that was stopped or ran out of time is reported as
  // interrupted and not as an engine failure. Text that arrives too late is dropped.
  if (deadline.done()) return audioRefusals::interrupted.reply(fail);
  if (result.err) return audioRefusals::engineFailed.reply(fail);
  auto text = usableTranscript(result.text);
  if (text.empty()) return audioRefusals::noTranscript.reply(fail);
  return {{"text", std::string(text)}};
}

protocol::message modelManager::capabilities(const std::string& app) {
  auto current = status().state;
  // `busy` counts as usable, since the model is only occupied for the moment.
  bool usable = current == modelState::ready || current == modelState::busy;
  return statusReply(app, usable);
}

}  // namespace models
