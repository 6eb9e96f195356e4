// The whisper engine: loads one model file and answers one request, reporting only through its
// exit code. Usage: whisper MODEL-PATH MODE, where MODE is "check" (load the model and exit),
// "en" (transcribe English) or anything else (transcribe Chinese). In transcription mode the
// request stream arrives on standard input and the text leaves on standard output.
#include <whisper.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "engine/console.h"
#include "engine/decoding.h"
#include "engine/exit_code.h"
#include "engine/mode.h"
#include "engine/model_reader.h"
#include "engine/next_window.h"
#include "engine/request.h"

namespace engine {
namespace {

constexpr int expectedArguments = 2;

// The library reads the model through these.
std::size_t readModel(void* reader, void* output, std::size_t size) {
  return static_cast<modelReader*>(reader)->read(output, size);
}
bool modelAtEnd(void* reader) { return static_cast<modelReader*>(reader)->atEnd(); }
void closeModel(void* reader) { static_cast<modelReader*>(reader)->close(); }

// The library's information lines go nowhere, its warnings and errors to standard error. The
// receiver discards standard error, and under Wine the NUL device it points at costs a call to
// the server per write: the load's lines alone kept a Base dictation about 50 ms longer. With
// TALLOWICK_ENGINE_LOG set (the tests that read the library's account of a model) they stay.
void logProblemsOnly(ggml_log_level level, const char* text, void*) {
  if (level == GGML_LOG_LEVEL_ERROR || level == GGML_LOG_LEVEL_WARN) std::fputs(text, stderr);
}

class standardInput : public inputStream {
public:
  std::size_t read(void* into, std::size_t itemSize, std::size_t count) override {
    return std::fread(into, itemSize, count, stdin);
  }
  bool failed() const override { return std::ferror(stdin) != 0; }
};

// Freed on every way out where leak checkers look; elsewhere the process's end frees it.
struct contextDeleter {
  void operator()(whisper_context* context) const {
    if (freeBeforeExit) whisper_free(context);
  }
};
using contextHandle = std::unique_ptr<whisper_context, contextDeleter>;

// The library closes the file through the loader whether loading succeeds or not. A file cut
// short loads in the library (it ignores the short read) but is no model, nor is a file without
// tensors (the library's "empty model for testing").
contextHandle loadModel(std::FILE* file, int threads) {
  pageToucher toucher(threads);
  modelReader reader(file, toucher);
  whisper_model_loader loader{};
  loader.context = &reader;
  loader.read = readModel;
  loader.eof = modelAtEnd;
  loader.close = closeModel;
  whisper_context_params params = whisper_context_default_params();
  params.use_gpu = false;
  contextHandle context(whisper_init_with_params(&loader, params));
  reader.close();
  if (reader.cut() || reader.noTensors()) context.reset();
  return context;
}

// Before each window's encoder pass. Returning false ends decoding with the segments so far (the
// library logs that it aborts, and succeeds).
bool windowHasAudio(whisper_context*, whisper_state* state, void* request) {
  const int segments = whisper_full_n_segments_from_state(state);
  const std::int64_t end = segments > 0 ? whisper_full_get_segment_t1_from_state(state, segments - 1) : 0;
  return encodeNextWindow(segments, end, static_cast<const engineRequest*>(request)->audioSamples);
}

int transcribe(whisper_context* context, const char* language, int threads) {
  useBinaryStandardStreams();
  standardInput input;
  engineRequest request;
  if (readRequest(input, request)) return badRequest;

  whisper_full_params params =
      decodingParams(whisper_full_default_params(WHISPER_SAMPLING_GREEDY), request, language, threads);
  params.encoder_begin_callback = windowHasAudio;
  params.encoder_begin_callback_user_data = &request;
  if (whisper_full(context, params, request.samples.data(), static_cast<int>(request.samples.size())) != 0) {
    return decodeFailed;
  }
  const int segments = whisper_full_n_segments(context);
  for (int i = 0; i < segments; ++i) {
    const char* text = whisper_full_get_segment_text(context, i);
    std::fwrite(text, 1, std::strlen(text), stdout);
  }
  return success;
}

int run(int count, nativeChar** arguments) {
  if (count != expectedArguments) return wrongArguments;
  if (!std::getenv("TALLOWICK_ENGINE_LOG")) whisper_log_set(logProblemsOnly, nullptr);
  std::FILE* file = openModelFile(arguments[0]);
  if (!file) return modelUnopenable;
  const int threads = threadCount(allowedProcessors());
  const contextHandle context = loadModel(file, threads);
  if (!context) return modelUnloadable;

  const modeChoice choice = chooseMode(std::basic_string_view<nativeChar>(arguments[1]));
  if (choice.mode == engineMode::check) return success;
  return transcribe(context.get(), choice.language, threads);
}

}  // namespace
}  // namespace engine

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  engine::suppressErrorBoxes();
  return engine::run(argc - 1, argv + 1);
}
#else
int main(int argc, char** argv) {
  engine::suppressErrorBoxes();
  return engine::run(argc - 1, argv + 1);
}
#endif
