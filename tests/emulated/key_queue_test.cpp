// The key queue that every key source of the emulated PC fills.
#include <gtest/gtest.h>

#include <vector>

#include "platform/emulated/key_queue.h"
#include "tests/emulated/key_queue_codes.h"

namespace {

TEST(KeyQueue, KeepsOrderAndNeverSplitsAnExtendedKeyWhenFull)
{
    host_viewer::key_queue_clear();
    for (int i = 0; i < host_viewer::key_queue_capacity - 1; ++i) {
        host_viewer::key_queue_push(static_cast<uint8_t>(i));
    }
    host_viewer::key_queue_push_extended(0x48); // one place left: both codes dropped
    host_viewer::key_queue_push(0xEE);
    host_viewer::key_queue_push(0xEF); // full: dropped
    const std::vector<int> codes = key_queue_test::take_all_codes();
    ASSERT_EQ(codes.size(), static_cast<std::size_t>(host_viewer::key_queue_capacity));
    for (int i = 0; i < host_viewer::key_queue_capacity - 1; ++i) {
        EXPECT_EQ(codes[static_cast<std::size_t>(i)], i & 0xFF);
    }
    EXPECT_EQ(codes.back(), 0xEE);
}

} // namespace
