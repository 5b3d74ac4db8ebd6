// What the process sets up before anything else: here, that large blocks go
// back to the system when freed, every time. With the allocator's default
// the first large free raises its threshold and later blocks of that size
// stay in the heap for good.

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>

#include "main/process_setup.hpp"

namespace {

void* volatile keep;

}  // namespace

TEST(PrepareProcess, LargeBlocksAreMappedAndReturnedEveryTime) {
    trelvo::process_setup::prepare_process();
    constexpr std::size_t kBlock = 1 << 20;
    for (int round = 0; round < 3; ++round) {
        const auto mapped_before = mallinfo2().hblkhd;
        keep = std::malloc(kBlock);
        ASSERT_NE(keep, nullptr);
        std::memset(keep, 1, kBlock);
        EXPECT_GE(mallinfo2().hblkhd, mapped_before + kBlock) << "round " << round;
        std::free(keep);
        EXPECT_EQ(mallinfo2().hblkhd, mapped_before) << "round " << round;
    }
}
