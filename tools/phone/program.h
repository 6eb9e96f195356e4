#pragma once
// Runs a helper program (zbarimg, espeak-ng) with an argument vector, no shell, and collects
// what it writes to standard output; its standard error goes to ours.
#include <string>
#include <vector>

enum class programOutcome {
  succeeded,  // ran and exited with status 0
  missing,    // could not be started (not installed, or not on PATH)
  failed,     // ran and ended otherwise
};

struct programResult {
  programOutcome outcome = programOutcome::missing;
  std::string output;  // its standard output, whatever the outcome
};

// `args[0]` is looked up on PATH.
programResult runProgram(const std::vector<std::string>& args);
