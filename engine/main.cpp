// The whisper engine: loads one model file and answers one request, reporting only through its
// exit code. Usage: whisper MODEL-PATH MODE, where MODE is "check" (load the model and exit),
// "en" (transcribe English) or anything else (transcribe Chinese). In transcription mode the
// request stream arrives on standard input and the text leaves on standard output.
#include <whisper.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "engine/console.h"
#include "engine/decoding.h"
#include "engine/exit_code.h"
#include "engine/mode.h"
#include "engine/request.h"

namespace {

constexpr int expectedArguments = 2;

// The library reads the model through these; a short read leaves the rest of its buffer zeroed
// so that a cut-off file never hands it uninitialised bytes.
std::size_t readModel(void* file, void* output, std::size_t size) {
  const std::size_t got = std::fread(output, 1, size, static_cast<std::FILE*>(file));
  if (got < size) std::memset(static_cast<char*>(output) + got, 0, size - got);
  return got;
}
bool modelAtEnd(void* file) { return std::feof(static_cast<std::FILE*>(file)) != 0; }
void closeModel(void* file) { std::fclose(static_cast<std::FILE*>(file)); }

class standardInput : public inputStream {
 public:
  std::size_t read(void* into, std::size_t itemSize, std::size_t count) override {
    return std::fread(into, itemSize, count, stdin);
  }
  bool failed() const override { return std::ferror(stdin) != 0; }
};

// Freed on every way out, so that a run leaves nothing behind for leak checkers either.
struct contextDeleter {
  void operator()(whisper_context* context) const { whisper_free(context); }
};
using contextHandle = std::unique_ptr<whisper_context, contextDeleter>;

// The library closes the file through the loader whether loading succeeds or not.
contextHandle loadModel(std::FILE* file) {
  whisper_model_loader loader{};
  loader.context = file;
  loader.read = readModel;
  loader.eof = modelAtEnd;
  loader.close = closeModel;
  whisper_context_params params = whisper_context_default_params();
  params.use_gpu = false;
  return contextHandle(whisper_init_with_params(&loader, params));
}

int transcribe(whisper_context* context, const char* language) {
  useBinaryStandardStreams();
  standardInput input;
  engineRequest request;
  if (readRequest(input, request)) return badRequest;

  const whisper_full_params params =
      decodingParams(whisper_full_default_params(WHISPER_SAMPLING_GREEDY), request, language,
                     threadCount(allowedProcessors()));
  if (whisper_full(context, params, request.samples.data(),
                   static_cast<int>(request.samples.size())) != 0) {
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
  std::FILE* file = openModelFile(arguments[0]);
  if (!file) return modelUnopenable;
  const contextHandle context = loadModel(file);
  if (!context) return modelUnloadable;

  const modeChoice choice = chooseMode(std::basic_string_view<nativeChar>(arguments[1]));
  if (choice.mode == engineMode::check) return success;
  return transcribe(context.get(), choice.language);
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) { return run(argc - 1, argv + 1); }
#else
int main(int argc, char** argv) { return run(argc - 1, argv + 1); }
#endif
