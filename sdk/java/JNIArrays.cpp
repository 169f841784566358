/*
 * Allocates zero-filled arrays with their count stored in front, hands out the address of element
 * 0, and steps back by the same header to count or free.
 */
#include "JNIArrays.h"

#include <cstdint>
#include <cstdlib>

namespace TARNIX::JNI
{

void* NewCountedArray(long long count, size_t size)
{
    // Dividing keeps the test itself from overflowing; size 0 skips the division.
    if (count < 0 ||
        (size != 0 && static_cast<unsigned long long>(count) > (SIZE_MAX - kCountedHeader) / size))
        return nullptr;
    auto* block = static_cast<unsigned char*>(
        std::calloc(1, kCountedHeader + static_cast<size_t>(count) * size));
    if (!block)
        return nullptr;
    *reinterpret_cast<size_t*>(block) = static_cast<size_t>(count);
    return block + kCountedHeader;
}

void DeleteCountedArray(void* items)
{
    if (items)
        std::free(static_cast<unsigned char*>(items) - kCountedHeader);
}

size_t CountedArrayCount(const void* items)
{
    // Unlike DeleteCountedArray, this reads through items, which must not be null.
    return *reinterpret_cast<const size_t*>(static_cast<const unsigned char*>(items) -
                                            kCountedHeader);
}

} // namespace TARNIX::JNI
