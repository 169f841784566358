/*
 * Builds and reads protocol messages held in one of three places: a small inline area, a
 * reference-counted heap block, or bytes viewed at the caller's address. An append first makes the
 * bytes private and large enough, then writes past the current end, and only then raises the
 * length, so a value that fails halfway is not part of the message. Reads compare the bytes left
 * with the bytes wanted before they move the read position. Copies share a heap block until a
 * write separates them, which is why code that changes bytes goes through PrepareWrite or checks
 * the share count itself.
 */
#include "vcm/VCMBuffer.h"

#include "vcm/VCMArray.h"
#include "vcm/VCMBinaryData.h"
#include "vcm/VCMByteOrder.h"
#include "vcm/VCMChecksum.h"
#include "vcm/VCMDigest.h"
#include "vcm/VCMDirectoryDataCmn.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMIntegration.h"
#include "vcm/VCMProperties.h"
#include "vcm/VCMTimestamp.h"
#include "vcm/VCMUtf8.h"
#include "vcm/VCMValueCodec.h"

#include <snappy.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>
#include <utility>

namespace TARNIX::VCM
{

namespace
{

// Above this a doubling capacity could overflow; no message comes near it.
constexpr uint64_t kMaxCapacity = uint64_t(1) << 62;
constexpr size_t kMaxShortLength = 0xFFFF;
// The length of a byte block shares its 16-bit word with the compression flag, so it has 15 bits
// and ends at 32767, where a string's length may reach 65535.
constexpr size_t kMaxBlockStored = 0x7FFF;
constexpr unsigned kCompressedFlag = 0x8000;

// Header and bytes come from one allocation, so a single free releases both. The count of 1 stands
// for the caller, which must store the block in a buffer or free it.
CBuffer::TBlock* AllocBlock(uint64_t capacity)
{
    void* memory = std::calloc(1, sizeof(CBuffer::TBlock) + static_cast<size_t>(capacity));
    if (memory == nullptr)
        throw std::bad_alloc();
    auto* block = static_cast<CBuffer::TBlock*>(memory);
    block->m_nCapacity = capacity;
    block->m_nRefs = 1;
    return block;
}

// Doubles from the current capacity until the need is met, which keeps the cost of many small
// appends low: from 16 with 100 needed it goes 32, 64, 128. The limit check comes first, as the
// doubling could otherwise wrap and never end.
uint64_t GrownCapacity(uint64_t start, uint64_t needed)
{
    if (needed > kMaxCapacity)
        throw std::bad_alloc();
    uint64_t capacity = start < CBuffer::kInlineSize ? CBuffer::kInlineSize : start;
    while (capacity < needed)
        capacity *= 2;
    return capacity;
}

// Storage for a received message of n bytes, written whole at once: n rounded up to a cache
// line. Nothing is appended to such a message as a rule, so doubling would only leave half of
// the storage unused; and the storage of a received data block may be handed to another
// thread and queued there, where unused halves add up.
uint64_t FittedCapacity(uint64_t n)
{
    if (n > kMaxCapacity)
        throw std::bad_alloc();
    // 100 becomes 128 and 128 stays 128; 0 stays 0 here and is then raised to the inline size.
    const uint64_t capacity = (n + 63) & ~uint64_t(63);
    return capacity < CBuffer::kInlineSize ? CBuffer::kInlineSize : capacity;
}

// The cast to unsigned turns a negative wchar_t into a large value, so it counts as non-ASCII on
// platforms where the type is signed.
bool IsAscii(const wchar_t* text, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (static_cast<unsigned long>(text[i]) >= 0x80)
            return false;
    return true;
}

} // namespace

size_t BufferUtf8Length(const wchar_t* text, size_t count)
{
    if (IsAscii(text, count))
        return count;
    const size_t n = Utf8EncodedLength(text, count);
    if (n == kUtf8NoForm)
        throw EBufferEncodingError();
    return n;
}

void BufferToUtf8(const wchar_t* text, size_t count, unsigned char* out, size_t n)
{
    // A non-ASCII character takes more UTF-8 bytes than wide units, so equal counts are a cheap
    // first sign of pure ASCII; the scan confirms it.
    if (n == count && IsAscii(text, count))
    {
        for (size_t i = 0; i < count; ++i)
            out[i] = static_cast<unsigned char>(text[i]);
        return;
    }
    // The encoder's output must fit the room reserved for n bytes, so the length is measured
    // again. A caller must pass the n that BufferUtf8Length gave for the same text.
    if (Utf8EncodedLength(text, count) != n)
        throw EBufferEncodingError();
    Utf8Encode(out, text, count);
}

void BufferFromUtf8(const unsigned char* data, size_t n, wxString& text)
{
    // Text ends at the first zero byte. Bytes after it are dropped without being checked as UTF-8.
    const void* zero = std::memchr(data, 0, n);
    if (zero != nullptr)
        n = static_cast<const unsigned char*>(zero) - data;
    // ASCII is its own wide form: a short text is widened on the stack as it is checked,
    // without a conversion.
    constexpr size_t kShort = 256;
    if (n <= kShort)
    {
        wchar_t widened[kShort];
        size_t i = 0;
        for (; i < n && data[i] < 0x80; ++i)
            widened[i] = static_cast<wchar_t>(data[i]);
        // The loop stops early at the first non-ASCII byte; the text then takes the full decoder
        // below, from its start.
        if (i == n)
        {
            text.assign(widened, n);
            return;
        }
    }
    else
    {
        bool ascii = true;
        for (size_t i = 0; i < n && ascii; ++i)
            ascii = data[i] < 0x80;
        if (ascii)
        {
            text.assign(std::wstring(data, data + n).c_str(), n);
            return;
        }
    }
    std::wstring wide;
    // Each decoded character uses up at least one byte, so n wide characters are always enough
    // room.
    wide.reserve(n);
    if (!Utf8Decode(data, n, wide))
        throw EBufferEncodingError();
    text.assign(wide.data(), wide.size());
}

CString EBufferCorruption::GetErrorMessage() const
{
    return L"Message buffer corruption detected";
}

CString EBufferSizeError::GetErrorMessage() const
{
    return L"Message buffer has exceeded max size";
}

CBuffer::CBuffer() {}

// The member initializers have already made this an empty inline message, so the assignment finds
// no old block to release.
CBuffer::CBuffer(const CBuffer& other)
{
    *this = other;
}

CBuffer& CBuffer::operator=(const CBuffer& other)
{
    if (this == &other)
        return *this;
    // Only a heap block can be shared; viewed and inline bytes are copied instead, so the copy
    // does not depend on the lifetime of the viewed memory.
    if (other.m_pView == nullptr && other.m_pBlock != nullptr)
    {
        // If both buffers already hold this block, the count goes up and then down again, for
        // example 2, 3, 2, and the block survives.
        ++other.m_pBlock->m_nRefs;
        DropBlock();
        m_pBlock = other.m_pBlock;
    }
    else
    {
        DropBlock();
        const size_t n = static_cast<size_t>(other.m_nLength);
        if (n > kInlineSize)
            m_pBlock = AllocBlock(GrownCapacity(kInlineSize, n));
        std::memcpy(m_pBlock ? m_pBlock->Data() : m_aInline, other.Bytes(), n);
    }
    m_pView = nullptr;
    m_nLength = other.m_nLength;
    // The copy starts reading at its own body, wherever the source's read position is.
    m_nReadPos = kHeaderSize;
    return *this;
}

CBuffer::~CBuffer()
{
    DropBlock();
}

// Compares the message bytes with the header, so a different checksum or caller id makes two
// messages unequal. The read position and the kind of storage do not count.
bool CBuffer::operator==(const CBuffer& other) const
{
    return m_nLength == other.m_nLength &&
           std::memcmp(Bytes(), other.Bytes(), static_cast<size_t>(m_nLength)) == 0;
}

void CBuffer::DropBlock()
{
    if (m_pBlock != nullptr && --m_pBlock->m_nRefs == 0)
        std::free(m_pBlock);
    m_pBlock = nullptr;
}

void CBuffer::Swap(CBuffer& other) noexcept
{
    std::swap(m_pBlock, other.m_pBlock);
    std::swap(m_aInline, other.m_aInline);
    std::swap(m_pView, other.m_pView);
    std::swap(m_nLength, other.m_nLength);
    std::swap(m_nReadPos, other.m_nReadPos);
}

void CBuffer::CopyBeforeWrite()
{
    // A view is left alone here, because PrepareWrite makes its private copy; inline bytes and a
    // block with one holder are private already.
    if (m_pView != nullptr || m_pBlock == nullptr || m_pBlock->m_nRefs <= 1)
        return;
    TBlock* copy = AllocBlock(m_pBlock->m_nCapacity);
    std::memcpy(copy->Data(), m_pBlock->Data(), static_cast<size_t>(m_nLength));
    DropBlock();
    m_pBlock = copy;
}

// Must run before any byte is changed in place. Afterwards the bytes belong to this buffer alone
// and the message is at least a whole header long, which the header setters and the checksum rely
// on.
void CBuffer::PrepareWrite()
{
    if (m_pView != nullptr)
    {
        // The viewed bytes belong to the caller: a write goes to a private copy.
        const unsigned char* view = m_pView;
        const size_t n = static_cast<size_t>(m_nLength);
        m_pView = nullptr;
        if (n > kInlineSize)
            m_pBlock = AllocBlock(GrownCapacity(kInlineSize, n));
        std::memcpy(Bytes(), view, n);
    }
    else
        CopyBeforeWrite();
    if (m_nLength < kHeaderSize)
    {
        // A short received message gets a whole header before anything is written.
        std::memset(Bytes() + m_nLength, 0, kHeaderSize - static_cast<size_t>(m_nLength));
        m_nLength = kHeaderSize;
    }
}

void CBuffer::Grow(size_t needed)
{
    TBlock* block =
        AllocBlock(GrownCapacity(m_pBlock ? m_pBlock->m_nCapacity : kInlineSize, needed));
    // The old bytes are copied before the old block is dropped, since this buffer may be its last
    // holder. The new block has one holder, so growing also ends any sharing.
    std::memcpy(block->Data(), Bytes(), static_cast<size_t>(m_nLength));
    DropBlock();
    m_pBlock = block;
}

void CBuffer::EnsureBufferSpace(size_t n)
{
    if (m_pView != nullptr)
        return;
    // Written as a subtraction so that a huge n cannot wrap the sum below and pass as a small
    // need.
    if (n > kMaxCapacity - m_nLength)
        throw std::bad_alloc();
    const uint64_t needed = m_nLength + n;
    if (m_pBlock == nullptr ? needed > kInlineSize : m_pBlock->m_nCapacity < needed)
        Grow(static_cast<size_t>(needed));
}

void CBuffer::ExpandBuffer(size_t n)
{
    EnsureBufferSpace(n);
}

// Gives up a shared message instead of copying it, for a caller about to build a new one. A
// message that is private, inline or a view keeps its content.
void CBuffer::ReleaseIfNotPrivate()
{
    if (m_pView != nullptr || m_pBlock == nullptr || m_pBlock->m_nRefs <= 1)
        return;
    // What remains is a fresh header-only message.
    DropBlock();
    std::memset(m_aInline, 0, sizeof m_aInline);
    m_nLength = kHeaderSize;
    m_nReadPos = kHeaderSize;
}

// The order matters: while a view is set EnsureBufferSpace does nothing, so the view must first
// become a private copy. The length stays as it was, and the caller raises it after writing.
unsigned char* CBuffer::PrepareAppend(size_t n)
{
    PrepareWrite();
    EnsureBufferSpace(n);
    return Bytes() + m_nLength;
}

void CBuffer::Need(size_t n) const
{
    // The read position starts at 8 even when a received message has only 3 bytes. The first test
    // catches that case, where the unsigned subtraction would wrap to a huge remainder.
    if (m_nReadPos > m_nLength || m_nLength - m_nReadPos < n)
        throw EBufferCorruption();
}

// The result points into the message's storage rather than to a copy, so it must be used before
// the buffer is written or its storage replaced.
const unsigned char* CBuffer::Take(size_t n)
{
    Need(n);
    const unsigned char* data = Bytes() + m_nReadPos;
    m_nReadPos += n;
    return data;
}

void CBuffer::Reset()
{
    if (m_pView != nullptr)
    {
        // The header is saved on the stack because Bytes() means the buffer's own storage once the
        // view is cleared. Of a 5-byte view, the last 3 header bytes become zero.
        unsigned char header[kHeaderSize] = {};
        std::memcpy(header, m_pView, m_nLength < kHeaderSize ? m_nLength : kHeaderSize);
        m_pView = nullptr;
        if (m_pBlock != nullptr && m_pBlock->m_nRefs > 1)
            DropBlock();
        std::memcpy(Bytes(), header, kHeaderSize);
    }
    else if (m_nLength < kHeaderSize)
    {
        // Filling up a short header changes bytes, so a shared block is copied first. With a whole
        // header only the length changes, and a shared block can stay shared until the next write.
        CopyBeforeWrite();
        std::memset(Bytes() + m_nLength, 0, kHeaderSize - static_cast<size_t>(m_nLength));
    }
    m_nLength = kHeaderSize;
}

char* CBuffer::GetWritePtr(size_t n)
{
    // The old content is about to be overwritten whole, so a view or a shared block is let go
    // without copying it.
    m_pView = nullptr;
    if (m_pBlock != nullptr && m_pBlock->m_nRefs > 1)
        DropBlock();
    if (m_pBlock != nullptr && m_pBlock->m_nCapacity < n)
    {
        const uint64_t capacity = FittedCapacity(n);
        DropBlock();
        m_pBlock = AllocBlock(capacity);
    }
    else if (m_pBlock == nullptr && n > kInlineSize)
        m_pBlock = AllocBlock(FittedCapacity(n));
    // The length already counts all n bytes, so the caller must fill them before the message is
    // read. An n below 8 is accepted, and missing header bytes then read as zero.
    m_nLength = n;
    m_nReadPos = kHeaderSize;
    return reinterpret_cast<char*>(Bytes());
}

// Dropping the block first keeps the rule that a buffer with a view holds no block, so
// PrepareWrite can set a new one without leaking the old.
void CBuffer::SetRefData(char* data, size_t n)
{
    DropBlock();
    m_pView = reinterpret_cast<unsigned char*>(data);
    m_nLength = n;
    m_nReadPos = kHeaderSize;
}

void CBuffer::SetHeaderWord(size_t offset, uint64_t value, size_t width)
{
    // Guarantees 8 header bytes of the buffer's own, so the word lies inside the message even if
    // that was shorter before.
    PrepareWrite();
    PutBE(Bytes() + offset, value, width);
}

uint64_t CBuffer::GetHeaderWord(size_t offset, size_t width) const
{
    // Nearly always the header is whole: the word is read where it lies.
    if (offset + width <= m_nLength)
        return GetBE(Bytes() + offset, width);
    // A short received message reads as if its missing header bytes were zero.
    unsigned char field[8] = {};
    // With 5 bytes received and byte 4 equal to 0x12, the handle at offset 4 reads as 0x1200: the
    // missing byte is the low one in big-endian order.
    for (size_t i = 0; i < width && offset + i < m_nLength; ++i)
        field[i] = Bytes()[offset + i];
    return GetBE(field, width);
}

void CBuffer::SetHandle(unsigned short handle)
{
    SetHeaderWord(4, handle, 2);
}

unsigned short CBuffer::GetHandle() const
{
    return static_cast<unsigned short>(GetHeaderWord(4, 2));
}

void CBuffer::SetMsgCode(unsigned short code)
{
    SetHeaderWord(6, code, 2);
}

unsigned short CBuffer::GetMsgCode() const
{
    return static_cast<unsigned short>(GetHeaderWord(6, 2));
}

// The caller id uses the same four bytes as the checksum, so whichever of SetCallerID,
// CalculateCRC and ZeroCRC runs last decides what they hold.
void CBuffer::SetCallerID(unsigned int id)
{
    SetHeaderWord(0, id, 4);
}

unsigned int CBuffer::GetCallerID() const
{
    return static_cast<unsigned int>(GetHeaderWord(0, 4));
}

unsigned int CBuffer::CalculateCRC()
{
    PrepareWrite();
    // The sum covers handle, message code and body, so it must be taken after the last change to
    // any of them. It leaves out its own four bytes, so storing it does not alter the result.
    const unsigned int crc = Adler32(1, Bytes() + 4, static_cast<size_t>(m_nLength - 4));
    PutBE(Bytes(), crc, 4);
    return crc;
}

bool CBuffer::CheckCRC() const
{
    // A message without a whole header fails at once, which also keeps the length minus 4 below
    // from wrapping.
    if (m_nLength < kHeaderSize)
        return false;
    const unsigned int crc = Adler32(1, Bytes() + 4, static_cast<size_t>(m_nLength - 4));
    return GetBE(Bytes(), 4) == crc;
}

void CBuffer::ZeroCRC()
{
    SetHeaderWord(0, 0, 4);
}

// Integers.

#define TARNIX_BUFFER_INT(Type)                                                                    \
    void CBuffer::Add(Type value)                                                                  \
    {                                                                                              \
        Codec::PutInt(*this, value);                                                               \
    }                                                                                              \
    void CBuffer::Get(Type& value)                                                                 \
    {                                                                                              \
        Codec::TakeInt(*this, value);                                                              \
    }

// Plain char is a type of its own in C++, distinct from unsigned char, so it needs its own pair of
// methods.
TARNIX_BUFFER_INT(unsigned char)
TARNIX_BUFFER_INT(char)
TARNIX_BUFFER_INT(short)
TARNIX_BUFFER_INT(unsigned short)
TARNIX_BUFFER_INT(int)
TARNIX_BUFFER_INT(unsigned int)
TARNIX_BUFFER_INT(long long)
TARNIX_BUFFER_INT(unsigned long long)

#undef TARNIX_BUFFER_INT

void CBuffer::Add(bool value)
{
    // The cast selects the one-byte overload. Without it the expression is an int and four bytes
    // would be written.
    Add(static_cast<unsigned char>(value ? 1 : 0));
}

void CBuffer::Get(bool& value)
{
    unsigned char byte = 0;
    Get(byte);
    value = byte != 0;
}

// Strings.

void CBuffer::Add(const CString& text)
{
    Codec::PutString(*this, text.wc_str(), text.length(), 2, kMaxShortLength);
}

void CBuffer::Add(const wxString& text)
{
    Codec::PutString(*this, text.wc_str(), text.length(), 2, kMaxShortLength);
}

void CBuffer::Add(const wchar_t* text, int count)
{
    // Null is tested before the count, so wcslen never gets a null pointer. A negative count stops
    // at the first zero character, while an explicit count is taken as given.
    if (text == nullptr)
        count = 0;
    else if (count < 0)
        count = static_cast<int>(std::wcslen(text));
    Codec::PutString(*this, text, static_cast<size_t>(count), 2, kMaxShortLength);
}

void CBuffer::AddRaw(const CString& text)
{
    const size_t n = BufferUtf8Length(text.wc_str(), text.length());
    // One byte more than the text is reserved for the closing zero, which is also counted in the
    // length.
    unsigned char* out = PrepareAppend(n + 1);
    BufferToUtf8(text.wc_str(), text.length(), out, n);
    out[n] = 0;
    m_nLength += n + 1;
}

// The bytes go in as they are, with no length field and no UTF-8 check, so the reader must know
// from the message where they end.
void CBuffer::AppendUTF8TextData(const char* data, size_t n)
{
    unsigned char* out = PrepareAppend(n);
    if (n != 0)
        std::memcpy(out, data, n);
    m_nLength += n;
}

void CBuffer::AppendUnicodeTextData(const wchar_t* text, size_t n)
{
    const size_t bytes = BufferUtf8Length(text, n);
    // The extra byte is only the spare room BufferToUtf8 asks for. It is not counted, so the next
    // append starts directly after the text.
    unsigned char* out = PrepareAppend(bytes + 1);
    BufferToUtf8(text, n, out, bytes);
    m_nLength += bytes;
}

void CBuffer::Get(CString& text)
{
    Codec::TakeString(*this, text, 2);
}

// Length-prefixed blocks and fixed-size values.

void CBuffer::AddSHA1(const unsigned char* digest)
{
    Codec::PutSHA1(*this, digest);
}

void CBuffer::GetSHA1(unsigned char* digest)
{
    Codec::TakeSHA1(*this, digest);
}

void CBuffer::Add(const CIdentity& identity)
{
    Codec::PutSHA1(*this, identity.GetData());
}

void CBuffer::Get(CIdentity& identity)
{
    Codec::TakeSHA1(*this, identity.GetData());
}

void CBuffer::Add(const CProperties& properties)
{
    Codec::PutProperties(*this, properties);
}

void CBuffer::Get(CProperties& properties)
{
    Codec::TakeProperties(*this, properties);
}

void CBuffer::Add(CDirectoryDataCmn& listing)
{
    Codec::PutListing(*this, listing);
}

void CBuffer::Get(CDirectoryDataCmn& listing)
{
    Codec::TakeListing(*this, listing);
}

void CBuffer::Add(const CFilePath& path)
{
    Codec::PutPath(*this, path);
}

void CBuffer::Get(CFilePath& path)
{
    Codec::TakePath(*this, path);
}

// Byte blocks.

void CBuffer::Add(const CBinaryData& block, bool compress)
{
    const size_t size = block.GetSize();
    const char* data = reinterpret_cast<const char*>(block.GetData());
    if (!compress)
    {
        // Bit 15 of the length word marks compression, so a plain block of 32768 bytes would read
        // back as an empty compressed one.
        if (size > kMaxBlockStored)
            throw EBufferSizeError();
        Codec::PutLengthBlock(*this, data, size, 2);
        return;
    }
    // The compressed size is known only afterwards, so room for the worst case is reserved and the
    // length grows just by what was used. If the result is too long, the exception leaves the
    // message length unchanged.
    unsigned char* out = PrepareAppend(2 + snappy::MaxCompressedLength(size));
    size_t stored = 0;
    snappy::RawCompress(size != 0 ? data : "", size, reinterpret_cast<char*>(out + 2), &stored);
    if (stored > kMaxBlockStored)
        throw EBufferSizeError();
    // The length word is written last, once the size is known: 100 stored bytes give 0x8064.
    PutBE(out, kCompressedFlag | stored, 2);
    m_nLength += 2 + stored;
}

const unsigned char* CBuffer::GetBlockBytes(bool& compressed, size_t& stored)
{
    Need(2);
    const unsigned word = static_cast<unsigned>(GetBE(Bytes() + m_nReadPos, 2));
    compressed = (word & kCompressedFlag) != 0;
    stored = word & kMaxBlockStored;
    // The read position has not moved yet, so the two bytes of the length word are counted again
    // along with the data.
    Need(2 + stored);
    const unsigned char* data = Bytes() + m_nReadPos + 2;
    if (compressed)
    {
        // Validate before reserving anything: the claimed length comes from outside.
        size_t length = 0;
        const char* source = reinterpret_cast<const char*>(data);
        if (!snappy::GetUncompressedLength(source, stored, &length) ||
            length > kMaxUncompressedBlock || !snappy::IsValidCompressedBuffer(source, stored))
            throw EBufferCorruption();
    }
    // The position moves only after all checks, so a rejected block leaves it at the block's
    // length word.
    m_nReadPos += 2 + stored;
    return data;
}

namespace
{

void Uncompress(const unsigned char* data, size_t stored, CBinaryData& block)
{
    const char* source = reinterpret_cast<const char*>(data);
    size_t length = 0;
    // GetBlockBytes has already validated this stream and limited its length, so the result is not
    // tested again and the allocation below stays within kMaxUncompressedBlock.
    snappy::GetUncompressedLength(source, stored, &length);
    if (length == 0)
    {
        block.SetData(nullptr, 0);
        return;
    }
    void* out = block.Allocate(length, false);
    if (!snappy::RawUncompress(source, stored, static_cast<char*>(out)))
        throw EBufferCorruption();
}

} // namespace

void CBuffer::Get(CBinaryData& block)
{
    bool compressed = false;
    size_t stored = 0;
    const unsigned char* data = GetBlockBytes(compressed, stored);
    if (compressed)
        Uncompress(data, stored, block);
    else
        block.SetData(data, stored);
}

// For a short inline message the view points into this object itself, so a Swap changes the bytes
// under it just as a write does.
void CBuffer::GetAsRef(CBinaryData& block)
{
    bool compressed = false;
    size_t stored = 0;
    const unsigned char* data = GetBlockBytes(compressed, stored);
    if (compressed)
        Uncompress(data, stored, block);
    else
        block.SetView(data, stored);
}

// Timestamps and lists.

void CBuffer::Add(const CTimestamp& timestamp)
{
    timestamp.AddToBuffer(*this);
}

void CBuffer::Get(CTimestamp& timestamp)
{
    timestamp.GetFromBuffer(*this);
}

void CTimestamp::AddToBuffer(CBuffer& buffer) const
{
    // The seven fields take 14 bytes, in the order in which the constructor called by
    // GetFromBuffer expects them.
    unsigned short fields[7];
    GetUTCFields(fields);
    for (unsigned short field : fields)
        buffer.Add(field);
}

void CTimestamp::GetFromBuffer(CBuffer& buffer)
{
    unsigned short f[7];
    for (unsigned short& field : f)
        buffer.Get(field);
    // Only the first field decides whether the timestamp is unset. All seven have been read by
    // then, so the next Get starts at the right place either way.
    if (f[0] == 0)
        SetZero();
    else
        *this = CTimestamp(f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
}

void CBuffer::Add(const CArray<unsigned int>& values)
{
    Codec::PutUIntArray(*this, values);
}

void CBuffer::Get(CArray<unsigned int>& values)
{
    Codec::TakeUIntArray(*this, values);
}

// This order is the wire form. The extra revisions carry their own count, so the size varies: with
// two of them the record takes 12 + 4 + 8 = 24 bytes.
void CBuffer::Add(const TIntegration& integration)
{
    Add(integration.m_nStreamID);
    Add(integration.m_nFileID);
    Add(integration.m_nRevision);
    Add(integration.m_arrExtraRevisions);
}

void CBuffer::Add(const TIntegrations& integrations)
{
    // The count is written even for an empty list, which then consists of these four bytes alone.
    Add(static_cast<unsigned int>(integrations.GetCount()));
    for (int i = 0; i < integrations.GetCount(); ++i)
        Add(integrations[i]);
}

void CBuffer::Add(const TDisplayIntegration& integration)
{
    Add(integration.m_nNumber);
    Add(integration.m_path);
    Add(integration.m_strText);
}

// Reads in the order the matching Add writes. If a later member fails, the earlier ones already
// hold the new values.
void CBuffer::Get(TDisplayIntegration& integration)
{
    Get(integration.m_nNumber);
    Get(integration.m_path);
    Get(integration.m_strText);
}

void CBuffer::Get(TIntegration& integration)
{
    Codec::TakeIntegration(*this, integration);
}

void CBuffer::Get(TIntegrations& integrations)
{
    Codec::TakeIntegrations(*this, integrations);
}

} // namespace TARNIX::VCM
