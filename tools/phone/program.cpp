/*
 * Starts a child process with its standard output tied to a pipe, drains the pipe to its end, and
 * only then reaps the child and turns its exit status into an outcome. Reaping first could hang,
 * since a child that fills the pipe blocks until someone reads it.
 */
#include "tools/phone/program.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace {

void readAll(int from, std::string& into) {
  char buffer[4096];
  ssize_t got;
  while ((got = read(from, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
    if (got > 0) into.append(buffer, std::size_t(got));
  }
}

int waitFor(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

programResult runProgram(const std::vector<std::string>& args) {
  programResult result;
  int pipeEnds[2];
  if (args.empty() || pipe(pipeEnds) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent still holds this write end, reading never meets end of file, so it must close
  // before the drain.
  close(pipeEnds[1]);
  if (spawned != 0) {
    close(pipeEnds[0]);
    return result;
  }
  readAll(pipeEnds[0], result.output);
  close(pipeEnds[0]);
  int status = waitFor(child);
  // A child killed by a signal has no exit status and counts as failed.
  result.outcome = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? programOutcome::succeeded : programOutcome::failed;
  return result;
}
