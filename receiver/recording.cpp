#include "receiver/recording.h"

#include <algorithm>
#include <utility>

namespace receiving {

bool recordingBuffer::append(std::string_view bytes) {
  const std::size_t room = maxBytes - std::min(maxBytes, pcm.size());
  pcm.append(bytes.substr(0, room & ~std::size_t{1}));  // whole samples only
  return full();
}

std::string recordingBuffer::take() {
  std::string taken = std::move(pcm);
  pcm.clear();
  return taken;
}

}  // namespace receiving
