#pragma once
// Which engine build this processor can run: the AVX2 build needs AVX2 and FMA, and an operating
// system that saves the AVX register state.
#include <cstdint>

namespace models {

struct processorFeatures {
  bool avx2 = false;
  bool fma = false;
};

// The raw answers of CPUID and XCR0 that the decision looks at.
struct cpuidFacts {
  std::uint32_t highestLeaf = 0;  // EAX of leaf 0
  std::uint32_t leaf1Ecx = 0;
  std::uint32_t leaf7Ebx = 0;  // leaf 7, sub-leaf 0; 0 when leaf 7 does not exist
  std::uint64_t xcr0 = 0;      // 0 when OSXSAVE is clear (XGETBV would fault)
};

processorFeatures featuresFrom(const cpuidFacts& facts);
// Read once, on first use, for the life of the process.
const processorFeatures& thisProcessor();

}  // namespace models
