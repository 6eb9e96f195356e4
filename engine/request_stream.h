#pragma once
// Writes the engine request stream that engine/request.h reads: the prompt length byte, the
// prompt, the samples. The launcher sends it to the engine; the fixtures write it to files.
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class requestStream {
public:
  // `pcm` holds 16-bit little-endian samples. The length byte is the prompt's size modulo 256;
  // the engine refuses a prompt longer than it accepts.
  requestStream(std::string_view prompt, std::string_view pcm)
      : length(static_cast<char>(prompt.size() % 256)), prompt(prompt), pcm(pcm) {}

  // The stream in order, without a copy; valid while this object and both inputs live.
  std::vector<std::string_view> pieces() const { return {std::string_view(&length, 1), prompt, pcm}; }

  // The whole stream as one string.
  std::string bytes() const {
    std::string out;
    out.reserve(1 + prompt.size() + pcm.size());
    for (std::string_view piece : pieces()) out += piece;
    return out;
  }

private:
  char length;
  std::string_view prompt;
  std::string_view pcm;
};

}  // namespace engine
