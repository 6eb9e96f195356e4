#include "models/processor.h"

#include <cpuid.h>

namespace models {

namespace {
constexpr std::uint32_t fmaBit = 1u << 12;      // leaf 1 ECX
constexpr std::uint32_t osxsaveBit = 1u << 27;  // leaf 1 ECX
constexpr std::uint32_t avx2Bit = 1u << 5;      // leaf 7 EBX
constexpr std::uint64_t sseAndAvxState = 0x6;   // XCR0 bits 1 and 2

std::uint64_t readXcr0() {
  std::uint32_t low = 0, high = 0;
  // XGETBV with ECX = 0, spelled as bytes so that no -mxsave is needed.
  __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(low), "=d"(high) : "c"(0));
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

cpuidFacts readFacts() {
  cpuidFacts facts;
  unsigned a = 0, b = 0, c = 0, d = 0;
  // Without leaf 0 the facts stay all zero, which `featuresFrom` reads as no features.
  if (!__get_cpuid(0, &a, &b, &c, &d)) return facts;
  facts.highestLeaf = a;
  if (__get_cpuid(1, &a, &b, &c, &d)) facts.leaf1Ecx = c;
  if (facts.highestLeaf >= 7 && __get_cpuid_count(7, 0, &a, &b, &c, &d)) facts.leaf7Ebx = b;
  if (facts.leaf1Ecx & osxsaveBit) facts.xcr0 = readXcr0();
  return facts;
}
}  // namespace

processorFeatures featuresFrom(const cpuidFacts& facts) {
  // Both bits must be set: an `xcr0` of 0x2 masks to 0x2, not 0x6, and `avx2` stays false.
  bool avxStateSaved = (facts.leaf1Ecx & osxsaveBit) && (facts.xcr0 & sseAndAvxState) == sseAndAvxState;
  processorFeatures features;
  features.avx2 = facts.highestLeaf >= 7 && (facts.leaf7Ebx & avx2Bit) && avxStateSaved;
  features.fma = (facts.leaf1Ecx & fmaBit) != 0;
  return features;
}

const processorFeatures& thisProcessor() {
  static const processorFeatures features = featuresFrom(readFacts());
  return features;
}

}  // namespace models
