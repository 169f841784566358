// Arrays that keep their length for the Java side: the count before element 0, zero-filled
// elements, and the counts that cannot be had.

#include "JNIArrays.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

using namespace TARNIX::JNI;

TEST(JNIArrays, CountBeforeTheElements)
{
    struct TItem
    {
        uint32_t m_nID;
    };
    for (long long count : {0LL, 1LL, 16LL, 1000LL})
    {
        auto* items = static_cast<TItem*>(NewCountedArray(count, sizeof(TItem)));
        ASSERT_NE(items, nullptr) << count;
        EXPECT_EQ(CountedArrayCount(items), static_cast<size_t>(count));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(items) % alignof(std::max_align_t), 0u);
        for (long long i = 0; i < count; ++i)
            EXPECT_EQ(items[i].m_nID, 0u);
        if (count > 0)
            items[count - 1].m_nID = 0xFFFFFFFFu; // the last element is the array's own
        EXPECT_EQ(CountedArrayCount(items), static_cast<size_t>(count));
        DeleteCountedArray(items);
    }
    EXPECT_EQ(NewCountedArray(-1, 4), nullptr);
    EXPECT_EQ(NewCountedArray(static_cast<long long>(SIZE_MAX / 2), 4), nullptr);
    DeleteCountedArray(nullptr);
}
