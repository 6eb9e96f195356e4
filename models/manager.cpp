#include "models/manager.h"

#include <system_error>

#include "models/leftovers.h"
#include "platform/files.h"
#include "platform/random.h"

namespace {
constexpr const char* partialSuffix = ".part";
constexpr int partialNameAttempts = 16;

// Removed before the end state is published, so that no one who sees "failed" or "absent"
// can still find the partial file.
void discardPartial(const std::filesystem::path& partial) {
  if (partial.empty()) return;
  std::error_code ignored;
  std::filesystem::remove(partial, ignored);
}

std::string randomPart() {
  std::uint64_t number = 0;
  secureRandom(reinterpret_cast<std::uint8_t*>(&number), sizeof number);
  return std::to_string(number);
}
}  // namespace

modelManager::modelManager(std::vector<modelSource> entries, inference run, modelLimits limits,
                           fetchOperation fetchFile)
    : entries(std::move(entries)), limits(limits), fetchFile(std::move(fetchFile)),
      run(std::move(run)) {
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
  if (!entries.empty() && installed(source)) install(source, {}, {}, false);
}

bool modelManager::installed(const modelSource& entry) const { return ::installed(dir, entry); }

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

void modelManager::set(const char* newState, int newPercent) {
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
  source = entry;
  file = dir / entry.fileName;
  auto deadline = context::background().withTimeout(limits.install);
  stop = [deadline] { deadline.cancel(); };
  failure.clear();
  failureErr = {};
  set(url.empty() ? modelState::checking : modelState::downloading, 0);
  workStarted();
  // The previous task has left `mu` for good; only its clean-up may still be running.
  if (task.joinable()) task.join();
  task = std::thread(&modelManager::installTask, this, entry, url, localFile, direct, deadline);
}

error modelManager::stageFile(const modelSource& entry, std::filesystem::path& partial) const {
  for (int attempt = 0; attempt < partialNameAttempts; ++attempt) {
    auto candidate = dir / (entry.fileName + "-" + randomPart() + partialSuffix);
    std::error_code failed;
    if (std::filesystem::exists(candidate, failed) || failed) continue;
    if (auto failure = writeFile(candidate, {})) return failure;
    partial = candidate;
    return error::none();
  }
  return error::onPath("cannot create a new partial file");
}

void modelManager::installTask(modelSource entry, std::string url, std::filesystem::path localFile,
                               bool direct, context deadline) {
  bool staged = !url.empty() || !localFile.empty();
  std::filesystem::path partial;
  std::filesystem::path working = dir / entry.fileName;
  const char* reason = modelFailure::disk;
  error failed;

  if (staged) {
    failed = stageFile(entry, partial);
    working = partial;
  }
  if (!failed && !localFile.empty()) {
    failed = entry.copyLocal(localFile, partial);
  } else if (!failed && !url.empty()) {
    reason = modelFailure::network;
    failed = fetchFile(*this, deadline, url, partial, entry.size, direct);
  }
  if (!failed && !deadline.done()) {
    {
      std::lock_guard lock(mu);
      set(modelState::checking, 100);
    }
    reason = modelFailure::checksum;
    failed = entry.verify(working);
    if (!failed) {
      reason = modelFailure::load;
      auto check = deadline.withTimeout(limits.check);
      failed = run(check, working, checkLanguage, {}, {}).err;
      check.cancel();
    }
  }

  {
    std::lock_guard lock(mu);
    stop = nullptr;
    if (deadline.cancelled()) {
      discardPartial(partial);
      set(modelState::absent, 0);
    } else {
      if (!failed && deadline.expired()) failed = error::of("install deadline expired");
      if (!failed && staged) {
        reason = modelFailure::disk;
        failed = replaceFile(partial, dir / entry.fileName);
      }
      if (failed) {
        discardPartial(partial);
        failure = failed.pathError ? modelFailure::disk : reason;
        failureErr = failed;
        set(modelState::failed, 0);
      } else {
        writeFile(dir / chosenModelRecord, entry.fileName);  // a failed record only costs the choice
        set(modelState::ready, 100);
      }
    }
  }
  deadline.cancel();
  workEnded();
}

void modelManager::progress(const std::function<int()>& step) {
  std::lock_guard lock(mu);
  set(modelState::downloading, step());
}

void modelManager::cancel() {
  std::lock_guard lock(mu);
  if (state == modelState::downloading && stop) stop();
}

error modelManager::remove() {
  std::lock_guard lock(mu);
  if (state != modelState::ready) return error::of("model not idle");
  std::error_code failed;
  std::filesystem::remove(file, failed);
  if (failed && failed != std::errc::no_such_file_or_directory)
    return error::onPath("cannot remove model: " + failed.message());
  set(modelState::absent, 0);
  return error::none();
}

void modelManager::close() {
  {
    std::lock_guard lock(mu);
    closed = true;
    if (stop) stop();
  }
  {
    std::unique_lock lock(workMu);
    workIdle.wait(lock, [this] { return working == 0; });
  }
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
