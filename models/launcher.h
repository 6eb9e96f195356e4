#pragma once
// The engine launcher: writes a suitable engine build out as "whisper.exe" into a fresh
// "engine-" folder beside the model, runs it hidden with the model path and the language, feeds
// it the request stream (prompt length byte, prompt, audio) and collects its standard output.
// The AVX2 build runs first where the processor can run it; when that run fails while the
// request is still alive, the SSE2 build runs once and its result is final.
#include <string>
#include <string_view>

#include "models/inference.h"
#include "models/processor.h"
#include "platform/process.h"
#include "platform/thread_start.h"

namespace models {

// The two complete engine executables, written out byte for byte. The bytes must outlive the
// launcher that uses them.
struct engineBuilds {
  std::string_view avx2;
  std::string_view sse2;
};

class engineLauncher {
public:
  // Runs the engine's process: `platform::runChild`, which tests replace.
  using childRunner = std::function<platform::childOutcome(const platform::childProcess&, const platform::endedCheck&,
                                                           const platform::threadStarter&)>;

  engineLauncher(engineBuilds builds, std::string_view licence, processorFeatures processor,
                 childRunner runner = platform::runChild);

  // One `inference`: blocks until the engine has ended and its folder is removed.
  inferenceResult operator()(const context& ctx, const std::filesystem::path& model, const std::string& language,
                             const std::string& prompt, const std::string& audio) const;

private:
  inferenceResult runBuild(std::string_view build, const std::filesystem::path& folder, const context& ctx,
                           const std::filesystem::path& model, const std::string& language, const std::string& prompt,
                           const std::string& audio) const;

  engineBuilds builds;
  std::string_view licence;
  processorFeatures processor;
  childRunner runner;
};

// The file names the launcher writes.
inline constexpr std::string_view engineFileName = "whisper.exe";
inline constexpr std::string_view licenceFileName = "Whisper-LICENSE.txt";
inline constexpr std::string_view engineFolderPrefix = "engine-";

// The MIT licence text of whisper.cpp, embedded at build time, line ends "\n".
std::string_view engineLicence();

// The receiver's one `inference`: its own engine builds on this processor.
inferenceResult runWhisper(const context& ctx, const std::filesystem::path& model, const std::string& language,
                           const std::string& prompt, const std::string& audio);

}  // namespace models
