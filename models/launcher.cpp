#include "models/launcher.h"

#include <cstring>
#include <exception>
#include <system_error>

#include "engine/request_stream.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/random.h"

namespace models {

namespace {
constexpr int folderAttempts = 16;

// The language codes are ASCII, so each character is one code unit of any native form.
platform::nativeArgument asciiArgument(const std::string& text) {
  return platform::nativeArgument(text.begin(), text.end());
}

// A new folder "engine-<random number>" inside `parent`; the random part makes the name new.
platform::error makeEngineFolder(const std::filesystem::path& parent, std::filesystem::path& folder) {
  for (int attempt = 0; attempt < folderAttempts; ++attempt) {
    std::uint64_t number = 0;
    platform::secureRandom(reinterpret_cast<std::uint8_t*>(&number), sizeof number);
    auto candidate = parent / (std::string(engineFolderPrefix) + std::to_string(number));
    std::error_code failure;
    if (std::filesystem::create_directory(candidate, failure)) {
      std::filesystem::permissions(candidate, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                   failure);
      folder = candidate;
      return platform::error::ok();
    }
    if (failure) return platform::error::onPath("cannot create engine folder: " + failure.message());
  }
  return platform::error::onPath("cannot create engine folder: no new name");
}

// Removes the engine folder on every way out, never through a link; a failed removal is ignored.
// The removal allocates, and a destructor that throws ends the process: without memory the
// folder stays for the sweep of the next start.
struct folderRemoval {
  std::filesystem::path folder;
  ~folderRemoval() {
    try {
      platform::removeTree(folder);
    } catch (const std::exception&) {
    }
  }
};

platform::error writeEngine(const std::filesystem::path& file, std::string_view build) {
  if (auto failure = platform::writeFile(file, build)) return failure;
  // POSIX needs the execute bit; on Windows this only keeps the file writable.
  std::error_code ignored;
  std::filesystem::permissions(file, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                               ignored);
  return platform::error::ok();
}
}  // namespace

engineLauncher::engineLauncher(engineBuilds builds, std::string_view licence, processorFeatures processor,
                               childRunner runner)
    : builds(builds), licence(licence), processor(processor), runner(std::move(runner)) {}

inferenceResult engineLauncher::operator()(const context& ctx, const std::filesystem::path& model,
                                           const std::string& language, const std::string& prompt,
                                           const std::string& audio) const {
  auto modelFolder = model.parent_path();
  std::filesystem::path folder;
  if (auto failure = makeEngineFolder(modelFolder, folder)) return {{}, failure};
  folderRemoval removal{folder};

  if (language == checkLanguage)
    if (auto failure = platform::writeFile(modelFolder / licenceFileName, licence)) return {{}, failure};

  if (processor.avx2 && processor.fma) {
    auto first = runBuild(builds.avx2, folder, ctx, model, language, prompt, audio);
    if (!first.err || ctx.done()) return first;
  }
  return runBuild(builds.sse2, folder, ctx, model, language, prompt, audio);
}

inferenceResult engineLauncher::runBuild(std::string_view build, const std::filesystem::path& folder,
                                         const context& ctx, const std::filesystem::path& model,
                                         const std::string& language, const std::string& prompt,
                                         const std::string& audio) const {
  auto engine = folder / engineFileName;
  if (auto failure = writeEngine(engine, build)) return {{}, failure};

  platform::childProcess child;
  child.program = engine;
  // The model path goes through as the file system names it, never by way of UTF-8.
  child.arguments = {model.native(), asciiArgument(language)};
  child.workingFolder = folder;
  // A check reads nothing; a transcription gets the whole stream again on every run.
  const std::optional<engine::requestStream> stream = engine::requestStream::withPrompt(prompt, audio);
  if (!stream) return {{}, platform::error::of("prompt too long for the request stream")};
  if (language != checkLanguage) child.input = stream->pieces();

  auto outcome = runner(
      child, [&ctx] { return ctx.done(); }, platform::startThread);
  return {std::move(outcome.output), outcome.err};
}

}  // namespace models
