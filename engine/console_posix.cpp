#include <sched.h>

#include "engine/console.h"

namespace engine {

void suppressErrorBoxes() {}  // POSIX shows no boxes

std::FILE* openModelFile(const nativeChar* path) { return std::fopen(path, "rb"); }

void useBinaryStandardStreams() {}  // POSIX streams are already binary

int allowedProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  return CPU_COUNT(&set);
}

}  // namespace engine
