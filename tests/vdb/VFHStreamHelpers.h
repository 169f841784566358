#pragma once

// In-memory blob peers with a chosen piece size, and whole-data read and write helpers over
// the blob streams with them. The stream tests here drive the streams of module VFH through the
// blob streams.

#include "vdb/VDBBinPeer.h"
#include "vdb/VDBDBReadStream.h"
#include "vdb/VDBDBWriteStream.h"
#include "vfh/VFHTestSupport.h"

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

// Reads a stream to its end in steps of step bytes.
inline std::string ReadAll(VFH::CReadStream& stream, size_t step = 4096)
{
    std::string out;
    std::vector<char> buffer(step);
    for (;;)
    {
        const size_t n = stream.Read(buffer.data(), step, false);
        if (n == 0)
            return out;
        out.append(buffer.data(), n);
    }
}

// Reads stored bytes through a blob read stream whose peer hands out piece bytes at a time.
inline std::string ReadBlob(const std::string& stored, unsigned short flags, VFH::TEncoding in,
                            VFH::TEncoding out, size_t piece = 512, size_t step = 4096)
{
    VFH::CDBReadStream stream;
    stream.Open(new CMemReadPeer(stored, piece), flags);
    stream.SetEncoding(in, out);
    return ReadAll(stream, step);
}

// Writes data through a blob write stream in Write calls of split bytes; returns the blob.
inline std::string WriteBlob(const std::string& data, unsigned short flags, VFH::TEncoding in,
                             VFH::TEncoding out, size_t split = 0, TBlob* record = nullptr)
{
    TBlob blob;
    VFH::CDBWriteStream stream;
    stream.Open(new CMemWritePeer(blob), flags);
    stream.SetEncoding(in, out);
    if (split == 0)
        split = data.size() ? data.size() : 1;
    for (size_t pos = 0; pos < data.size(); pos += split)
        stream.Write(data.data() + pos, std::min(split, data.size() - pos));
    stream.Close();
    if (record)
        *record = blob;
    return blob.m_strBytes;
}

inline size_t UnitOf(VFH::TEncoding encoding)
{
    return encoding == VFH::ENC_UTF16 ? 2 : encoding == VFH::ENC_UTF32 ? 4 : 1;
}

} // namespace TARNIX::TEST
