// A host build carries no engine resources: it runs the host engine program that the build
// names (both builds are the same portable program there).
#ifndef _WIN32
#include <fstream>
#include <iterator>

#include "models/launcher.h"

#ifndef TALLOWICK_HOST_ENGINE
#define TALLOWICK_HOST_ENGINE ""
#endif

namespace models {

namespace {
std::string hostEngine() {
  std::ifstream in(TALLOWICK_HOST_ENGINE, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}  // namespace

inferenceResult runWhisper(const context& ctx, const std::filesystem::path& model, const std::string& language,
                           const std::string& prompt, const std::string& audio) {
  static const std::string engine = hostEngine();
  static const engineLauncher launcher({engine, engine}, engineLicence(), thisProcessor());
  return launcher(ctx, model, language, prompt, audio);
}

}  // namespace models
#endif
