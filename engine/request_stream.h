#pragma once
// Writes the engine request stream that engine/request.h reads: the prompt length byte, the
// prompt, the samples. The launcher sends it to the engine; the fixtures write it to files.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class requestStream {
public:
  // The most prompt bytes the length byte can say; the engine itself accepts fewer.
  static constexpr std::size_t maxPromptLength = 255;

  // `pcm` holds 16-bit little-endian samples. Nothing when the prompt is longer than the length
  // byte can say.
  static std::optional<requestStream> withPrompt(std::string_view prompt, std::string_view pcm) {
    if (prompt.size() > maxPromptLength) return std::nullopt;
    return requestStream(prompt, pcm);
  }
  // The samples without a prompt.
  explicit requestStream(std::string_view pcm) : requestStream({}, pcm) {}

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
  requestStream(std::string_view prompt, std::string_view pcm)
      : length(static_cast<char>(prompt.size())), prompt(prompt), pcm(pcm) {}

  char length;
  std::string_view prompt;
  std::string_view pcm;
};

}  // namespace engine
