// The load's page toucher: it writes inside the range it is given, in every page of it, and
// nowhere else, round after round.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/page_toucher.h"

using engine::pageToucher;

namespace {

constexpr std::size_t page = 4096;
constexpr std::uint8_t untouched = 0xA5;

struct rangeCase {
  int threads;
  std::size_t offset;  // from a page boundary
  std::size_t size;
};

TEST(PageToucher, WritesEveryPageOfTheRangeAndNothingOutsideIt) {
  const rangeCase cases[] = {
      {6, 0, pageToucher::minimumBytes},             // exactly the threshold, aligned
      {6, 1, 5 * pageToucher::minimumBytes + 17},    // both ends inside a page
      {3, page - 1, 2 * pageToucher::minimumBytes},  // starts on a page's last byte
      {2, 100, pageToucher::minimumBytes + 1},
      {7, 0, pageToucher::minimumBytes + 3},         // the last page holds three bytes
  };
  pageToucher toucher(6);
  for (const rangeCase& c : cases) {
    pageToucher own(c.threads);
    std::vector<std::uint8_t> memory(c.offset + c.size + 3 * page, untouched);
    auto* base = memory.data() + (page - reinterpret_cast<std::uintptr_t>(memory.data()) % page);
    for (pageToucher* used : {&own, &toucher}) {
      std::fill(memory.begin(), memory.end(), untouched);
      used->touch(base + c.offset, c.size);
      for (std::uint8_t* byte = memory.data(); byte < memory.data() + memory.size(); ++byte) {
        const bool inside = byte >= base + c.offset && byte < base + c.offset + c.size;
        ASSERT_TRUE(inside || *byte == untouched) << "wrote at " << (byte - base) << ", outside " << c.offset << "+"
                                                 << c.size;
      }
      // Every page that holds a byte of the range got a write.
      for (std::size_t from = c.offset; from < c.offset + c.size; from = (from / page + 1) * page) {
        const std::size_t to = std::min(c.offset + c.size, (from / page + 1) * page);
        EXPECT_LT(std::count(base + from, base + to, untouched), static_cast<long>(to - from))
            << c.threads << " threads, " << c.offset << "+" << c.size << ": page at " << from;
      }
    }
  }
}

TEST(PageToucher, LeavesSmallRangesAndSingleThreadsAlone) {
  std::vector<std::uint8_t> memory(2 * pageToucher::minimumBytes, untouched);
  pageToucher many(6);
  many.touch(memory.data(), pageToucher::minimumBytes - 1);
  pageToucher one(1);
  one.touch(memory.data(), memory.size());
  EXPECT_EQ(std::count(memory.begin(), memory.end(), untouched), static_cast<long>(memory.size()));
}

}  // namespace
