// Stream throughput: UTF-8 text converted to UTF-16 by a read stream, and zlib data written
// and read through the blob streams, with zlib's own deflate and inflate of the same data
// beside them (the blob streams deflate at level 3 into 256-byte pieces and inflate 512
// compressed bytes at a time).
#include "vdb/VDBBinPeer.h"
#include "vdb/VDBDBReadStream.h"
#include "vdb/VDBDBWriteStream.h"
#include "vfh/VFHMemReadStream.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>
#include <zlib.h>

#include <clocale>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace TARNIX;
using namespace TARNIX::VFH;

namespace
{

// About 1 MB of source-like text with some non-ASCII characters.
const std::string& SampleText()
{
    static const std::string s_strText = []
    {
        std::mt19937 random(3);
        const char* words[] = {"int",   "return", "value", "caf\xC3\xA9", "\xE2\x82\xAC",
                               "index", "{",      "}",     "/* note */",  "stream"};
        std::string text;
        while (text.size() < (1u << 20))
        {
            text += words[random() % 10];
            text += random() % 8 ? " " : "\n";
        }
        return text;
    }();
    return s_strText;
}

class CBenchReadPeer : public VDB::CBinReadPeer
{
public:
    explicit CBenchReadPeer(const std::string& data) : m_rData(data) {}
    unsigned long Read(unsigned char* buffer, unsigned long length) override
    {
        const size_t n = std::min<size_t>(length, m_rData.size() - m_nPos);
        std::memcpy(buffer, m_rData.data() + m_nPos, n);
        m_nPos += n;
        return static_cast<unsigned long>(n);
    }
    bool FastRead(const void*&, unsigned long&) override { return false; }
    void Rewind() override { m_nPos = 0; }
    void EnableSnappy() override {}
    void Release() override { delete this; }

private:
    const std::string& m_rData; // the blob
    size_t m_nPos = 0;          // next byte
};

class CBenchWritePeer : public VDB::CBinWritePeer
{
public:
    explicit CBenchWritePeer(std::string& out) : m_rOut(out) {}
    void Write(const unsigned char* data, unsigned long length) override
    {
        m_rOut.append(reinterpret_cast<const char*>(data), length);
    }
    void Close() override {}
    bool RevisionDataExists() override { return false; }
    void RemoveData() override {}
    void RemoveAllRevisions() override {}
    void EnableSnappy() override {}

private:
    std::string& m_rOut; // the blob
};

void Initialise()
{
    static const bool s_bDone = []
    {
        std::setlocale(LC_ALL, "C.UTF-8");
        return wxInitialize();
    }();
    (void)s_bDone;
}

std::string Deflated(const std::string& data)
{
    std::string out;
    CDBWriteStream stream;
    stream.Open(new CBenchWritePeer(out), STREAM_ZLIB);
    stream.WriteRaw(data.data(), data.size());
    stream.Close();
    return out;
}

void BM_ReadStreamUtf8ToUtf16(benchmark::State& state)
{
    Initialise();
    const std::string& text = SampleText();
    std::vector<char> buffer(8192);
    for (auto _ : state)
    {
        unsigned char* block = new unsigned char[text.size()];
        std::memcpy(block, text.data(), text.size());
        CMemReadStream stream(block, text.size(), false);
        stream.SetFlags(STREAM_TEXT);
        stream.SetEncoding(ENC_UTF8, ENC_UTF16);
        size_t total = 0;
        while (size_t n = stream.Read(buffer.data(), buffer.size()))
            total += n;
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}
BENCHMARK(BM_ReadStreamUtf8ToUtf16)->Unit(benchmark::kMillisecond);

void BM_ToolkitUtf8ToUtf16(benchmark::State& state)
{
    Initialise();
    const std::string& text = SampleText();
    wxMBConvUTF16LE utf16;
    std::vector<wchar_t> wide(text.size() + 1);
    std::vector<char> out(text.size() * 4 + 4);
    for (auto _ : state)
    {
        const size_t count = wxConvUTF8.ToWChar(wide.data(), wide.size(), text.data(), text.size());
        benchmark::DoNotOptimize(utf16.FromWChar(out.data(), out.size(), wide.data(), count));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}
BENCHMARK(BM_ToolkitUtf8ToUtf16)->Unit(benchmark::kMillisecond);

void BM_BlobStreamDeflate(benchmark::State& state)
{
    Initialise();
    const std::string& text = SampleText();
    for (auto _ : state)
        benchmark::DoNotOptimize(Deflated(text).size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}
BENCHMARK(BM_BlobStreamDeflate)->Unit(benchmark::kMillisecond);

void BM_ZlibDeflate(benchmark::State& state)
{
    const std::string& text = SampleText();
    std::vector<Bytef> out(compressBound(text.size()));
    for (auto _ : state)
    {
        uLongf size = out.size();
        compress2(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size(), 3);
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}
BENCHMARK(BM_ZlibDeflate)->Unit(benchmark::kMillisecond);

void BM_BlobStreamInflate(benchmark::State& state)
{
    Initialise();
    const std::string& text = SampleText();
    const std::string packed = Deflated(text);
    std::vector<char> buffer(8192);
    for (auto _ : state)
    {
        CDBReadStream stream;
        stream.Open(new CBenchReadPeer(packed), STREAM_ZLIB);
        size_t total = 0;
        while (size_t n = stream.Read(buffer.data(), buffer.size()))
            total += n;
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}
BENCHMARK(BM_BlobStreamInflate)->Unit(benchmark::kMillisecond);

void BM_ZlibInflate(benchmark::State& state)
{
    const std::string& text = SampleText();
    const std::string packed = Deflated(text);
    std::vector<Bytef> out(text.size());
    for (auto _ : state)
    {
        uLongf size = out.size();
        uncompress(out.data(), &size, reinterpret_cast<const Bytef*>(packed.data()), packed.size());
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
