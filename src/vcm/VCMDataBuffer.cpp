/*
 * Keeps one key or record as a run of bytes, written by appending at the length and read from a
 * separate position. Bytes start in the inline array and move to the heap as they grow; a view
 * instead lets reads go to memory the buffer does not own. Add methods hand their value to the
 * shared codec or reserve room through PrepareAppend, and Take hands out the next bytes after a
 * bounds check. Bytes() picks view or storage, so a path that writes must first drop the view or
 * copy it into m_pStorage.
 */
#include "vcm/VCMDataBuffer.h"

#include "vcm/VCMArray.h"
#include "vcm/VCMBinaryData.h"
#include "vcm/VCMBuffer.h"
#include "vcm/VCMByteOrder.h"
#include "vcm/VCMDigest.h"
#include "vcm/VCMDirectoryDataCmn.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMIntegration.h"
#include "vcm/VCMProperties.h"
#include "vcm/VCMTimestamp.h"
#include "vcm/VCMUtils.h"
#include "vcm/VCMValueCodec.h"

#include <cstring>
#include <new>

namespace TARNIX::VCM
{

namespace
{

// Above this a doubling capacity could overflow; no record comes near it.
constexpr uint64_t kMaxCapacity = uint64_t(1) << 62;

// Doubles the current capacity until needed fits: 8 bytes with 21 needed goes to 16, then 32. The
// limit is tested first because a capacity doubled past 64 bits would wrap to zero and the loop
// would never end.
uint64_t Doubled(uint64_t capacity, uint64_t needed)
{
    if (needed > kMaxCapacity)
        throw std::bad_alloc();
    if (capacity == 0)
        capacity = 16;
    while (capacity < needed)
        capacity *= 2;
    return capacity;
}

} // namespace

CString EDataCorruption::GetErrorMessage() const
{
    return L"Database record corruption detected";
}

CDataBuffer::CDataBuffer() : m_pStorage(m_aInline), m_aInline() {}

// Delegating completes the object, with m_pStorage at its own inline array, before the assignment
// runs. The viewing permission is not copied.
CDataBuffer::CDataBuffer(const CDataBuffer& other) : CDataBuffer()
{
    *this = other;
}

CDataBuffer& CDataBuffer::operator=(const CDataBuffer& other)
{
    // Self-assignment would otherwise zero its own length below and lose the content.
    if (this == &other)
        return *this;
    m_pView = nullptr;
    // With length zero, Reallocate carries over none of the old content, and a failed allocation
    // leaves an empty buffer.
    m_nLength = 0;
    if (m_nCapacity < other.m_nLength)
        Reallocate(Doubled(m_nCapacity, other.m_nLength));
    if (other.m_nLength != 0)
        std::memcpy(m_pStorage, other.Bytes(), static_cast<size_t>(other.m_nLength));
    m_nLength = other.m_nLength;
    // Readers rewind before reading a copy.
    m_nReadPos = 0;
    return *this;
}

CDataBuffer::~CDataBuffer()
{
    FreeStorage();
}

void CDataBuffer::FreeStorage()
{
    if (m_pStorage != m_aInline)
        delete[] m_pStorage;
    // The capacity is left stale here: Reallocate sets it right after, and the destructor no
    // longer needs it.
    m_pStorage = m_aInline;
}

// New zero-filled storage of the given capacity holding the current content.
void CDataBuffer::Reallocate(uint64_t capacity)
{
    // Allocated before anything is released, so a failure here changes nothing.
    auto* storage = new unsigned char[static_cast<size_t>(capacity)]();
    // Bytes() may be the view, which is how viewed bytes become private; the old storage and the
    // view are therefore given up only after this copy.
    if (m_nLength != 0)
        std::memcpy(storage, Bytes(), static_cast<size_t>(m_nLength));
    FreeStorage();
    m_pStorage = storage;
    m_nCapacity = capacity;
    m_pView = nullptr;
}

// Capacity, read position and whether the bytes are viewed or owned play no part.
bool CDataBuffer::operator==(const CDataBuffer& other) const
{
    return m_nLength == other.m_nLength &&
           (m_nLength == 0 ||
            std::memcmp(Bytes(), other.Bytes(), static_cast<size_t>(m_nLength)) == 0);
}

int CDataBuffer::CompareWith(const CDataBuffer& other) const
{
    const uint64_t common = m_nLength < other.m_nLength ? m_nLength : other.m_nLength;
    if (common != 0)
    {
        const int result = std::memcmp(Bytes(), other.Bytes(), static_cast<size_t>(common));
        // memcmp promises only the sign of its result, so it is reduced to -1 or 1.
        if (result != 0)
            return result < 0 ? -1 : 1;
    }
    // Reached when the common bytes are equal: 01 02 against 01 02 00 gives -1.
    return m_nLength < other.m_nLength ? -1 : m_nLength > other.m_nLength ? 1 : 0;
}

// Since the read position stays, a buffer that is refilled after this needs Rewind before its
// first Get.
void CDataBuffer::Reset()
{
    m_nLength = 0;
    m_pView = nullptr;
}

void CDataBuffer::EnsureBufferSpace(size_t n)
{
    if (n > kMaxCapacity - m_nLength)
        throw std::bad_alloc();
    // The capacity describes m_pStorage, not the view, so a viewing buffer goes on to ExpandBuffer
    // however much room it has.
    if (m_pView == nullptr && m_nCapacity >= m_nLength + n)
        return;
    ExpandBuffer(n);
}

// Reallocates even when there is room, which also copies a view. Capacity 8, length 8 and n = 4
// need 13 bytes and get 16.
void CDataBuffer::ExpandBuffer(size_t n)
{
    if (n > kMaxCapacity - m_nLength - 1)
        throw std::bad_alloc();
    // One spare byte beyond what the values need.
    Reallocate(Doubled(m_nCapacity, m_nLength + n + 1));
}

// The length does not move here: the caller fills the n bytes and then adds them to the length, so
// a failure in between leaves the content intact. The pointer holds only until the next
// reallocation.
unsigned char* CDataBuffer::PrepareAppend(size_t n)
{
    EnsureBufferSpace(n);
    return m_pStorage + m_nLength;
}

// The data must not lie in this buffer's own storage, because growing may free that storage before
// the data is read.
void CDataBuffer::AppendData(const char* data, size_t n)
{
    if (n > kMaxCapacity - m_nLength)
        throw std::bad_alloc();
    if (m_nCapacity < m_nLength + n)
        Reallocate(Doubled(m_nCapacity, m_nLength + n));
    else if (m_pView != nullptr)
    {
        // The view fits the storage already owned, so no allocation is needed; memmove also allows
        // the two to overlap.
        std::memmove(m_pStorage, m_pView, static_cast<size_t>(m_nLength));
        m_pView = nullptr;
    }
    if (n != 0)
        std::memcpy(m_pStorage + m_nLength, data, n);
    m_nLength += n;
}

void CDataBuffer::AssignRefBuffer(char* data, size_t n)
{
    m_nReadPos = 0;
    if (m_bViewPermitted)
    {
        m_pView = reinterpret_cast<unsigned char*>(data);
        // The length may now exceed m_nCapacity, which still tells the size of the unused storage.
        m_nLength = n;
        return;
    }
    Reset();
    AppendData(data, n);
}

char* CDataBuffer::GetWritePtr(size_t n)
{
    m_pView = nullptr;
    m_nLength = 0;
    // One spare byte is kept here too, so n = 8 already leaves the inline array for 16 heap bytes.
    if (m_nCapacity < static_cast<uint64_t>(n) + 1)
        Reallocate(Doubled(m_nCapacity, static_cast<uint64_t>(n) + 1));
    m_nLength = n;
    m_nReadPos = 0;
    return reinterpret_cast<char*>(m_pStorage);
}

void CDataBuffer::Need(size_t n) const
{
    // The first test keeps the unsigned subtraction from wrapping when the position lies past a
    // shortened content. Comparing what is left, rather than position plus n, cannot overflow:
    // length 10 at position 6 allows n = 4 and throws for 5.
    if (m_nReadPos > m_nLength || m_nLength - m_nReadPos < n)
        throw EDataCorruption();
}

// The position moves only once the check has passed. The result points into the view or the
// storage, so it must be used before the buffer changes.
const unsigned char* CDataBuffer::Take(size_t n)
{
    Need(n);
    const unsigned char* data = Bytes() + m_nReadPos;
    m_nReadPos += n;
    return data;
}

// The argument's type picks the overload and with it the stored width: a plain literal 5 goes in
// as a four-byte int, so narrower fields need a cast.
#define TARNIX_DATABUFFER_INT(Type)                                                                \
    void CDataBuffer::Add(Type value)                                                              \
    {                                                                                              \
        Codec::PutInt(*this, value);                                                               \
    }                                                                                              \
    void CDataBuffer::Get(Type& value)                                                             \
    {                                                                                              \
        Codec::TakeInt(*this, value);                                                              \
    }

TARNIX_DATABUFFER_INT(char)
TARNIX_DATABUFFER_INT(unsigned char)
TARNIX_DATABUFFER_INT(short)
TARNIX_DATABUFFER_INT(unsigned short)
TARNIX_DATABUFFER_INT(int)
TARNIX_DATABUFFER_INT(unsigned int)
TARNIX_DATABUFFER_INT(long long)
TARNIX_DATABUFFER_INT(unsigned long long)

#undef TARNIX_DATABUFFER_INT

// Strings.

void CDataBuffer::AddString1(const CString& text)
{
    // The last two arguments are the width of the count field and the largest count it can hold.
    Codec::PutString(*this, text.wc_str(), text.length(), 1, 0xFF);
}

void CDataBuffer::AddString2(const CString& text)
{
    Codec::PutString(*this, text.wc_str(), text.length(), 2, 0xFFFF);
}

void CDataBuffer::AddString4(const CString& text)
{
    Codec::PutString(*this, text.wc_str(), text.length(), 4, 0xFFFFFFFFu);
}

void CDataBuffer::AddStringKey(const CString& text)
{
    // Measured first, so both checks throw before a byte is written. The text "ab" becomes 61 62
    // 00 and adds 3 to the length.
    const size_t n = BufferUtf8Length(text.wc_str(), text.length());
    if (n > kMaxKeyText)
        throw EBufferEncodingError();
    // The terminator is what keeps the parts of a composite key apart; a text that holds the
    // terminator itself cannot be a key part.
    if (text.find(wxUniChar(0)) != wxString::npos)
        throw EBufferEncodingError();
    unsigned char* out = PrepareAppend(n + 1);
    BufferToUtf8(text.wc_str(), text.length(), out, n);
    out[n] = 0;
    m_nLength += n + 1;
}

// Records hold no type marks, so each read must match its write. A five-byte text from AddString2
// begins 00 05; read here, the 00 would pass for the whole count.
void CDataBuffer::GetString1(CString& text)
{
    Codec::TakeString(*this, text, 1);
}

void CDataBuffer::GetString2(CString& text)
{
    Codec::TakeString(*this, text, 2);
}

void CDataBuffer::GetString4(CString& text)
{
    Codec::TakeString(*this, text, 4);
}

// Length-prefixed blocks and fixed-size values.

void CDataBuffer::AddSHA1(const unsigned char* digest)
{
    Codec::PutSHA1(*this, digest);
}

void CDataBuffer::GetSHA1(unsigned char* digest)
{
    Codec::TakeSHA1(*this, digest);
}

// Same form as AddSHA1, so either Get reads what the other Add wrote.
void CDataBuffer::Add(const CIdentity& identity)
{
    Codec::PutSHA1(*this, identity.GetData());
}

void CDataBuffer::Get(CIdentity& identity)
{
    Codec::TakeSHA1(*this, identity.GetData());
}

void CDataBuffer::Add(const CProperties& properties)
{
    Codec::PutProperties(*this, properties);
}

void CDataBuffer::Get(CProperties& properties)
{
    Codec::TakeProperties(*this, properties);
}

void CDataBuffer::Add(CDirectoryDataCmn& listing)
{
    Codec::PutListing(*this, listing);
}

void CDataBuffer::Get(CDirectoryDataCmn& listing)
{
    Codec::TakeListing(*this, listing);
}

void CDataBuffer::Add(const CFilePath& path)
{
    Codec::PutPath(*this, path);
}

void CDataBuffer::Get(CFilePath& path)
{
    Codec::TakePath(*this, path);
}

void CDataBuffer::Add(const CBinaryData& block)
{
    Codec::PutLengthBlock(*this, block.GetData(), block.GetSize(), 4);
}

void CDataBuffer::Get(CBinaryData& block)
{
    size_t n = 0;
    const unsigned char* data = Codec::TakeLengthBlock(*this, 4, n);
    block.SetData(data, n);
}

void CDataBuffer::Add(const CTimestamp& timestamp)
{
    timestamp.AddToBuffer(*this);
}

void CDataBuffer::Get(CTimestamp& timestamp)
{
    timestamp.GetFromBuffer(*this);
}

void CTimestamp::AddToBuffer(CDataBuffer& buffer) const
{
    // The unsigned short type selects the two-byte Add, making 14 bytes in all, the year first.
    unsigned short fields[7];
    GetUTCFields(fields);
    for (unsigned short field : fields)
        buffer.Add(field);
}

void CTimestamp::GetFromBuffer(CDataBuffer& buffer)
{
    unsigned short f[7];
    // All seven fields are read before the year is judged, so the position ends behind the
    // timestamp even when it reads as unset; a record that is too short throws before this object
    // changes.
    for (unsigned short& field : f)
        buffer.Get(field);
    if (f[0] < 1900 || f[0] > 2200)
        SetZero();
    else
        *this = CTimestamp(f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
}

void CDataBuffer::Add(const CArray<unsigned int>& values)
{
    Codec::PutUIntArray(*this, values);
}

void CDataBuffer::Get(CArray<unsigned int>& values)
{
    Codec::TakeUIntArray(*this, values);
}

// Helpers.

unsigned long long CDataBuffer::ByteSwapUInt64(unsigned long long value)
{
    // The qualifier is needed: the bare name would find this member and recurse without end.
    return VCM::ByteSwapUInt64(value);
}

// Each byte takes three columns in both lines, so a character stands under its first hex digit: 41
// 0a gives "  41 0a " above "# A  .  ". An empty buffer gives an empty text.
void CDataBuffer::GetAsString(CString& text) const
{
    text.clear();
    const unsigned char* bytes = Bytes();
    const size_t length = static_cast<size_t>(m_nLength);
    for (size_t start = 0; start < length; start += 25)
    {
        const size_t end = start + 25 < length ? start + 25 : length;
        wxString hex = L"  ";
        wxString chars = L"# ";
        for (size_t i = start; i < end; ++i)
        {
            static const wchar_t kDigits[] = L"0123456789abcdef";
            hex += kDigits[bytes[i] >> 4];
            hex += kDigits[bytes[i] & 0x0F];
            hex += L' ';
            chars += bytes[i] >= 32 && bytes[i] <= 126 ? wxUniChar(bytes[i]) : wxUniChar('.');
            chars += L"  ";
        }
        text += hex;
        text += L'\n';
        text += chars;
        text += L'\n';
    }
}

void CDataBuffer::SetFromString(const CString& text)
{
    Reset();
    // The first digit of an unfinished pair, or -1. Skipped characters do not break a pair, so "4
    // f" gives the byte 4f; a last digit without a partner is dropped.
    int high = -1;
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it)
    {
        const wxUniChar ch = *it;
        int digit = -1;
        if (ch >= '0' && ch <= '9')
            digit = static_cast<int>(ch.GetValue() - '0');
        else if (ch >= 'a' && ch <= 'f')
            digit = static_cast<int>(ch.GetValue() - 'a' + 10);
        if (digit < 0)
            continue;
        if (high < 0)
            high = digit;
        else
        {
            // The cast selects the one-byte Add; the int result of the sum would append four
            // bytes.
            Add(static_cast<unsigned char>(high * 16 + digit));
            high = -1;
        }
    }
}

void CDataBuffer::Get(TIntegration& integration)
{
    Codec::TakeIntegration(*this, integration);
}

void CDataBuffer::Get(TIntegrations& integrations)
{
    Codec::TakeIntegrations(*this, integrations);
}

} // namespace TARNIX::VCM
