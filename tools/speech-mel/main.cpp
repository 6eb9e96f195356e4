// speech-mel MODEL: reads 16-bit little-endian mono samples at 16 kHz on standard input and
// writes the spectrogram whisper.cpp computes for them with the model's mel filters: the frame
// count (int32), the mel count (int32), then mels x frames float32 values, mel-major, all
// little-endian. Exit code 0, or 1 when the model does not load or the input is empty.
#include "whisper.cpp"

#include <cstdint>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: speech-mel MODEL < samples\n");
    return 2;
  }
  std::vector<float> samples;
  std::int16_t block[4096];
  std::size_t got;
  while ((got = std::fread(block, sizeof block[0], 4096, stdin)) > 0) {
    for (std::size_t i = 0; i < got; ++i) samples.push_back(block[i] / 32768.0f);
  }
  whisper_context_params params = whisper_context_default_params();
  params.use_gpu = false;
  whisper_context* context = whisper_init_from_file_with_params(argv[1], params);
  if (!context || samples.empty()) return 1;
  if (whisper_pcm_to_mel(context, samples.data(), static_cast<int>(samples.size()), 1) != 0) return 1;
  const whisper_mel& mel = context->state->mel;
  const std::int32_t header[2] = {mel.n_len, mel.n_mel};
  std::fwrite(header, sizeof header, 1, stdout);
  std::fwrite(mel.data.data(), sizeof(float), mel.data.size(), stdout);
  whisper_free(context);
  return 0;
}
