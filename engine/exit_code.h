#pragma once

namespace engine {

// The engine's whole status report: its process exit code. Nothing is written to standard
// output on any code but `success`.
enum exitCode : int {
  success = 0,          // model loaded (check mode) or transcription finished
  wrongArguments = 1,   // not exactly two arguments after the program name
  modelUnopenable = 2,  // the model file cannot be opened for reading
  modelUnloadable = 3,  // the library cannot load the model or create its inference state
  badRequest = 4,       // the request stream on standard input is invalid or unreadable
  decodeFailed = 5,     // the library's transcription call reported failure
};

}  // namespace engine
