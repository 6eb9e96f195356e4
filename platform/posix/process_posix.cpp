#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {
constexpr int pollMilliseconds = 5;
constexpr std::size_t readChunk = 65536;

// A child that exits without reading its input must not kill the receiver with SIGPIPE.
void ignoreBrokenPipes() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);
  });
}

error systemError(const char* what, int code) { return error::of(std::string(what) + ": " + std::strerror(code)); }

// Sole owner of a descriptor: copying is deleted so that no number is closed twice, and -1 marks
// it as closed.
struct fd {
  int value = -1;
  fd() = default;
  explicit fd(int v) : value(v) {}
  fd(const fd&) = delete;
  fd& operator=(const fd&) = delete;
  ~fd() { close(); }
  void close() {
    if (value >= 0) ::close(value);
    value = -1;
  }
  bool open() const { return value >= 0; }
};

struct pipePair {
  fd read, write;
  bool make() {
    int ends[2];
    // Close-on-exec keeps these ends out of the started program; the dup2 copies made in
    // spawnChild do not carry the flag.
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    read.value = ends[0];
    write.value = ends[1];
    return true;
  }
};

// writeSome and readSome loop until EAGAIN, so a blocking descriptor would stall the whole loop.
void setNonBlocking(int value) { fcntl(value, F_SETFL, fcntl(value, F_GETFL) | O_NONBLOCK); }

// The input pieces, consumed front to back as the pipe takes them.
struct pendingInput {
  std::vector<std::string_view> pieces;
  std::size_t index = 0;
  bool empty() const { return index >= pieces.size(); }
  std::string_view front() const { return pieces[index]; }
  // `count` must not exceed the front piece. Empty pieces are skipped, so front() is never empty
  // afterwards: with "", "ab", "cd", consume(0) moves to "ab" and consume(2) then to "cd".
  void consume(std::size_t count) {
    if (empty()) return;
    pieces[index].remove_prefix(count);
    while (!empty() && pieces[index].empty()) ++index;
  }
};

struct spawned {
  pid_t pid = -1;
  error err;
};

spawned spawnChild(const childProcess& child, const pipePair* input, const pipePair& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input) posix_spawn_file_actions_adddup2(&actions, input->read.value, 0);
  else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output.write.value, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, child.workingFolder.c_str());

  // Its own process group, so that a kill reaches whatever the child started.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);

  std::string program = child.program.string();
  // argv points into `program` and `arguments`, local copies that must stay alive and unresized
  // until posix_spawn returns.
  std::vector<char*> argv{program.data()};
  std::vector<std::string> arguments = child.arguments;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  spawned result;
  // posix_spawn returns its error code directly, so errno is not consulted.
  int code = posix_spawn(&result.pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (code != 0) result = {-1, systemError("cannot start process", code)};
  return result;
}

void writeSome(fd& sink, pendingInput& input) {
  while (!input.empty()) {
    auto piece = input.front();
    ssize_t written = ::write(sink.value, piece.data(), piece.size());
    if (written > 0) {
      input.consume(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && (errno == EAGAIN || errno == EINTR)) return;
    input = {};  // the child closed its input: the rest is dropped
  }
  // Reached once everything is written or dropped; closing gives the child its end of input.
  sink.close();
}

void readSome(fd& source, std::string& output) {
  char buffer[readChunk];
  for (;;) {
    ssize_t count = ::read(source.value, buffer, sizeof buffer);
    if (count > 0) {
      output.append(buffer, static_cast<std::size_t>(count));
      continue;
    }
    // Nothing to read for now leaves the pipe open; end of file or another error closes it, which
    // lets runChild's loop finish.
    if (count < 0 && (errno == EAGAIN || errno == EINTR)) return;
    source.close();
    return;
  }
}

// True once the child has ended; it stays unreaped, so its process group id cannot be reused.
bool exited(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

error exitError(int status, bool killed) {
  if (killed) return error::of("process killed");
  if (WIFEXITED(status))
    return WEXITSTATUS(status) == 0 ? error::ok() : error::of("exit status " + std::to_string(WEXITSTATUS(status)));
  return error::of("process ended by signal " + std::to_string(WTERMSIG(status)));
}
}  // namespace

childOutcome runChild(const childProcess& child, const endedCheck& ended, const threadStarter&) {
  ignoreBrokenPipes();
  childOutcome outcome;
  pipePair output, input;
  if (!output.make() || (child.input && !input.make())) return {{}, -1, systemError("cannot create pipe", errno)};

  auto started = spawnChild(child, child.input ? &input : nullptr, output);
  output.write.close();
  input.read.close();
  if (started.err) {
    outcome.err = started.err;
    return outcome;
  }

  pendingInput pending;
  if (child.input) pending.pieces = *child.input;
  pending.consume(0);
  if (input.write.open()) {
    setNonBlocking(input.write.value);
    if (pending.empty()) input.write.close();
  }
  setNonBlocking(output.read.value);

  bool reaped = false, killed = false;
  int status = 0;
  auto killGroup = [&] { ::kill(-started.pid, SIGKILL); };
  while (!reaped || output.read.open()) {
    pollfd fds[2];
    nfds_t count = 0;
    if (output.read.open()) fds[count++] = {output.read.value, POLLIN, 0};
    if (input.write.open()) fds[count++] = {input.write.value, POLLOUT, 0};
    poll(fds, count, pollMilliseconds);
    if (output.read.open()) readSome(output.read, outcome.output);
    if (input.write.open()) writeSome(input.write, pending);

    if (!reaped && exited(started.pid)) {
      killGroup();  // whatever the child left running would hold its output open
      waitpid(started.pid, &status, 0);
      reaped = true;
      input.write.close();
    }
    if (!reaped && !killed && ended && ended()) {
      killed = true;
      killGroup();
    }
  }
  if (WIFEXITED(status) && !killed) outcome.exitCode = WEXITSTATUS(status);
  outcome.err = exitError(status, killed);
  return outcome;
}

}  // namespace platform
