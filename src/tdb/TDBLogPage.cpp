/*
 * Encodes log commands into a fixed page and decodes them back, with m_nUsed as the shared
 * boundary between the two sides. A writer checks and converts its input first, then reserves its
 * bytes through Room and fills them in big-endian order. CalculateCRC seals the page once the last
 * append or state change is done. On the way back, bytes are loaded into the buffer and CheckCRC
 * must run before decoding, because it takes over the used size that bounds DecodeCmd.
 * RepairTornStateChange relies on that same size and walks the commands with the same decoder.
 */
#include "tdb/TDBLogPage.h"

#include "vcm/VCMByteOrder.h"
#include "vcm/VCMChecksum.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "tdb/TDBError.h"
#include "vcm/VCMBuffer.h"

namespace TARNIX::TDB
{

namespace
{

constexpr size_t kMaxFilePaths = 4096 - 6 - 9; // both paths of a file command on an empty page
constexpr size_t kMaxChunk = 4096 - 6 - 11;    // bytes of one large-object chunk command
constexpr size_t kMaxName = 255;               // one-byte length field
constexpr size_t kMaxKey = 255;                // one-byte length field

// The changes a begin command may go through as its transaction moves on.
bool IsStateStep(unsigned char from, unsigned char to)
{
    // Commit and abort are final, and after cmdTxnPreCommit2 only the commit remains: 3 to 4
    // passes, 3 to 5 does not. Both ChangeLogCmdAtPos and the torn-write repair rely on this
    // table, so a new step here widens both.
    return (from == cmdTxnBegin && (to == cmdTxnPreCommit1 || to == cmdTxnAbort)) ||
           (from == cmdTxnPreCommit1 && (to == cmdTxnPreCommit2 || to == cmdTxnAbort)) ||
           (from == cmdTxnPreCommit2 && to == cmdTxnCommit);
}

// Thrown for input that no page could take. Writers return false instead when the command would
// fit on an emptier page, so a caller can answer false with a fresh page but gains nothing by
// retrying after this.
[[noreturn]] void RefuseOversize()
{
    throw EDatabaseError(static_cast<const CTable*>(nullptr), ERR_LOG_COMMAND_TOO_LONG);
}

// UTF-8 form of a text for the log. A zero byte could not be read back as the same text, so
// such a text is refused like any text that does not convert.
std::string ToUtf8(const VCM::CString& text)
{
    const size_t n = VCM::BufferUtf8Length(text.wc_str(), text.length());
    // The spare byte lies beyond the capacity n given to the converter. It has to be cut off again
    // before the search for zero bytes, which would otherwise find it and refuse every text.
    std::string out(n + 1, '\0');
    VCM::BufferToUtf8(text.wc_str(), text.length(), reinterpret_cast<unsigned char*>(&out[0]), n);
    out.resize(n);
    if (out.find('\0') != std::string::npos)
    {
        throw VCM::EBufferEncodingError();
    }
    return out;
}

// Bounded reader over the used bytes of a page: every take is checked before it reads.
class CReader
{
public:
    CReader(const unsigned char* page, size_t pos, size_t end)
        : m_pPage(page), m_nPos(pos), m_nEnd(end)
    {
    }
    // Compares n with the bytes left instead of adding it to the position, so a huge n cannot wrap
    // around. The first test keeps the subtraction from going below zero.
    bool Has(size_t n) const { return m_nPos <= m_nEnd && m_nEnd - m_nPos >= n; }
    bool Num(int width, uint64_t& value)
    {
        if (!Has(static_cast<size_t>(width)))
        {
            return false;
        }
        value = VCM::GetBE(m_pPage + m_nPos, static_cast<size_t>(width));
        m_nPos += static_cast<size_t>(width);
        return true;
    }
    // The cast drops high bits silently, so width must not exceed the size of T. On failure value
    // keeps what it had and the position stays put.
    template <typename T>
    bool Get(int width, T& value)
    {
        uint64_t v = 0;
        if (!Num(width, v))
        {
            return false;
        }
        value = static_cast<T>(v);
        return true;
    }
    // n bytes in place; null when they run past the end.
    const unsigned char* Bytes(size_t n)
    {
        if (!Has(n))
        {
            return nullptr;
        }
        // For n of 0 this is a valid pointer even at the very end of the used bytes, so null means
        // failure only and an empty key or chunk decodes normally.
        const unsigned char* at = m_pPage + m_nPos;
        m_nPos += n;
        return at;
    }
    // A text of n UTF-8 bytes; false when it runs past the end, holds a zero byte or is not
    // UTF-8.
    bool Text(size_t n, VCM::CString& text)
    {
        const unsigned char* at = Bytes(n);
        if (!at)
        {
            return false;
        }
        if (n == 0)
        {
            text.clear();
            return true;
        }
        if (std::memchr(at, 0, n))
        {
            return false;
        }
        try
        {
            VCM::BufferFromUtf8(at, n, text);
        }
        catch (const VCM::EBufferEncodingError&)
        {
            // Turned into a plain false so that damaged text ends as a malformed command and no
            // exception leaves the decoder. The position is already past the bytes, so the reader
            // is not meant to be used further.
            return false;
        }
        return true;
    }
    size_t Pos() const { return m_nPos; }

private:
    const unsigned char* m_pPage; // page bytes
    size_t m_nPos;                // next byte to read
    size_t m_nEnd;                // one past the last readable byte
};

} // namespace

CLogPage::CLogPage()
{
    Reset();
}

void CLogPage::Reset()
{
    // Clears the end-mark bytes along with the page. The tail behind the used bytes must be zero
    // too, since the checksum runs over the whole page and Room does not clear what it hands out.
    std::memset(m_aPage, 0, sizeof(m_aPage));
    m_nUsed = kFirstCmd;
}

// Reserves n bytes and counts them as used at once, so the caller has to fill all of them and must
// do anything that can fail beforehand. With 4090 bytes used, a request for 5 returns offset 4090
// and leaves 4095 used; a request for 9 returns null and changes nothing. The end-mark bytes
// behind the page are never handed out.
unsigned char* CLogPage::Room(size_t n)
{
    if (n > static_cast<size_t>(kPageSize - m_nUsed))
    {
        return nullptr;
    }
    unsigned char* at = m_aPage + m_nUsed;
    m_nUsed = static_cast<unsigned short>(m_nUsed + n);
    return at;
}

bool CLogPage::WriteTxnCmd(TCommand code, unsigned int txn, unsigned short* offset)
{
    // Taken before Room moves m_nUsed: this is the position of the code byte, which
    // ChangeLogCmdAtPos needs later to advance the transaction. The caller's offset is written
    // only on success.
    const unsigned short at = m_nUsed;
    unsigned char* p = Room(5);
    if (!p)
    {
        return false;
    }
    if (offset)
    {
        *offset = at;
    }
    p[0] = static_cast<unsigned char>(code);
    VCM::PutBE(p + 1, txn, 4);
    return true;
}

bool CLogPage::WritePageCmd(TCommand code, unsigned int txn, unsigned int page)
{
    unsigned char* p = Room(9);
    if (!p)
    {
        return false;
    }
    p[0] = static_cast<unsigned char>(code);
    VCM::PutBE(p + 1, txn, 4);
    VCM::PutBE(p + 5, page, 4);
    return true;
}

bool CLogPage::WriteBinPageCmd(TCommand code, unsigned int txn, unsigned long long page)
{
    unsigned char* p = Room(13);
    if (!p)
    {
        return false;
    }
    p[0] = static_cast<unsigned char>(code);
    VCM::PutBE(p + 1, txn, 4);
    VCM::PutBE(p + 5, page, 8);
    return true;
}

// Logs a reference to the page image, not the image itself: where it is stored and the checksum to
// verify it against.
bool CLogPage::WriteDataCmd(TCommand code, unsigned int txn, unsigned int page,
                            unsigned long long imagePos, unsigned int checksum)
{
    unsigned char* p = Room(21);
    if (!p)
    {
        return false;
    }
    p[0] = static_cast<unsigned char>(code);
    VCM::PutBE(p + 1, txn, 4);
    VCM::PutBE(p + 5, page, 4);
    VCM::PutBE(p + 9, imagePos, 8);
    VCM::PutBE(p + 17, checksum, 4);
    return true;
}

bool CLogPage::WriteFileCmd(TCommand code, unsigned int txn, const VCM::CString& first,
                            const VCM::CString& second)
{
    // Both conversions can throw, so they come before Room; a refused path leaves the page
    // unchanged.
    const std::string a = ToUtf8(first);
    const std::string b = ToUtf8(second);
    if (a.size() + b.size() > kMaxFilePaths)
    {
        RefuseOversize();
    }
    unsigned char* p = Room(9 + a.size() + b.size());
    if (!p)
    {
        return false;
    }
    p[0] = static_cast<unsigned char>(code);
    VCM::PutBE(p + 1, txn, 4);
    VCM::PutBE(p + 5, a.size(), 2);
    std::memcpy(p + 7, a.data(), a.size());
    // The second length has no fixed place, it follows the first path. With paths of 5 and 1
    // bytes, the first path fills bytes 7 to 11, the second length 12 and 13, the second path byte
    // 14, 15 bytes in all. A command with one path still writes a second length of 0.
    p += 7 + a.size();
    VCM::PutBE(p, b.size(), 2);
    std::memcpy(p + 2, b.data(), b.size());
    return true;
}

// Stores the full record length but at most the first kRecordChunk bytes. The caller must append
// the rest with WriteCmdContinuation: a record of 600 bytes puts 256 here, then 256 from offset
// 256 and 88 from offset 512. With the longest name, key and prefix the command takes 778 bytes,
// so an empty page always has room.
bool CLogPage::WriteCmd(unsigned int txn, const VCM::CString& table, TCommand code, bool flag,
                        const VCM::CDataBuffer& key, const VCM::CDataBuffer& record)
{
    const std::string name = ToUtf8(table);
    if (name.size() > kMaxName || key.GetLength() > kMaxKey ||
        record.GetLength() > kMaxRecordLength)
    {
        RefuseOversize();
    }
    const size_t prefix = std::min(record.GetLength(), kRecordChunk);
    unsigned char* p = Room(12 + name.size() + key.GetLength() + prefix);
    if (!p)
    {
        return false;
    }
    p[0] = static_cast<unsigned char>(code);
    VCM::PutBE(p + 1, txn, 4);
    p[5] = static_cast<unsigned char>(name.size());
    std::memcpy(p + 6, name.data(), name.size());
    p += 6 + name.size();
    p[0] = flag ? 1 : 0;
    p[1] = static_cast<unsigned char>(key.GetLength());
    // memcpy requires valid pointers even for a count of zero, so an empty key skips the call.
    if (key.GetLength())
    {
        std::memcpy(p + 2, key.GetBuffer(), key.GetLength());
    }
    p += 2 + key.GetLength();
    VCM::PutBE(p, record.GetLength(), 4);
    if (prefix)
    {
        std::memcpy(p + 4, record.GetBuffer(), prefix);
    }
    return true;
}

// Carries no transaction number, so it has meaning only directly behind its record command or an
// earlier continuation of it. An offset at or past the end succeeds without writing, because the
// decoder rejects a continuation of length 0.
bool CLogPage::WriteCmdContinuation(const VCM::CDataBuffer& record, unsigned long offset)
{
    if (offset >= record.GetLength())
    {
        return true; // nothing is left to continue
    }
    const size_t count = std::min(record.GetLength() - offset, kRecordChunk);
    unsigned char* p = Room(3 + count);
    if (!p)
    {
        return false;
    }
    p[0] = static_cast<unsigned char>(cmdContinuation);
    VCM::PutBE(p + 1, count, 2);
    std::memcpy(p + 3, record.GetBuffer() + offset, count);
    return true;
}

// The handle is what links later chunks to this stream: they repeat only the transaction and the
// handle, not the table or the ids given here.
bool CLogPage::WriteBeginBinData(unsigned int txn, const VCM::CString& table, unsigned int fileID,
                                 unsigned int streamID, unsigned int revision, unsigned int handle)
{
    const std::string name = ToUtf8(table);
    if (name.size() > kMaxName)
    {
        RefuseOversize(); // a cut name would replay the stream into another table
    }
    unsigned char* p = Room(22 + name.size());
    if (!p)
    {
        return false;
    }
    p[0] = static_cast<unsigned char>(cmdBeginBinData);
    VCM::PutBE(p + 1, txn, 4);
    p[5] = static_cast<unsigned char>(name.size());
    std::memcpy(p + 6, name.data(), name.size());
    p += 6 + name.size();
    VCM::PutBE(p, fileID, 4);
    VCM::PutBE(p + 4, streamID, 4);
    VCM::PutBE(p + 8, revision, 4);
    VCM::PutBE(p + 12, handle, 4);
    return true;
}

bool CLogPage::WriteBinData(unsigned int txn, unsigned int handle, const unsigned char* data,
                            unsigned long length)
{
    // A chunk of exactly kMaxChunk bytes takes 4090 with its 11 bytes of fields, which fills an
    // empty page to the last byte. An empty chunk is allowed and decodes as one.
    if (length > kMaxChunk)
    {
        RefuseOversize();
    }
    unsigned char* p = Room(11 + length);
    if (!p)
    {
        return false;
    }
    p[0] = static_cast<unsigned char>(cmdBinData);
    VCM::PutBE(p + 1, txn, 4);
    VCM::PutBE(p + 5, handle, 4);
    VCM::PutBE(p + 9, length, 2);
    if (length)
    {
        std::memcpy(p + 11, data, length);
    }
    return true;
}

bool CLogPage::WriteEndBinData(unsigned int txn, unsigned int handle)
{
    unsigned char* p = Room(9);
    if (!p)
    {
        return false;
    }
    p[0] = static_cast<unsigned char>(cmdEndBinData);
    VCM::PutBE(p + 1, txn, 4);
    VCM::PutBE(p + 5, handle, 4);
    return true;
}

void CLogPage::ChangeLogCmdAtPos(unsigned short offset, TCommand code)
{
    // Offset must be one that WriteTxnCmd reported on this page. The tests here look only at the
    // range and at the byte found there, not at whether a command starts at it.
    if (offset < kFirstCmd || offset >= m_nUsed)
    {
        return;
    }
    if (IsStateStep(m_aPage[offset], static_cast<unsigned char>(code)))
    {
        // Only the code byte changes, so the stored checksum is stale until CalculateCRC runs
        // again.
        m_aPage[offset] = static_cast<unsigned char>(code);
    }
}

void CLogPage::CalculateCRC()
{
    // The used size lies inside the summed range, so it has to be in place before the sum is
    // taken. The checksum word itself is left out of the range.
    VCM::PutBE(m_aPage + 4, m_nUsed, 2);
    const unsigned int sum = VCM::Adler32(1, m_aPage + 4, kPageSize - 4);
    VCM::PutBE(m_aPage, sum, 4);
}

bool CLogPage::CheckCRC()
{
    const unsigned short used = static_cast<unsigned short>(VCM::GetBE(m_aPage + 4, 2));
    const bool sane = used >= kFirstCmd && used <= kPageSize;
    // Set even when the checksum turns out wrong, because the repair decodes up to this bound. A
    // stored size of 5 or 5000 becomes 6, which leaves no commands to decode.
    m_nUsed = sane ? used : kFirstCmd;
    const unsigned int sum = VCM::Adler32(1, m_aPage + 4, kPageSize - 4);
    return sane && sum == static_cast<uint32_t>(VCM::GetBE(m_aPage, 4));
}

// Tries each candidate by adjusting the computed sum arithmetically instead of summing the page
// again. Needs the used size that CheckCRC took from the page.
bool CLogPage::RepairTornStateChange()
{
    constexpr unsigned int MOD = 65521;
    constexpr unsigned int n = kPageSize - 4; // bytes the checksum covers, from offset 4
    const unsigned int stored = static_cast<unsigned int>(VCM::GetBE(m_aPage, 4));
    const unsigned int sum = VCM::Adler32(1, m_aPage + 4, n);
    // An Adler-32 value holds the plain byte sum in its low half and the sum of the running sums
    // in its high half, both modulo 65521.
    const unsigned int s1 = sum & 0xFFFF, s2 = sum >> 16;
    unsigned short offset = kFirstCmd;
    TCommandData data;
    for (;;)
    {
        const unsigned short at = offset;
        // The end of the commands and a malformed one both stop the search, as there is no
        // reliable next command to try.
        if (DecodeCmd(offset, data) != eDecodeOK)
            return false;
        const unsigned char code = m_aPage[at];
        if (code < cmdTxnBegin || code > cmdTxnAbort)
            continue;
        // Each allowed change, either way round: the page may hold the old or the new byte.
        for (unsigned char other = cmdTxnBegin; other <= cmdTxnAbort; ++other)
        {
            if (!IsStateStep(code, other) && !IsStateStep(other, code))
                continue;
            // Adler sums move linearly with one byte: s1 by the change, s2 by the change
            // times the number of bytes from it to the end.
            const int delta = static_cast<int>(other) - static_cast<int>(code);
            // For a command at offset 6 this is 4092 - 2 = 4090, the bytes from 6 to 4095.
            // Changing 1 to 2 there raises s1 by 1 and s2 by 4090.
            const unsigned int weight = n - (at - 4u);
            const unsigned int t1 =
                static_cast<unsigned int>(static_cast<int>(s1 + MOD) + delta) % MOD;
            const long long w = static_cast<long long>(delta) * weight;
            // The remainder of a negative number is negative in C++, hence the added MOD and the
            // second remainder. With s2 = 100, delta = -1 and weight 4090 the sum is -3990, which
            // becomes 61531.
            const unsigned int t2 =
                static_cast<unsigned int>(((static_cast<long long>(s2) + w) % MOD + MOD) % MOD);
            if (((t2 << 16) | t1) == stored)
            {
                // The stored checksum stays as it is, since the byte was chosen to match it.
                m_aPage[at] = other;
                return true;
            }
        }
    }
}

// Reads the stored word without computing a sum or touching m_nUsed, so it can be asked before
// CheckCRC.
bool CLogPage::HasZeroCRC() const
{
    return VCM::GetBE(m_aPage, 4) == 0;
}

// Starts a scan; the same offset is then passed to GetNextCmd until it returns false.
bool CLogPage::GetFirstCmd(unsigned short& offset, TCommandData& data) const
{
    offset = kFirstCmd;
    return GetNextCmd(offset, data);
}

bool CLogPage::GetNextCmd(unsigned short& offset, TCommandData& data) const
{
    return DecodeCmd(offset, data) == eDecodeOK;
}

TDecodeResult CLogPage::DecodeCmd(unsigned short& offset, TCommandData& data) const
{
    const size_t end = std::min<size_t>(m_nUsed, kPageSize);
    if (offset >= end)
    {
        return eDecodeEnd;
    }
    const unsigned char code = m_aPage[offset];
    ++offset;
    data.m_eCommand = static_cast<TCommand>(code);
    // The upper bound must move along when a command code is added behind the last one. Offset is
    // already one past the unknown byte here, so a scan has to stop at this result and not call
    // again.
    if (code < cmdTxnBegin || code > cmdFolderDelete)
    {
        return eDecodeEnd;
    }

    CReader in(m_aPage, offset, end);
    auto malformed = [&]
    {
        offset = static_cast<unsigned short>(end);
        return eDecodeMalformed;
    };
    // Held in a local, like the other fields, and copied to data only once the whole command has
    // been read.
    uint32_t txn = 0;
    if (code != cmdContinuation && !in.Get(4, txn))
    {
        return malformed();
    }

    switch (code)
    {
    case cmdTxnBegin:
    case cmdTxnPreCommit1:
    case cmdTxnPreCommit2:
    case cmdTxnCommit:
    case cmdTxnAbort:
        break;
    case cmdAllocPage:
    case cmdFreedPage:
    {
        uint32_t page = 0;
        if (!in.Get(4, page))
        {
            return malformed();
        }
        data.m_nPage = page;
        break;
    }
    case cmdAllocBinaryPage:
    case cmdFreedBinaryPage:
    {
        uint64_t page = 0;
        if (!in.Get(8, page))
        {
            return malformed();
        }
        data.m_nBinaryPage = page;
        break;
    }
    case cmdDataPage:
    {
        uint32_t page = 0;
        uint64_t pos = 0;
        uint32_t sum = 0;
        if (!in.Get(4, page) || !in.Get(8, pos) || !in.Get(4, sum))
        {
            return malformed();
        }
        data.m_nPage = page;
        data.m_nImagePos = pos;
        data.m_nImageChecksum = sum;
        break;
    }
    case cmdAddRecord:
    case cmdUpdateRecord:
    case cmdDeleteRecord:
    {
        uint8_t nameLength = 0;
        uint8_t flag = 0;
        uint8_t keyLength = 0;
        uint32_t recordLength = 0;
        VCM::CString table;
        // The order of these reads matters: || stops at the first failure, so nameLength is known
        // to be read before Text uses it.
        if (!in.Get(1, nameLength) || !in.Text(nameLength, table) || !in.Get(1, flag) ||
            !in.Get(1, keyLength))
        {
            return malformed();
        }
        const unsigned char* key = in.Bytes(keyLength);
        // The declared length is checked before the buffer is sized from it, so a damaged length
        // cannot ask for up to 4 GB.
        if (!key || !in.Get(4, recordLength) || recordLength > kMaxRecordLength)
        {
            return malformed();
        }
        const size_t prefix = std::min<size_t>(recordLength, kRecordChunk);
        const unsigned char* bytes = in.Bytes(prefix);
        if (!bytes)
        {
            return malformed();
        }
        data.m_strTable = table;
        data.m_bTableFlag = flag != 0;
        data.m_bufKey.Reset();
        data.m_bufKey.AppendData(reinterpret_cast<const char*>(key), keyLength);
        // Sized for the full record although only the prefix is filled. The bytes behind it are
        // for the caller to complete from the continuations.
        char* record = data.m_bufRecord.GetWritePtr(recordLength);
        if (prefix)
        {
            std::memcpy(record, bytes, prefix);
        }
        break;
    }
    case cmdContinuation:
    {
        uint16_t length = 0;
        if (!in.Get(2, length) || length == 0 || length > kRecordChunk)
        {
            return malformed();
        }
        const unsigned char* bytes = in.Bytes(length);
        if (!bytes)
        {
            return malformed();
        }
        // Replaces the partial record of the command before. A caller that joins a record while
        // reusing one TCommandData must take that record out before decoding the continuation.
        data.m_bufRecord.Reset();
        data.m_bufRecord.AppendData(reinterpret_cast<const char*>(bytes), length);
        break;
    }
    case cmdBeginBinData:
    {
        uint8_t nameLength = 0;
        VCM::CString table;
        uint32_t fileID = 0;
        uint32_t streamID = 0;
        uint32_t revision = 0;
        uint32_t handle = 0;
        if (!in.Get(1, nameLength) || !in.Text(nameLength, table) || !in.Get(4, fileID) ||
            !in.Get(4, streamID) || !in.Get(4, revision) || !in.Get(4, handle))
        {
            return malformed();
        }
        data.m_strTable = table;
        data.m_nFileID = fileID;
        data.m_nStreamID = streamID;
        data.m_nRevision = revision;
        data.m_nStreamHandle = handle;
        break;
    }
    case cmdBinData:
    {
        uint32_t handle = 0;
        uint16_t length = 0;
        if (!in.Get(4, handle) || !in.Get(2, length))
        {
            return malformed();
        }
        const unsigned char* bytes = in.Bytes(length);
        if (!bytes)
        {
            return malformed();
        }
        data.m_nStreamHandle = handle;
        data.m_binData.SetData(bytes, length);
        break;
    }
    case cmdEndBinData:
    {
        uint32_t handle = 0;
        if (!in.Get(4, handle))
        {
            return malformed();
        }
        data.m_nStreamHandle = handle;
        break;
    }
    // Reached by codes 11 to 16, 24 and 25. A new code with other fields needs its own case, or it
    // would be read as two paths.
    default: // the file and folder commands
    {
        uint16_t length1 = 0;
        uint16_t length2 = 0;
        VCM::CString first;
        VCM::CString second;
        if (!in.Get(2, length1) || !in.Text(length1, first) || !in.Get(2, length2) ||
            !in.Text(length2, second))
        {
            return malformed();
        }
        data.m_strPath1 = first;
        data.m_strPath2 = second;
        break;
    }
    }
    // A continuation leaves the number of the preceding command in place when the same
    // TCommandData is reused.
    if (code != cmdContinuation)
    {
        data.m_nTxnNo = txn;
    }
    // The reader counts from the start of the page, so its position is the next command's offset:
    // a begin command at 6 ends at 11.
    offset = static_cast<unsigned short>(in.Pos());
    return eDecodeOK;
}

} // namespace TARNIX::TDB
