#include "models/manager.h"

#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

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
    : entries(std::move(entries)), limits(limits), fetchFile(std::move(fetchFile)), run(std::move(run)) {
  if (!this->fetchFile) {
    auto download = limits.download;
    this->fetchFile = [download](downloadSink& sink, const context& deadline, const std::string& url,
                                 const std::filesystem::path& partial, std::int64_t size,
                                 bool direct) { return fetch(sink, deadline, url, partial, size, direct, download); };
  }
  if (!this->entries.empty()) source = this->entries.front();
}

modelManager::~modelManager() { close(); }

void modelManager::init(const std::filesystem::path& dataFolder, std::function<void()> notifyFn) {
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
  if (!entries.empty() && installed(source)) install(source, recheckInstalled{});
}

bool modelManager::installed(const modelSource& entry) const { return models::installed(dir, entry); }

modelStatus modelManager::status() const {
  std::lock_guard lock(mu);
  return {state, percent};
}

modelFailure modelManager::failureReason() const {
  std::lock_guard lock(mu);
  return failure;
}

modelSource modelManager::currentModel() const {
  std::lock_guard lock(mu);
  return source;
}

void modelManager::set(modelState newState, int newPercent) {
  if (state == newState && percent == newPercent) return;
  state = newState;
  percent = newPercent;
  if (closed || !notify) return;
  try {
    notify();
  } catch (const std::exception&) {  // a lost notice, like a post that failed: the state stands
  }
}

bool modelManager::idleLocked() const {
  return state == modelState::absent || state == modelState::failed || state == modelState::ready;
}

void modelManager::install(const modelSource& entry, const installRequest& how) {
  try {
    startInstall(entry, how);
  } catch (const std::exception&) {  // no thread or no memory: nothing changed, nothing started
  }
}

// What the state is swapped with on the way in and back on a failed start: swaps that cannot
// throw, so that a start either happens whole or leaves everything as it was.
static_assert(std::is_nothrow_swappable_v<modelSource> && std::is_nothrow_swappable_v<std::filesystem::path> &&
              std::is_nothrow_swappable_v<std::function<void()>> && std::is_nothrow_swappable_v<platform::error>);

void modelManager::startInstall(const modelSource& entry, const installRequest& how) {
  std::lock_guard lock(mu);
  if (closed || !idleLocked()) return;
  // The previous task has left `mu` for good; only its clean-up may still be running.
  if (task.joinable()) task.join();
  // Everything that allocates comes before the first change.
  modelSource newSource = entry;
  std::filesystem::path newFile = dir / entry.fileName;
  const auto deadline = context::background().withTimeout(limits.install);
  std::function<void()> newStop = [deadline] { deadline.cancel(); };
  std::function<void()> body = [=, this] { installTask(entry, how, deadline); };
  platform::error newErr;
  const modelFailure previousFailure = failure;
  const modelState previousState = state;
  const int previousPercent = percent;
  const auto exchangeState = [&] {
    std::swap(source, newSource);
    std::swap(file, newFile);
    std::swap(stop, newStop);
    std::swap(failureErr, newErr);
  };
  workStarted();
  exchangeState();
  failure = modelFailure::none;
  set(std::holds_alternative<downloadFrom>(how) ? modelState::downloading : modelState::checking, 0);
  try {
    task = startThread(std::move(body));
    return;
  } catch (const std::exception&) {  // no thread (system_error) or no memory for one
  }
  deadline.cancel();
  exchangeState();
  failure = previousFailure;
  set(previousState, previousPercent);
  workEnded();
}

platform::error modelManager::stageFile(const modelSource& entry, std::filesystem::path& partial) const {
  return createPartialFile(dir, entry.fileName, partial);
}

// The arguments live in the thread's function for as long as the task runs: nothing is copied
// before the guard exists.
void modelManager::installTask(const modelSource& entry, const installRequest& how, const context& deadline) {
  const undoOnExit ended([&] {
    deadline.cancel();
    workEnded();
  });
  installOutcome outcome;
  try {
    outcome.failed = installSteps(entry, how, deadline, outcome);
  } catch (const std::exception&) {  // above all no memory: the step fails like any other failure of it
    outcome.threw = true;
  }
  endInstall(entry, deadline, outcome);
}

// Stages, fetches or copies, verifies and checks; `outcome.reason` names the step a failure
// belongs to and `outcome.partial` is the staged file once there is one.
platform::error modelManager::installSteps(const modelSource& entry, const installRequest& how, const context& deadline,
                                           installOutcome& outcome) {
  const bool staged = !std::holds_alternative<recheckInstalled>(how);
  platform::error failed = staged ? stageAndFill(entry, how, deadline, outcome) : platform::error::ok();
  if (failed || deadline.done()) return failed;
  const std::filesystem::path working = staged ? outcome.partial : dir / entry.fileName;
  {
    std::lock_guard lock(mu);
    set(modelState::checking, 100);
  }
  outcome.reason = modelFailure::checksum;
  if (platform::error wrong = entry.verify(working)) return wrong;
  outcome.reason = modelFailure::load;
  auto check = deadline.withTimeout(limits.check);
  failed = run(check, working, checkLanguage, {}, {}).err;
  check.cancel();
  return failed;
}

// A new partial file, then the download or the import into it.
platform::error modelManager::stageAndFill(const modelSource& entry, const installRequest& how, const context& deadline,
                                           installOutcome& outcome) {
  if (platform::error failed = stageFile(entry, outcome.partial)) return failed;
  if (const auto* imported = std::get_if<importFrom>(&how)) return entry.copyLocal(imported->file, outcome.partial);
  const auto& download = std::get<downloadFrom>(how);
  outcome.reason = modelFailure::network;
  return fetchFile(*this, deadline, download.url, outcome.partial, entry.size, download.direct);
}

// Publishes the end state whatever happens on the way: what could fail here (no memory for the
// rename) fails the install, and nothing after it allocates.
void modelManager::endInstall(const modelSource& entry, const context& deadline, installOutcome& outcome) {
  std::lock_guard lock(mu);
  stop = nullptr;
  if (deadline.cancelled()) {
    discardPartial(outcome.partial);
    set(modelState::absent, 0);
    return;
  }
  try {
    placeModel(entry, deadline, outcome);
  } catch (const std::exception&) {  // under the reason of the step it reached
    outcome.threw = true;
  }
  if (outcome.failed || outcome.threw) {
    discardPartial(outcome.partial);
    failure = outcome.failed.pathError ? modelFailure::disk : outcome.reason;
    failureErr = std::move(outcome.failed);
    set(modelState::failed, 0);
    return;
  }
  try {
    platform::writeFile(dir / chosenModelRecord, entry.fileName);
  } catch (const std::exception&) {  // like a failed write, it only costs the choice
  }
  set(modelState::ready, 100);
}

// `mu` held: a deadline that expired after the last step fails it; a staged file that passed
// takes the model's name.
void modelManager::placeModel(const modelSource& entry, const context& deadline, installOutcome& outcome) {
  if (outcome.failed || outcome.threw) return;
  if (deadline.expired()) {
    outcome.failed = platform::error::of("install deadline expired");
    return;
  }
  if (outcome.partial.empty()) return;
  outcome.reason = modelFailure::disk;
  outcome.failed = platform::replaceFile(outcome.partial, dir / entry.fileName);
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

transcriptionOutcome modelManager::transcribe(const protocol::recording& audio) {
  if (!audio.samples) return {transcriptionResult::invalidRecording, {}};
  if (!hasSound(*audio.samples)) return {transcriptionResult::noSpeech, {}};

  bool started = false;
  // Armed before `busy` is set, and also run when a step throws (no memory): a `busy` left
  // behind would refuse every later recording and keep `close` waiting for ever.
  const undoOnExit ended([&] {
    if (started) endTranscription();
  });
  try {
    const auto deadline = context::background().withTimeout(limits.transcription);
    std::filesystem::path model;
    const transcriptionResult refused = startTranscription([deadline] { deadline.cancel(); }, model, started);
    if (refused != transcriptionResult::transcribed) return {refused, {}};
    return runTranscription(audio, model, deadline);
  } catch (const std::exception&) {  // what a step that throws leaves
  }
  return {transcriptionResult::engineFailed, {}};
}

// Raises `busy` when the model is ready; else the refusal, decided under the lock.
transcriptionResult modelManager::startTranscription(std::function<void()> cancelRun, std::filesystem::path& model,
                                                     bool& started) {
  std::lock_guard lock(mu);
  if (state == modelState::busy) return transcriptionResult::alreadyTranscribing;
  if (closed || state != modelState::ready) return transcriptionResult::noModel;
  model = file;  // copied before anything is raised or set
  workStarted();
  started = true;
  stop = std::move(cancelRun);
  set(modelState::busy, 100);
  return transcriptionResult::transcribed;
}

void modelManager::endTranscription() {
  {
    std::lock_guard lock(mu);
    if (stop) stop();  // ends the run's deadline
    stop = nullptr;
    set(modelState::ready, 100);
  }
  workEnded();
}

transcriptionOutcome modelManager::runTranscription(const protocol::recording& audio,
                                                    const std::filesystem::path& model, const context& deadline) {
  auto result = run(deadline, model, engineLanguage(audio.spoken), vocabularyHint(audio.vocabulary), *audio.samples);
  if (deadline.done()) return {transcriptionResult::interrupted, {}};
  if (result.err) return {transcriptionResult::engineFailed, {}};
  auto text = usableTranscript(result.text);
  if (text.empty()) return {transcriptionResult::noTranscript, {}};
  return {transcriptionResult::transcribed, std::string(text)};
}

bool modelManager::modelUsable() {
  auto current = status().state;
  return current == modelState::ready || current == modelState::busy;
}

}  // namespace models
