#include "tools/phone/audio.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "platform/files.h"

using platform::error;

namespace {

constexpr std::uint16_t formatPcm = 1;
constexpr std::uint16_t formatExtensible = 0xFFFE;
constexpr std::uint16_t monoChannels = 1;
constexpr std::uint16_t sampleBits = 16;
constexpr std::size_t riffHeaderSize = 12;
constexpr std::size_t chunkHeaderSize = 8;
constexpr std::size_t fmtMinimumSize = 16;
constexpr std::size_t extensibleSubFormatOffset = 24;  // in the "fmt " chunk

// Least significant byte first: 80 3E 00 00 gives 0x3E80, 16000. The cast to uint8_t keeps a byte
// of 0x80 or more from being sign-extended over the others. The caller must make sure that `at +
// width` lies inside `bytes`.
std::uint32_t little(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value |= std::uint32_t(std::uint8_t(bytes[at + i])) << (8 * i);
  return value;
}

error checkFormat(std::string_view fmt, std::uint32_t& rate) {
  // The last field read below ends at byte 16, so this one check covers them all.
  if (fmt.size() < fmtMinimumSize) return error::of("the WAV format chunk is too short");
  std::uint32_t format = little(fmt, 0, 2);
  // An extensible chunk under 26 bytes keeps its 0xFFFE and is refused as not PCM.
  if (format == formatExtensible && fmt.size() >= extensibleSubFormatOffset + 2)
    format = little(fmt, extensibleSubFormatOffset, 2);
  if (format != formatPcm) return error::of("the WAV file is not PCM");
  if (little(fmt, 2, 2) != monoChannels) return error::of("the WAV file is not mono");
  if (little(fmt, 14, 2) != sampleBits) return error::of("the WAV file is not 16-bit");
  rate = little(fmt, 4, 4);
  return error::ok();
}

error parseWav(std::string_view bytes, std::vector<std::uint8_t>& pcm, std::uint32_t& rate) {
  bool formatSeen = false;
  std::size_t at = riffHeaderSize;
  // A whole chunk header must fit, so `start` never passes the end and the subtraction below
  // cannot wrap.
  while (at + chunkHeaderSize <= bytes.size()) {
    std::string_view id = bytes.substr(at, 4);
    std::size_t size = little(bytes, at + 4, 4);
    std::size_t start = at + chunkHeaderSize;
    // A data chunk that claims more than the file holds (a recorder that was stopped) keeps
    // what is there.
    std::string_view chunk = bytes.substr(start, std::min(size, bytes.size() - start));
    if (id == "fmt ") {
      if (error e = checkFormat(chunk, rate)) return e;
      formatSeen = true;
    } else if (id == "data") {
      if (!formatSeen) return error::of("the WAV data comes before its format chunk");
      if (chunk.size() % 2 != 0) return error::of("the WAV data holds an odd number of bytes");
      pcm.assign(chunk.begin(), chunk.end());
      return error::ok();
    }
    // Chunks are padded to an even length: one at 12 with size 5 puts the next at 12 + 8 + 5 + 1 =
    // 26. The claimed size counts here, so an overlong chunk ends the loop.
    at = start + size + (size % 2);
  }
  return error::of("the WAV file has no data chunk");
}

bool isWav(std::string_view bytes) {
  return bytes.size() >= riffHeaderSize && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WAVE";
}

bool rawPcmName(const std::filesystem::path& file) {
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return extension == ".pcm" || extension == ".raw";
}

}  // namespace

error parseRecording(const std::string& bytes, const std::filesystem::path& file, std::vector<std::uint8_t>& pcm) {
  std::string_view view(bytes);
  if (isWav(view)) {
    std::uint32_t rate = 0;
    if (error e = parseWav(view, pcm, rate)) return e;
    if (rate != recordingRate) return error::of("the WAV file is not 16 kHz");
    return error::ok();
  }
  if (!rawPcmName(file))
    return error::of(
        "unsupported audio format: expected a 16 kHz mono 16-bit WAV file or raw PCM named *.pcm or *.raw");
  if (view.size() % 2 != 0) return error::of("the raw PCM file holds an odd number of bytes");
  pcm.assign(view.begin(), view.end());
  return error::ok();
}

error parseMonoWav(const std::string& bytes, std::vector<std::uint8_t>& pcm, std::uint32_t& rate) {
  if (!isWav(bytes)) return error::of("not a RIFF WAVE file");
  return parseWav(bytes, pcm, rate);
}

error loadRecording(const std::filesystem::path& file, std::vector<std::uint8_t>& pcm) {
  std::string bytes;
  if (error e = platform::readFile(file, bytes)) return error::of("cannot read " + file.string() + ": " + e.text);
  return parseRecording(bytes, file, pcm);
}
