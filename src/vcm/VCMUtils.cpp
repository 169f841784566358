#include "vcm/VCMUtils.h"

#include "vcm/VCMFileUtils.h"

#include <sys/mman.h>

#include <cstdint>
#include <cwchar>
#include <cwctype>
#include <new>

namespace TARNIX::VCM
{

namespace
{

bool IsDecimalDigit(wchar_t ch)
{
    return ch >= L'0' && ch <= L'9';
}

// Index where the trailing run of decimal digits begins; the length when there is none.
size_t TrailingDigitsStart(const wchar_t* text, size_t length)
{
    size_t start = length;
    while (start > 0 && IsDecimalDigit(text[start - 1]))
        --start;
    return start;
}

// wcsncasecmp's result, up to n characters: characters that are the same are passed over
// without being lowered (names sorted together mostly share a long start), the first two that
// differ are compared lowered, as the C library compares them, in the program's locale.
int CaseCompare(const wchar_t* a, const wchar_t* b, size_t n)
{
    for (; n > 0; ++a, ++b, --n)
    {
        if (*a == *b)
        {
            if (*a == L'\0')
                return 0;
            continue;
        }
        const wint_t lowerA = std::towlower(static_cast<wint_t>(*a));
        const wint_t lowerB = std::towlower(static_cast<wint_t>(*b));
        if (lowerA != lowerB)
            return static_cast<int>(lowerA - lowerB);
        if (lowerA == 0)
            return 0;
    }
    return 0;
}

// Compares two runs of decimal digits by value without converting them, so runs of any length
// compare correctly: leading zeros do not count, a longer run is the larger number, and runs
// of equal length compare digit by digit.
int CompareDigitRuns(const wchar_t* a, size_t lengthA, const wchar_t* b, size_t lengthB)
{
    while (lengthA > 0 && *a == L'0')
    {
        ++a;
        --lengthA;
    }
    while (lengthB > 0 && *b == L'0')
    {
        ++b;
        --lengthB;
    }
    if (lengthA != lengthB)
        return lengthA < lengthB ? -1 : 1;
    for (size_t i = 0; i < lengthA; ++i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}

// The flag a character needs besides its class, or 0.
unsigned int SpecialCharacterFlag(wchar_t ch)
{
    switch (ch)
    {
    case L'*':
        return FIELDNAME_ASTERISK;
    case L'/':
    case L'\\':
        return FIELDNAME_SLASHES;
    case L'?':
        return FIELDNAME_QUESTION;
    case L'"':
        return FIELDNAME_QUOTE;
    case L'<':
    case L'>':
        return FIELDNAME_ANGLES;
    case L'|':
        return FIELDNAME_BAR;
    case L':':
        return FIELDNAME_COLON;
    case L'#':
        return FIELDNAME_HASH;
    case L'^':
    case L'`':
        return FIELDNAME_CARET;
    default:
        return 0;
    }
}

// Whether the character's class is allowed by flags.
bool ClassAllowed(wchar_t ch, unsigned int flags)
{
    const wint_t c = static_cast<wint_t>(ch);
    if (std::iswalpha(c))
        return (flags & FIELDNAME_LETTERS) != 0;
    if (c <= 0xFF && std::iswdigit(c))
        return (flags & FIELDNAME_DIGITS) != 0;
    if (c < 0x80)
        return (flags & FIELDNAME_PUNCTUATION) != 0;
    return true;
}

} // namespace

bool IsVersionAtLeast(unsigned int requiredMajor, unsigned int requiredMinor,
                      unsigned int requiredRelease, unsigned int major, unsigned int minor,
                      unsigned int release)
{
    if (major != requiredMajor)
        return major > requiredMajor;
    if (minor != requiredMinor)
        return minor > requiredMinor;
    return release >= requiredRelease;
}

int StringCompare(const CString& a, const CString& b, bool ignoreCase, bool numeric)
{
    const wchar_t* textA = a.wc_str();
    const wchar_t* textB = b.wc_str();
    const size_t lengthA = a.length();
    const size_t lengthB = b.length();
    if (numeric)
    {
        const size_t startA = TrailingDigitsStart(textA, lengthA);
        const size_t startB = TrailingDigitsStart(textB, lengthB);
        if (startA < lengthA && startB < lengthB && startA == startB &&
            CaseCompare(textA, textB, startA) == 0)
        {
            return CompareDigitRuns(textA + startA, lengthA - startA, textB + startB,
                                    lengthB - startB);
        }
    }
    return ignoreCase ? CaseCompare(textA, textB, SIZE_MAX) : wcscmp(textA, textB);
}

bool IsValidFieldName(const CString& name, unsigned int flags)
{
    CString result;
    return IsValidFieldName(name, flags, false, result);
}

bool IsValidFieldName(const CString& name, unsigned int flags, bool repair, CString& result)
{
    result = name;
    result.TrimRight();
    if (result.empty())
        return false;
    bool trimNeeded = false;
    const size_t length = name.length();
    for (size_t i = 0; i < length; ++i)
    {
        const wchar_t ch = name[i];
        const unsigned int special = SpecialCharacterFlag(ch);
        if (!ClassAllowed(ch, flags) || (special != 0 && (flags & special) == 0))
        {
            if (!repair)
                return false;
            if (i < result.length())
                result.SetChar(i, L'_');
            continue;
        }
        if (ch == L' ')
        {
            const bool edgeAllowed = (i != 0 || (flags & FIELDNAME_LEADING_SPACE) != 0) &&
                                     (i != length - 1 || (flags & FIELDNAME_TRAILING_SPACE) != 0);
            if (!edgeAllowed)
            {
                if (!repair)
                    return false;
                trimNeeded = true;
            }
        }
    }
    if (trimNeeded)
    {
        if ((flags & FIELDNAME_LEADING_SPACE) == 0)
            result.TrimLeft();
        if ((flags & FIELDNAME_TRAILING_SPACE) == 0)
            result.TrimRight();
    }
    return true;
}

bool IsValidDecimal(CString text)
{
    const int point = text.Find(L'.');
    if (point < 0)
        return true;
    if (point == text.GetLength() - 1)
        return false;
    return text.Find(L'.', point + 1) < 0;
}

CString GetBriefDescription(const CString& text, bool bracketed)
{
    size_t count = 0;
    while (count < text.length() && count < 64 && static_cast<wint_t>(text[count]) >= 0x20)
        ++count;
    if (count == 0)
        return CString();
    const CString first(text.substr(0, count));
    if (!bracketed)
        return first;
    CString result(L" [");
    result += first;
    result += L"]";
    return result;
}

CString GetOSDescription()
{
    static const struct
    {
        const wchar_t* file;
        const wchar_t* description;
    } kReleaseFiles[] = {
        {L"/etc/redhat-release", L"Redhat Linux"},
        {L"/etc/SuSE-release", L"SuSE Linux"},
        {L"/etc/mandrake-release", L"Mandriva Linux"},
        {L"/etc/debian_version", L"Debian Linux"},
    };
    for (const auto& entry : kReleaseFiles)
        if (CheckFileExists(entry.file))
            return CString(entry.description);
    return CString(L"Unix");
}

void SetThreadName(const wchar_t*) {}

namespace
{

constexpr size_t LARGE_PAGE = 2u << 20; // bytes of one large page

// A large page can back only a whole aligned 2 MiB inside the block.
size_t WholeLargePages(size_t bytes)
{
    return (bytes + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
}

} // namespace

void* AllocateLargeBlock(size_t bytes)
{
    if (bytes < LARGE_PAGE)
        return ::operator new(bytes);
    const size_t whole = WholeLargePages(bytes);
    void* block = ::operator new(whole, std::align_val_t(LARGE_PAGE));
#ifdef MADV_HUGEPAGE
    ::madvise(block, whole, MADV_HUGEPAGE); // a hint: without it the block is as good
#endif
    return block;
}

void FreeLargeBlock(void* block, size_t bytes) noexcept
{
    if (bytes < LARGE_PAGE)
        ::operator delete(block);
    else
        ::operator delete(block, std::align_val_t(LARGE_PAGE));
}

} // namespace TARNIX::VCM
