#pragma once
// The model manager: which catalog entry is current, whether its file is usable, and the one
// background install task (download, import or re-check) or transcription that may be running.
// Other threads read its state through short locked queries; the window is told of every real
// change through the callback given to `init`, which runs under the manager's lock and must
// only post a message; one that throws loses that notice, as a failed post would, never the state.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "models/catalog.h"
#include "models/context.h"
#include "models/download.h"
#include "models/inference.h"
#include "models/install_request.h"
#include "models/model_state.h"
#include "platform/error.h"
#include "models/transcription.h"
#include "protocol/limits.h"

namespace models {

struct modelStatus {
  modelState state = modelState::absent;
  int percent = 0;  // 0 to 100; its meaning depends on the state
  bool operator==(const modelStatus&) const = default;
};

// The manager's time limits; the product uses these values, tests may shorten them.
struct modelLimits {
  std::chrono::milliseconds install{45 * 60 * 1000};  // a whole install task
  std::chrono::milliseconds check{60 * 1000};         // the engine check of one install
  std::chrono::milliseconds transcription{protocol::receiverLimits::transcriptionDeadline};
  downloadLimits download;
};

class modelManager : public downloadSink, public transcriptionService {
public:
  // Downloads `url` into `partial`; the product's is `fetch` with the limits' download values.
  using fetchOperation =
      std::function<platform::error(downloadSink&, const context&, const std::string& url,
                                    const std::filesystem::path& partial, std::int64_t size, bool direct)>;

  // `entries` is the catalog (its first entry is current until `init`); `run` the engine runner.
  modelManager(std::vector<modelSource> entries, inference run, modelLimits limits = {}, fetchOperation fetchFile = {});
  ~modelManager() override;
  modelManager(const modelManager&) = delete;
  modelManager& operator=(const modelManager&) = delete;

  // Once, before anything else: sweeps the engine folders and partial files that an earlier run
  // left behind, chooses the current entry and re-checks it when installed.
  void init(const std::filesystem::path& dataFolder, std::function<void()> notify);

  bool installed(const modelSource& entry) const;
  modelStatus status() const;
  modelFailure failureReason() const;
  // The state being announced, for use inside the change callback only (the lock is held
  // there, so `status` would deadlock).
  modelStatus notifiedStatus() const { return {state, percent}; }
  modelSource currentModel() const;

  // Starts an install task of `entry` as `how` asks. Ignored unless idle (`absent`, `failed`,
  // `ready`) and not closed. The outcome arrives as state changes. Throws nothing: a start that
  // fails (no thread, no memory) leaves everything as it was.
  void install(const modelSource& entry, const installRequest& how);
  // Ends a running download in `absent`; does nothing in any other state.
  void cancel();
  // Deletes the current model file; only in `ready`, else "model not idle".
  platform::error remove();
  // Cancels running work and waits for it. Afterwards nothing starts and nothing notifies.
  void close();

  // Validates the recording and runs the engine on the current model once.
  transcriptionOutcome transcribe(const protocol::recording& audio) override;
  bool modelUsable() override;

  // Download progress: runs `step` under the lock and shows its percent as `downloading`.
  void progress(const std::function<int()>& step) override;

protected:
  // Starts the install task's thread; throws std::system_error when none can start, like
  // std::thread. Tests replace it to make the start fail.
  virtual std::thread startThread(std::function<void()> body) { return std::thread(std::move(body)); }

private:
  // How the steps of one install went, for its end.
  struct installOutcome {
    std::filesystem::path partial;             // the staged file, once there is one
    modelFailure reason = modelFailure::disk;  // the step that a failure belongs to
    platform::error failed;
    bool threw = false;  // a step threw (above all: no memory), leaving no error value
  };

  void set(modelState state, int percent);  // `mu` held
  bool idleLocked() const;                  // `mu` held
  void startInstall(const modelSource& entry, const installRequest& how);
  void installTask(const modelSource& entry, const installRequest& how, const context& deadline);
  platform::error installSteps(const modelSource& entry, const installRequest& how, const context& deadline,
                               installOutcome& outcome);
  platform::error stageAndFill(const modelSource& entry, const installRequest& how, const context& deadline,
                               installOutcome& outcome);
  void endInstall(const modelSource& entry, const context& deadline, installOutcome& outcome);
  void placeModel(const modelSource& entry, const context& deadline, installOutcome& outcome);
  platform::error stageFile(const modelSource& entry, std::filesystem::path& partial) const;
  transcriptionResult startTranscription(std::function<void()> cancelRun, std::filesystem::path& model, bool& started);
  transcriptionOutcome runTranscription(const protocol::recording& audio, const std::filesystem::path& model,
                                        const context& deadline);
  void endTranscription();
  void workStarted();
  void workEnded();

  const std::vector<modelSource> entries;
  const modelLimits limits;
  fetchOperation fetchFile;

  mutable std::mutex mu;         // guards every field below except those `init` sets once
  std::filesystem::path dir;     // set once by `init`
  inference run;                 // set once at construction
  std::function<void()> notify;  // set once by `init`
  modelSource source;
  std::filesystem::path file;  // always `dir` / `source.fileName`
  modelState state = modelState::absent;
  modelFailure failure = modelFailure::none;
  platform::error failureErr;
  int percent = 0;
  std::function<void()> stop;  // set exactly while an install task or transcription runs
  bool closed = false;

  // The wait group of install tasks and transcriptions; its own lock, never taken with `mu`
  // held for longer than the count.
  std::mutex workMu;
  std::condition_variable workIdle;
  int working = 0;
  std::thread task;  // the latest install task; joined before the next starts and on close
};

}  // namespace models
