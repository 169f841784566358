#pragma once

// Shared pieces of the stream tests: in-memory blob peers with a chosen piece size, and
// reference encoders that the conversions are checked against.

#include "vdb/VDBBinPeer.h"
#include "vfh/VFHEncoding.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace TARNIX::TEST
{

// A stored blob as the write peer records it.
struct TBlob
{
    std::string m_strBytes;            // the bytes written
    std::vector<size_t> m_aWriteSizes; // length of every Write call
    bool m_bClosed = false;            // Close was called (the blob is recorded)
    bool m_bSnappy = false;            // EnableSnappy was called
    bool m_bRemoved = false;           // RemoveData was called
    bool m_bAllRemoved = false;        // RemoveAllRevisions was called
};

// Read peer over a byte string that hands out at most m_nPiece bytes per Read.
class CMemReadPeer : public VDB::CBinReadPeer
{
public:
    CMemReadPeer(std::string data, size_t piece, int* released = nullptr)
        : m_strData(std::move(data)), m_nPiece(piece ? piece : 1), m_pReleased(released)
    {
    }
    unsigned long Read(unsigned char* buffer, unsigned long length) override
    {
        const size_t n = std::min<size_t>({length, m_nPiece, m_strData.size() - m_nPos});
        std::memcpy(buffer, m_strData.data() + m_nPos, n);
        m_nPos += n;
        return static_cast<unsigned long>(n);
    }
    bool FastRead(const void*& data, unsigned long& length) override
    {
        if (m_nPos >= m_strData.size())
            return false;
        data = m_strData.data() + m_nPos;
        length = static_cast<unsigned long>(std::min(m_nPiece, m_strData.size() - m_nPos));
        m_nPos += length;
        return true;
    }
    void Rewind() override { m_nPos = 0; }
    void EnableSnappy() override { m_bSnappy = true; }
    void Release() override
    {
        if (m_pReleased)
            ++*m_pReleased;
        delete this;
    }

    bool m_bSnappy = false; // EnableSnappy was called

private:
    std::string m_strData; // the blob
    size_t m_nPiece;       // most bytes per Read
    size_t m_nPos = 0;     // next byte to hand out
    int* m_pReleased;      // counts Release calls when given
};

// Write peer recording into a TBlob owned by the test.
class CMemWritePeer : public VDB::CBinWritePeer
{
public:
    explicit CMemWritePeer(TBlob& blob) : m_rBlob(blob) {}
    void Write(const unsigned char* data, unsigned long length) override
    {
        m_rBlob.m_strBytes.append(reinterpret_cast<const char*>(data), length);
        m_rBlob.m_aWriteSizes.push_back(length);
    }
    void Close() override { m_rBlob.m_bClosed = true; }
    bool RevisionDataExists() override { return m_rBlob.m_bClosed; }
    void RemoveData() override { m_rBlob.m_bRemoved = true; }
    void RemoveAllRevisions() override { m_rBlob.m_bAllRemoved = true; }
    void EnableSnappy() override { m_rBlob.m_bSnappy = true; }

private:
    TBlob& m_rBlob; // where the bytes go
};

// Reference encoding of Unicode text, independent of the streams' converters.
inline std::string Encode(const std::u32string& text, VFH::TEncoding encoding)
{
    std::string out;
    for (char32_t c : text)
    {
        switch (encoding)
        {
        case VFH::ENC_UTF8:
        case VFH::ENC_SYSTEM: // the tests run in a UTF-8 locale
            if (c < 0x80)
                out += static_cast<char>(c);
            else if (c < 0x800)
            {
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
            else if (c < 0x10000)
            {
                out += static_cast<char>(0xE0 | (c >> 12));
                out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
            else
            {
                out += static_cast<char>(0xF0 | (c >> 18));
                out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
            break;
        case VFH::ENC_UTF16:
            if (c >= 0x10000)
            {
                const char32_t v = c - 0x10000;
                const char32_t hi = 0xD800 + (v >> 10), lo = 0xDC00 + (v & 0x3FF);
                out += static_cast<char>(hi & 0xFF);
                out += static_cast<char>(hi >> 8);
                out += static_cast<char>(lo & 0xFF);
                out += static_cast<char>(lo >> 8);
            }
            else
            {
                out += static_cast<char>(c & 0xFF);
                out += static_cast<char>(c >> 8);
            }
            break;
        case VFH::ENC_UTF32:
            for (int i = 0; i < 4; ++i)
                out += static_cast<char>((c >> (8 * i)) & 0xFF);
            break;
        default: // ISO-8859-1
            out += static_cast<char>(c);
            break;
        }
    }
    return out;
}

inline std::string Bytes(std::initializer_list<int> bytes)
{
    std::string out;
    for (int b : bytes)
        out += static_cast<char>(b);
    return out;
}

} // namespace TARNIX::TEST
