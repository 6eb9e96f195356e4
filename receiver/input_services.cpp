#include "receiver/input_services.h"

namespace receiving {

#ifdef _WIN32
inputServices& windowsInputServices();  // input_services_win32.cpp
#endif

namespace {

#ifndef _WIN32
// A host has no desktop to type into: no focus, nothing inserted.
class noDesktop final : public inputServices {
public:
  foregroundFacts foreground() override { return {}; }
  std::optional<std::u16string> imagePath(std::uint32_t) override { return std::nullopt; }
  std::optional<std::uint32_t> integrityLevel(std::uint32_t) override { return std::nullopt; }
  std::optional<std::uint32_t> ownIntegrityLevel() override { return std::nullopt; }
  std::size_t send(const std::vector<keyEvent>&) override { return 0; }
};
#endif

}  // namespace

inputServices& systemInputServices() {
#ifdef _WIN32
  return windowsInputServices();
#else
  static noDesktop none;
  return none;
#endif
}

}  // namespace receiving
