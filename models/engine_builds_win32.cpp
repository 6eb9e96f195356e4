/*
 * Runs the engine from two builds embedded as resources in the running executable. Each is found
 * by id and passed to the launcher as a view of the module's own mapped memory, so nothing is
 * copied or freed here.
 */
#include <windows.h>

#include "models/engine_resources.h"
#include "models/launcher.h"
#include "models/program_resource.h"

namespace models {

std::string_view programResource(int id) {
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  if (!found) return {};
  HGLOBAL loaded = LoadResource(nullptr, found);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) return {};
  return {static_cast<const char*>(bytes), SizeofResource(nullptr, found)};
}

inferenceResult runWhisper(const context& ctx, const std::filesystem::path& model, const std::string& language,
                           const std::string& prompt, const std::string& audio) {
  // Built once, on the first call; the views stay valid because resource memory lasts as long as
  // the module.
  static const engineLauncher launcher({programResource(ENGINE_AVX2_RESOURCE), programResource(ENGINE_SSE2_RESOURCE)},
                                       engineLicence(), thisProcessor());
  return launcher(ctx, model, language, prompt, audio);
}

}  // namespace models
