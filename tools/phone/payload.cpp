#include "tools/phone/payload.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "platform/base64.h"
#include "receiver/pairing.h"

extern char** environ;

namespace {

constexpr const char* qrDecoder = "zbarimg";

// Runs zbarimg on `image` (argument vector, no shell) and returns what it printed.
error decodeQr(const std::string& image, std::string& text) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return error::of("cannot create a pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
  std::vector<std::string> args = {qrDecoder, "--quiet", "--raw", "--", image};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  int spawned = posix_spawnp(&child, qrDecoder, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  if (spawned != 0) {
    close(pipeEnds[0]);
    return error::of("zbarimg is not installed (apt-get install zbar-tools), or pass the payload text instead");
  }
  char buffer[4096];
  ssize_t got;
  while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
    if (got > 0) text.append(buffer, std::size_t(got));
  }
  close(pipeEnds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return error::of("no QR code found in " + image);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return error::none();
}

}  // namespace

error parsePayload(const std::string& text, pairing& out) {
  std::size_t bar = text.find('|');
  if (bar == std::string::npos) return error::of("the pairing payload has no \"|\"");
  std::optional<std::vector<std::uint8_t>> key = base64Decode(std::string_view(text).substr(bar + 1));
  if (!key || key->size() != pairingKeySize) return error::of("the pairing key is not 32 bytes of base64");
  out.address = text.substr(0, bar);
  out.key = std::move(*key);
  return error::none();
}

error readPayload(const std::string& argument, pairing& out) {
  if (argument.find('|') != std::string::npos) return parsePayload(argument, out);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(argument, ec))
    return error::of("\"" + argument + "\" is neither a pairing payload nor a QR image");
  std::string text;
  if (error e = decodeQr(argument, text)) return e;
  return parsePayload(text, out);
}
