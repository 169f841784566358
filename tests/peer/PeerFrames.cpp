/*
 * Builds and takes apart the peer protocol's messages: a big-endian length prefix, an eight-byte
 * header of field, handle and code, and a body. On the way out CPeerWriter assembles a body, the
 * encoding functions put header and prefix around it, and CPeerDeflater can compress the result.
 * On the way in CPeerStreamDecoder collects received bytes in whatever pieces they come, inflates
 * them once StartInflate was called, and cuts whole frames from them, whose bodies CPeerReader
 * then reads. Both compression classes carry zlib state from call to call, so bytes must pass
 * through them in the order of the connection.
 */
#include "peer/PeerFrames.h"

#include <algorithm>

#include <snappy.h>
#include <zlib.h>

namespace TARNIX::TEST
{

namespace
{

// Writes the highest byte first: 0x1234 with width 2 gives 0x12, 0x34. Bits above the width are
// dropped silently, so the caller keeps the value in range.
void Put(std::string& out, uint64_t value, int width)
{
    for (int i = width - 1; i >= 0; --i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The cast to unsigned char keeps bytes from 0x80 up from being sign-extended into the higher
// bits. There is no bounds check; callers make sure that width bytes are there.
uint64_t Take(const std::string& in, size_t at, int width)
{
    uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value = (value << 8) | static_cast<unsigned char>(in[at + i]);
    return value;
}

} // namespace

// Adler-32 over all but the first four bytes, which are the field that carries the checksum
// itself. A message of four bytes or fewer gives the start value 1.
uint32_t PeerChecksum(const std::string& message)
{
    uLong sum = adler32(0L, Z_NULL, 0);
    if (message.size() > 4)
        sum = adler32(sum, reinterpret_cast<const Bytef*>(message.data() + 4),
                      static_cast<uInt>(message.size() - 4));
    return static_cast<uint32_t>(sum);
}

std::string EncodePeerFrame(uint32_t field, uint16_t handle, uint16_t code, const std::string& body)
{
    std::string message;
    Put(message, field, 4);
    Put(message, handle, 2);
    Put(message, code, 2);
    message += body;
    std::string frame;
    // The prefix does not count itself, and 0xFFFF is kept as the mark of the long form. A body of
    // 65526 bytes makes a message of 65534 and a short prefix; one byte more makes 65535 and needs
    // the six-byte prefix.
    if (message.size() < 0xFFFF)
        Put(frame, message.size(), 2);
    else
    {
        Put(frame, 0xFFFF, 2);
        Put(frame, message.size(), 4);
    }
    return frame + message;
}

std::string EncodePeerOneWay(uint16_t handle, uint16_t code, const std::string& body,
                             TPeerChecksum checksum)
{
    std::string message;
    // The field can be zero while the checksum is computed, since PeerChecksum skips it.
    Put(message, 0, 4);
    Put(message, handle, 2);
    Put(message, code, 2);
    message += body;
    uint32_t field = 0;
    // A right checksum is filled in from 17 bytes up, that is for a body of at least 9; shorter
    // messages keep a field of 0. A wrong one is made at any length, and the XOR with a nonzero
    // value guarantees that it differs.
    if (checksum == TPeerChecksum::RIGHT && message.size() >= 17)
        field = PeerChecksum(message);
    else if (checksum == TPeerChecksum::WRONG)
        field = PeerChecksum(message) ^ 0x5A5A5A5A;
    return EncodePeerFrame(field, handle, code, body);
}

// Splits the content into frames of at most 16384 bytes: 40000 bytes become blocks of 16384, 16384
// and 7232. Empty content adds no frame.
void AppendPeerBlockFrames(std::string& out, uint16_t handle, uint16_t code,
                           const std::string& content)
{
    constexpr size_t kBlock = 16384;
    for (size_t at = 0; at < content.size(); at += kBlock)
    {
        const size_t n = std::min(kBlock, content.size() - at);
        const size_t length = 8 + 2 + n; // header, block length, bytes
        if (length < 0xFFFF)
            Put(out, length, 2);
        else
        {
            Put(out, 0xFFFF, 2);
            Put(out, length, 4);
        }
        Put(out, 0, 4); // a data message of a server of 2005.1 or later carries no checksum
        Put(out, handle, 2);
        Put(out, code, 2);
        // At most 16384, so the top bit stays clear, and CPeerReader::Block takes the bytes as
        // uncompressed.
        Put(out, n, 2);
        out.append(content, at, n);
    }
}

// The writers return the object so that calls can be chained: U16(1).Text("ab") gives the bytes 00
// 01 00 02 61 62.
CPeerWriter& CPeerWriter::U8(uint8_t value)
{
    Put(m_strBytes, value, 1);
    return *this;
}
CPeerWriter& CPeerWriter::U16(uint16_t value)
{
    Put(m_strBytes, value, 2);
    return *this;
}
CPeerWriter& CPeerWriter::U32(uint32_t value)
{
    Put(m_strBytes, value, 4);
    return *this;
}
// The length counts UTF-8 bytes, not characters, and has to fit 16 bits.
CPeerWriter& CPeerWriter::Text(const std::string& utf8)
{
    Put(m_strBytes, utf8.size(), 2);
    m_strBytes += utf8;
    return *this;
}
CPeerWriter& CPeerWriter::Bytes(const std::string& raw)
{
    m_strBytes += raw;
    return *this;
}
// The top bit of the length word marks compression, which leaves 15 bits, or 32767 stored bytes.
// When compressing, the word holds the packed size: 100 packed bytes give 0x8064.
CPeerWriter& CPeerWriter::Block(const std::string& data, bool compress)
{
    if (!compress)
    {
        Put(m_strBytes, data.size(), 2);
        m_strBytes += data;
        return *this;
    }
    std::string packed;
    snappy::Compress(data.data(), data.size(), &packed);
    Put(m_strBytes, 0x8000 | packed.size(), 2);
    m_strBytes += packed;
    return *this;
}
// Two nested lengths: the inner one counts the text with its terminating zero, the outer one the
// whole entry. For "ab" the inner is 3 and the outer 2 + 2 + 3 = 7.
CPeerWriter& CPeerWriter::TextProperty(uint16_t id, const std::string& utf8)
{
    std::string entry;
    Put(entry, id, 2);
    Put(entry, utf8.size() + 1, 2);
    entry += utf8;
    entry.push_back('\0');
    Put(m_strBytes, entry.size(), 2);
    m_strBytes += entry;
    return *this;
}

uint8_t CPeerReader::U8()
{
    return static_cast<uint8_t>(Take(Bytes(1), 0, 1));
}
uint16_t CPeerReader::U16()
{
    return static_cast<uint16_t>(Take(Bytes(2), 0, 2));
}
uint32_t CPeerReader::U32()
{
    return static_cast<uint32_t>(Take(Bytes(4), 0, 4));
}
std::string CPeerReader::Text()
{
    return Bytes(U16());
}
// The other readers fetch their bytes through this check, so a short body throws instead of being
// read past its end. The position moves only when enough bytes were left.
std::string CPeerReader::Bytes(size_t n)
{
    if (Left() < n)
        throw std::runtime_error("body ends early");
    std::string out = m_strBody.substr(m_nPos, n);
    m_nPos += n;
    return out;
}
std::string CPeerReader::Block(bool* compressed)
{
    const uint16_t word = U16();
    const std::string stored = Bytes(word & 0x7FFF);
    // Reported before unpacking, so the caller's flag is set even if the block then turns out to
    // be invalid. Callers that do not care pass null.
    if (compressed)
        *compressed = (word & 0x8000) != 0;
    if ((word & 0x8000) == 0)
        return stored;
    std::string plain;
    if (!snappy::Uncompress(stored.data(), stored.size(), &plain))
        throw std::runtime_error("block is not valid Snappy");
    return plain;
}

CPeerStreamDecoder::CPeerStreamDecoder() : m_pInflate(nullptr) {}

CPeerStreamDecoder::~CPeerStreamDecoder()
{
    Reset();
}

// Goes back to the state of a new connection, with plain bytes and no inflater. inflateEnd has to
// come before the delete, as it frees what zlib allocated behind the struct.
void CPeerStreamDecoder::Reset()
{
    if (m_pInflate)
    {
        inflateEnd(m_pInflate);
        delete m_pInflate;
        m_pInflate = nullptr;
    }
    m_strPlain.clear();
    m_nPlainPos = 0;
    m_nStreamEnds = 0;
    m_bStreamOpen = false;
}

void CPeerStreamDecoder::Feed(const char* data, size_t n)
{
    if (m_pInflate)
        Inflate(data, n);
    else
        m_strPlain.append(data, n);
}

// Switches from plain to compressed input. Call it after the last plain frame was cut and at most
// once between resets: whatever is still uncut is taken as the start of the compressed stream and
// inflated. It is copied out first because Inflate appends to the same buffer.
void CPeerStreamDecoder::StartInflate()
{
    m_pInflate = new z_stream_s{};
    if (inflateInit(m_pInflate) != Z_OK)
        throw std::runtime_error("inflateInit failed");
    const std::string pending = m_strPlain.substr(m_nPlainPos);
    m_strPlain.clear();
    m_nPlainPos = 0;
    Inflate(pending.data(), pending.size());
}

void CPeerStreamDecoder::Inflate(const char* data, size_t n)
{
    m_pInflate->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    m_pInflate->avail_in = static_cast<uInt>(n);
    char out[16384];
    while (m_pInflate->avail_in > 0)
    {
        m_pInflate->next_out = reinterpret_cast<Bytef*>(out);
        m_pInflate->avail_out = sizeof(out);
        const int rc = inflate(m_pInflate, Z_NO_FLUSH);
        m_strPlain.append(out, sizeof(out) - m_pInflate->avail_out);
        m_bStreamOpen = true;
        if (rc == Z_STREAM_END)
        {
            ++m_nStreamEnds;
            m_bStreamOpen = false;
            // Makes the inflater ready for another zlib stream and leaves the input position
            // alone, so bytes behind the end of this one are read as the start of the next.
            inflateReset(m_pInflate);
            continue;
        }
        // zlib reports Z_BUF_ERROR when it can make no progress, which is not fatal. With output
        // room left it means that more input is needed, and the next Feed goes on from there.
        if (rc == Z_BUF_ERROR && m_pInflate->avail_out != 0)
            break;
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            throw std::runtime_error("the client's zlib stream is corrupt");
    }
}

// Finds the next whole frame and gives its place in m_strPlain without the prefix. The bytes 00 0A
// and ten more give a length of 10 and move the position by 12. An incomplete frame answers false
// and leaves the position, so the prefix is read again after more input.
bool CPeerStreamDecoder::Cut(size_t& at, size_t& length, bool& longPrefix)
{
    // Cut bytes are dropped in one go now and then, not per frame.
    if (m_nPlainPos > 65536 && m_nPlainPos * 2 > m_strPlain.size())
    {
        m_strPlain.erase(0, m_nPlainPos);
        m_nPlainPos = 0;
    }
    const size_t have = m_strPlain.size() - m_nPlainPos;
    if (have < 2)
        return false;
    uint64_t n = Take(m_strPlain, m_nPlainPos, 2);
    size_t prefix = 2;
    longPrefix = false;
    if (n == 0xFFFF)
    {
        if (have < 6)
            return false;
        n = Take(m_strPlain, m_nPlainPos + 2, 4);
        prefix = 6;
        longPrefix = true;
        // Holds the sender to the rule of EncodePeerFrame: the long form is valid from 65535 bytes
        // up.
        if (n < 0xFFFF)
            throw std::runtime_error("long length prefix for a frame of " + std::to_string(n) +
                                     " bytes");
    }
    // The header alone takes 4 + 2 + 2 bytes, and Next and NextView read it without a further
    // check.
    if (n < 8)
        throw std::runtime_error("frame length " + std::to_string(n) + " below 8");
    if (have < prefix + n)
        return false;
    at = m_nPlainPos + prefix;
    length = static_cast<size_t>(n);
    m_nPlainPos += prefix + length;
    return true;
}

// Copies the frame out, so it stays valid after more input. The message keeps its header, which
// PeerChecksum expects; a frame of exactly 8 bytes has an empty body.
bool CPeerStreamDecoder::Next(TPeerFrame& frame)
{
    size_t at = 0, length = 0;
    bool longPrefix = false;
    if (!Cut(at, length, longPrefix))
        return false;
    frame.m_bLongPrefix = longPrefix;
    frame.m_strMessage.assign(m_strPlain, at, length);
    frame.m_nField = static_cast<uint32_t>(Take(frame.m_strMessage, 0, 4));
    frame.m_nHandle = static_cast<uint16_t>(Take(frame.m_strMessage, 4, 2));
    frame.m_nCode = static_cast<uint16_t>(Take(frame.m_strMessage, 6, 2));
    frame.m_strBody.assign(frame.m_strMessage, 8, std::string::npos);
    return true;
}

// Spares the copies that Next makes: the message pointer leads into m_strPlain and holds only
// until the decoder is next fed, asked for a frame or reset.
bool CPeerStreamDecoder::NextView(TPeerFrameView& frame)
{
    size_t at = 0, length = 0;
    bool longPrefix = false;
    if (!Cut(at, length, longPrefix))
        return false;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(m_strPlain.data() + at);
    frame.m_nField = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
                     static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
    frame.m_nHandle = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
    frame.m_nCode = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
    frame.m_pMessage = m_strPlain.data() + at;
    frame.m_nLength = length;
    return true;
}

// One zlib stream for the object's whole life, at level 1, the fastest.
CPeerDeflater::CPeerDeflater() : m_pDeflate(new z_stream_s{})
{
    if (deflateInit(m_pDeflate, 1) != Z_OK)
        throw std::runtime_error("deflateInit failed");
}

CPeerDeflater::~CPeerDeflater()
{
    deflateEnd(m_pDeflate);
    delete m_pDeflate;
}

// The sync flush pushes out all of the data, so the receiver can decode this piece without waiting
// for the next. Later pieces may refer back to earlier ones, so they must be sent in the order
// they were compressed.
std::string CPeerDeflater::Compress(const std::string& data)
{
    std::string out;
    m_pDeflate->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    m_pDeflate->avail_in = static_cast<uInt>(data.size());
    char chunk[16384];
    // A chunk filled to the last byte may mean that more output is waiting, so the loop ends only
    // after a round that left room.
    do
    {
        m_pDeflate->next_out = reinterpret_cast<Bytef*>(chunk);
        m_pDeflate->avail_out = sizeof(chunk);
        deflate(m_pDeflate, Z_SYNC_FLUSH);
        out.append(chunk, sizeof(chunk) - m_pDeflate->avail_out);
    } while (m_pDeflate->avail_out == 0);
    return out;
}

} // namespace TARNIX::TEST
