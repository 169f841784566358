#pragma once

// The scripted server peer's own frame encoder and decoder, written from the wire format alone
// (on zlib and Snappy directly, never the client's buffers), so that tests check the client's
// framing rather than compare it with itself.
//
// Frame: u16 L (or 0xFFFF and u32 L when L >= 65535), then an 8-byte header (u32 checksum or
// request id, u16 handle, u16 code) and L - 8 body bytes; all integers big-endian.
// Value forms of a body: integers big-endian; a text as u16 byte count and UTF-8; a byte block
// as u16 n (bit 15: Snappy-compressed, low 15 bits the stored count) and the stored bytes; a
// property list as u16 length and its packed entries (u16 id, u16 length, value).

#include <cstdint>
#include <stdexcept>
#include <string>

struct z_stream_s;

namespace TARNIX::TEST
{

// What the first header field of a frame the peer sends holds.
enum class TPeerChecksum
{
    RIGHT, // 0 below 17 bytes, else the adler32 of header byte 4 onwards
    ZERO,  // always 0
    WRONG, // a value that is never the right one
};

// One frame as the peer decoded it.
struct TPeerFrame
{
    uint32_t m_nField = 0;      // checksum or request id
    uint16_t m_nHandle = 0;     // addressed object
    uint16_t m_nCode = 0;       // message code
    std::string m_strBody;      // the L - 8 body bytes
    bool m_bLongPrefix = false; // sent with 0xFFFF and a u32 length
    std::string m_strMessage;   // header and body, as the checksum covers them from byte 4
};

// A frame where the decoder holds it, without copies: valid until the decoder is next fed or
// asked for a frame.
struct TPeerFrameView
{
    uint32_t m_nField = 0;
    uint16_t m_nHandle = 0;
    uint16_t m_nCode = 0;
    const char* m_pMessage = nullptr; // header and body
    size_t m_nLength = 0;             // of header and body
};

// adler32 of a message's bytes from header byte 4 to its end.
uint32_t PeerChecksum(const std::string& message);
// A whole frame, prefix included, around header and body.
std::string EncodePeerFrame(uint32_t field, uint16_t handle, uint16_t code,
                            const std::string& body);
// A one-way frame whose first field follows the checksum rule asked for.
std::string EncodePeerOneWay(uint16_t handle, uint16_t code, const std::string& body,
                             TPeerChecksum checksum);
// Data frames appended to out, each carrying one uncompressed block of up to 16 KiB of content
// (a block's length has 15 bits), written in place without copies of the content between.
// Their first field is 0, as the data messages of a server of 2005.1 or later have it.
void AppendPeerBlockFrames(std::string& out, uint16_t handle, uint16_t code,
                           const std::string& content);

// Builds a body value by value.
class CPeerWriter
{
public:
    CPeerWriter& U8(uint8_t value);
    CPeerWriter& U16(uint16_t value);
    CPeerWriter& U32(uint32_t value);
    CPeerWriter& Text(const std::string& utf8);
    CPeerWriter& Bytes(const std::string& raw);
    // A byte block, Snappy-compressed when asked.
    CPeerWriter& Block(const std::string& data, bool compress);
    // A property list of one text entry per id.
    CPeerWriter& TextProperty(uint16_t id, const std::string& utf8);
    const std::string& Get() const { return m_strBytes; }

private:
    std::string m_strBytes; // the body so far
};

// Reads a body value by value; a short body throws std::runtime_error.
class CPeerReader
{
public:
    explicit CPeerReader(const std::string& body) : m_strBody(body) {}
    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    std::string Text();
    std::string Bytes(size_t n);
    // A byte block, expanded when it is Snappy-compressed; compressed tells which.
    std::string Block(bool* compressed = nullptr);
    bool AtEnd() const { return m_nPos == m_strBody.size(); }
    size_t Left() const { return m_strBody.size() - m_nPos; }

private:
    const std::string& m_strBody; // outlives the reader
    size_t m_nPos = 0;            // next byte to read
};

// Cuts frames out of the byte stream the client sends: raw at first, and after
// StartInflate any sequence of zlib streams, back to back.
class CPeerStreamDecoder
{
public:
    CPeerStreamDecoder();
    ~CPeerStreamDecoder();
    CPeerStreamDecoder(const CPeerStreamDecoder&) = delete;
    CPeerStreamDecoder& operator=(const CPeerStreamDecoder&) = delete;

    // Bytes as they came from the socket; throws std::runtime_error on a zlib error.
    void Feed(const char* data, size_t n);
    // The next complete frame; false when none is complete yet. A malformed prefix (a length
    // below 8, or the long form for a length that fits 16 bits) throws std::runtime_error.
    bool Next(TPeerFrame& frame);
    // The same, the frame left where it lies.
    bool NextView(TPeerFrameView& frame);
    // Everything after the frames taken so far is inflated.
    void StartInflate();
    // zlib streams that ended so far.
    int GetStreamEnds() const { return m_nStreamEnds; }
    // Drops everything buffered (a new connection).
    void Reset();

private:
    void Inflate(const char* data, size_t n);
    // Cuts the next complete frame: at and length of its header and body in m_strPlain.
    bool Cut(size_t& at, size_t& length, bool& longPrefix);

    std::string m_strPlain;     // framed bytes; those before m_nPlainPos are cut already
    size_t m_nPlainPos = 0;     // first byte of m_strPlain not yet cut
    z_stream_s* m_pInflate;     // null while the stream is raw
    int m_nStreamEnds = 0;      // zlib streams completed
    bool m_bStreamOpen = false; // inside a zlib stream (its header was seen)
};

// Deflates what the peer sends after it switched compression on: one continuous zlib stream,
// a sync flush after each frame.
class CPeerDeflater
{
public:
    CPeerDeflater();
    ~CPeerDeflater();
    CPeerDeflater(const CPeerDeflater&) = delete;
    CPeerDeflater& operator=(const CPeerDeflater&) = delete;
    std::string Compress(const std::string& data);

private:
    z_stream_s* m_pDeflate; // level 1, zlib format
};

} // namespace TARNIX::TEST
