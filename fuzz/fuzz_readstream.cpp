// Arbitrary bytes as the content of a memory read stream: the first two bytes choose the
// flags and encodings, the rest is read as text (decoding, line ends, keyword collapse or
// expansion) or as lines; then the same bytes as a compressed blob, inflated and decoded.
// Each read runs twice, with the bulk paths and with the per-character path only: the two
// must hand out the same bytes and fail alike.
#include "FuzzStart.h"
#include "vcm/VCMTimestamp.h"
#include "vdb/VDBBinPeer.h"
#include "vdb/VDBDBReadStream.h"
#include "vfh/VFHMemReadStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

using namespace TARNIX;
using namespace TARNIX::VFH;

namespace
{

CMemReadStream* MakeStream(const uint8_t* data, size_t size, unsigned short flags, TEncoding in,
                           TEncoding out)
{
    unsigned char* block = new unsigned char[size ? size : 1];
    if (size)
        std::memcpy(block, data, size);
    CMemReadStream* stream = new CMemReadStream(block, size, false);
    stream->SetFlags(flags);
    stream->SetEncoding(in, out);
    stream->SetKeywordValues(7, VCM::CTimestamp(1262304000L, 0), L"id");
    stream->SetCalcHash(true);
    return stream;
}

// A blob handed out in pieces of a chosen size.
class CFuzzPeer : public VDB::CBinReadPeer
{
public:
    CFuzzPeer(const uint8_t* data, size_t size, size_t piece)
        : m_pData(data), m_nSize(size), m_nPiece(piece)
    {
    }
    unsigned long Read(unsigned char* buffer, unsigned long length) override
    {
        size_t n = m_nSize - m_nPos;
        if (n > length)
            n = length;
        if (n > m_nPiece)
            n = m_nPiece;
        std::memcpy(buffer, m_pData + m_nPos, n);
        m_nPos += n;
        return static_cast<unsigned long>(n);
    }
    bool FastRead(const void*&, unsigned long&) override { return false; }
    void Rewind() override { m_nPos = 0; }
    void EnableSnappy() override {}
    void Release() override { delete this; }

private:
    const uint8_t* m_pData; // the blob, owned by the caller
    size_t m_nSize;         // its length
    size_t m_nPiece;        // most bytes per Read
    size_t m_nPos = 0;      // next byte
};

// Everything the stream hands out (as bytes, or lines with their ends), then the message of
// the failure that stopped it, if any.
std::string ReadOutcome(CReadStream& stream, bool lines, size_t step)
{
    std::string out;
    try
    {
        if (lines)
        {
            VCM::CString line;
            bool lineEnd = false;
            while (stream.ReadLine(line, lineEnd))
            {
                out.append(reinterpret_cast<const char*>(line.wc_str()),
                           line.length() * sizeof(wchar_t));
                out += lineEnd ? "|\n" : "|";
            }
        }
        else
        {
            unsigned char buffer[256];
            for (size_t n; (n = stream.Read(buffer, step)) > 0;)
                out.append(reinterpret_cast<const char*>(buffer), n);
        }
        stream.GetHash();
    }
    catch (const EBaseException& error)
    {
        out += "|failed: ";
        out += error.GetErrorMessage().utf8_str().data();
    }
    return out;
}

void CheckSame(const std::string& bulk, const std::string& reference, const char* what)
{
    if (bulk != reference)
    {
        std::fprintf(stderr, "fuzz_readstream: %s: bulk paths differ from the reference\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ::StartToolkit();
    if (size < 2)
        return 0;

    static const TEncoding s_aIn[] = {ENC_UTF8,    ENC_UTF16,  ENC_UTF32,  ENC_SYSTEM,
                                      ENC_ISO8859, ENC_DETECT, ENC_BINARY, ENC_UTF8};
    static const TEncoding s_aOut[] = {ENC_UTF8, ENC_UTF16, ENC_UTF32, ENC_ISO8859};
    const uint8_t choice = data[0];
    const uint8_t extra = data[1];
    unsigned short flags = STREAM_TEXT;
    if (choice & 0x01)
        flags |= STREAM_KEYWORD;
    if (choice & 0x02)
        flags |= STREAM_EXPAND_KEYWORDS;
    if (choice & 0x04)
        flags |= STREAM_DISABLE_LINE_ENDINGS;
    if (choice & 0x08)
        flags |= STREAM_CRLF;
    if (extra & 0x80)
        flags |= STREAM_FORCE_CONVERT;
    const TEncoding in = s_aIn[(choice >> 4) & 7];
    const TEncoding out = s_aOut[extra & 3];
    data += 2;
    size -= 2;

    const size_t step = (1 + ((extra >> 2) & 15)) * 4;
    const bool lines = out == ENC_UTF32 && (extra & 0x20);
    std::string outcome[2];
    for (int bulk = 0; bulk < 2; ++bulk)
    {
        std::unique_ptr<CMemReadStream> stream(MakeStream(data, size, flags, in, out));
        stream->HandleNullChars((extra & 0x40) != 0);
        stream->UseBulkPaths(bulk != 0);
        outcome[bulk] = ReadOutcome(*stream, lines, step);
    }
    CheckSame(outcome[1], outcome[0], "memory stream");

    for (int bulk = 0; bulk < 2; ++bulk)
    {
        try
        {
            CDBReadStream blob;
            blob.Open(new CFuzzPeer(data, size, 1 + (extra & 63) * 9),
                      static_cast<unsigned short>(flags | STREAM_ZLIB));
            blob.SetEncoding(in, out);
            blob.UseBulkPaths(bulk != 0);
            outcome[bulk] = ReadOutcome(blob, false, step);
            blob.Close();
        }
        catch (const EBaseException& error)
        {
            outcome[bulk] += "|close failed: ";
            outcome[bulk] += error.GetErrorMessage().utf8_str().data();
        }
    }
    CheckSame(outcome[1], outcome[0], "compressed blob");
    return 0;
}
