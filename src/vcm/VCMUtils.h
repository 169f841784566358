#pragma once

// Small helpers used throughout: version and name comparison, byte order, checks and repair
// of user-entered names, and descriptions of texts and of the operating system.

#include "vcm/VCMString.h"

#include <cstddef>
#include <cstdint>

namespace TARNIX::VCM
{

// True when (major, minor, release) is at least the required version, compared in that order.
bool IsVersionAtLeast(unsigned int requiredMajor, unsigned int requiredMinor,
                      unsigned int requiredRelease, unsigned int major, unsigned int minor,
                      unsigned int release);

// Three-way comparison (negative, 0, positive). With numeric, two texts that end in runs of
// decimal digits starting at the same index, after equal (ignoring case) leading parts,
// compare by the values of those runs, of any length: "File9" before "File10", and "File10"
// equal to "file10". Otherwise the C library's wide comparison, ignoring case when asked.
int StringCompare(const CString& a, const CString& b, bool ignoreCase, bool numeric);

// Storage of bytes bytes, not initialised, for a large block that is about to be filled. From
// 2 MiB on it is placed on whole large pages (aligned, rounded up to a multiple of 2 MiB) and
// the system is asked to back it with them where it offers them (transparent huge pages), so
// that filling it costs one page fault per 2 MiB instead of one per 4 KiB. Freed only by
// FreeLargeBlock with the same byte count; throws std::bad_alloc like operator new.
void* AllocateLargeBlock(size_t bytes);
void FreeLargeBlock(void* block, size_t bytes) noexcept;

// Allocator of large working arrays (std::vector) through AllocateLargeBlock.
template <typename T>
struct TLargeBlockAllocator
{
    using value_type = T;
    TLargeBlockAllocator() = default;
    template <typename U>
    TLargeBlockAllocator(const TLargeBlockAllocator<U>&) noexcept
    {
    }
    T* allocate(size_t n) { return static_cast<T*>(AllocateLargeBlock(n * sizeof(T))); }
    void deallocate(T* block, size_t n) noexcept { FreeLargeBlock(block, n * sizeof(T)); }
    template <typename U>
    bool operator==(const TLargeBlockAllocator<U>&) const noexcept
    {
        return true;
    }
    template <typename U>
    bool operator!=(const TLargeBlockAllocator<U>&) const noexcept
    {
        return false;
    }
};

// The eight bytes of value in reverse order.
inline uint64_t ByteSwapUInt64(uint64_t value)
{
    return __builtin_bswap64(value);
}

// Character classes and characters a name may hold (flags of IsValidFieldName).
enum : unsigned int
{
    FIELDNAME_DIGITS = 0x1,          // decimal digits
    FIELDNAME_LETTERS = 0x2,         // letters of any script
    FIELDNAME_PUNCTUATION = 0x4,     // other ASCII: space, punctuation, control characters
    FIELDNAME_ASTERISK = 0x8,        // "*"
    FIELDNAME_SLASHES = 0x10,        // "/" and the backslash
    FIELDNAME_LEADING_SPACE = 0x20,  // a space as the first character
    FIELDNAME_TRAILING_SPACE = 0x40, // a space as the last character
    FIELDNAME_QUESTION = 0x80,       // "?"
    FIELDNAME_QUOTE = 0x100,         // the double quote
    FIELDNAME_ANGLES = 0x200,        // "<" and ">"
    FIELDNAME_BAR = 0x400,           // the vertical bar
    FIELDNAME_COLON = 0x800,         // ":"
    FIELDNAME_HASH = 0x1000,         // "#"
    FIELDNAME_CARET = 0x2000,        // "^" and the backquote
};

// Whether every character of a user-entered name is allowed by flags (and the name is not
// empty or all white space).
bool IsValidFieldName(const CString& name, unsigned int flags);
// The same check; with repair, characters that are not allowed become "_" in result and
// leading or trailing spaces that are not allowed are trimmed, and the result is true for any
// name that is not empty. result always receives the name without trailing white space first.
bool IsValidFieldName(const CString& name, unsigned int flags, bool repair, CString& result);

// False for a "." at the end or a second "."; digits are not checked.
bool IsValidDecimal(CString text);

// The text's first line, at most 64 characters (nothing before the first control character
// gives an empty text); with bracketed, enclosed in " [" and "]".
CString GetBriefDescription(const CString& text, bool bracketed);

// "Redhat Linux", "SuSE Linux", "Mandriva Linux", "Debian Linux" by their release files,
// else "Unix".
CString GetOSDescription();

// Hook for naming the calling thread in debuggers; does nothing on this platform.
void SetThreadName(const wchar_t* name);

} // namespace TARNIX::VCM
