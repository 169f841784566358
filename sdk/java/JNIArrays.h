#pragma once

// Arrays of records made for the Java side, which keep their length: a header before element
// 0, unseen by C (which gets the address of element 0), holds the count, so that every index
// from Java is checked.
//
//   offset  size                meaning
//   0       sizeof(size_t)      count of elements
//   ...                         zero (padding up to kCountedHeader)
//   16      count * element     the elements, zero-filled when made

#include <cstddef>

namespace TARNIX::JNI
{

// Bytes before element 0: enough for the count and for the alignment of any element.
constexpr size_t kCountedHeader =
    alignof(std::max_align_t) < sizeof(size_t) ? sizeof(size_t) : alignof(std::max_align_t);

// The address of element 0 of count zero-filled elements of size bytes; null for a negative
// count, a size that overflows, or no memory.
void* NewCountedArray(long long count, size_t size);
// Frees an array made by NewCountedArray (null: nothing).
void DeleteCountedArray(void* items);
// The count of an array made by NewCountedArray.
size_t CountedArrayCount(const void* items);

} // namespace TARNIX::JNI
