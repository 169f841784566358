// Write and read back typical protocol messages and database records.
//
// The message is what a file transfer step carries: three ids, a name, a path of five items, a
// timestamp, a flag and a 1024-byte piece of file data, with the checksum taken at the end.
#include "vcm/VCMBinaryData.h"
#include "vcm/VCMBuffer.h"
#include "vcm/VCMDataBuffer.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMTimestamp.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace TARNIX::VCM;

namespace
{

// Times CBuffer and CDataBuffer on the same fixed parts, which MakeParts builds before the timed
// loop. WriteMessage and ReadMessage are two halves of one layout and must name the fields in the
// same order, since the reader passes nothing that says which field comes next. The write and read
// cases use them with the block raw or compressed; the copy case times only the copying of a
// finished message. The record case packs a key and a record and reads the record back, and the
// key case compares prepared keys.
struct TMessageParts
{
    CString m_strName;
    CFilePath m_tPath;
    CTimestamp m_tStamp;
    CBinaryData m_tBlock;
};

TMessageParts MakeParts()
{
    TMessageParts parts;
    parts.m_strName = L"src/engine/render/PipelineState.cpp";
    for (const wchar_t* item : {L"src", L"engine", L"render", L"vulkan", L"PipelineState.cpp"})
        parts.m_tPath.Add(CString(item));
    parts.m_tStamp = CTimestamp(2012, 5, 6, 10, 20, 30, 250);
    // Source text compresses about as file data does.
    std::string data;
    // The fixed seed gives the same block in every run, so times and compressed sizes can be
    // compared between runs.
    std::mt19937 rng(1);
    static const char* words[] = {"int ", "return ", "state", "->",    "(",
                                  ");\n", "  ",      "if ",   "value", "0x1F"};
    while (data.size() < 1024)
        data += words[rng() % 10];
    // The last word may overshoot: 1023 bytes plus "return " makes 1030. The cut restores the
    // exact 1024 that the byte rates count on.
    data.resize(1024);
    parts.m_tBlock.SetData(data.data(), data.size());
    return parts;
}

void WriteMessage(CBuffer& buffer, const TMessageParts& parts, bool compress)
{
    // The caller passes the same buffer in every iteration, so the previous message has to go
    // first.
    buffer.Reset();
    buffer.SetHandle(0x0102);
    buffer.SetMsgCode(0x0304);
    buffer.Add(12345u);
    buffer.Add(678u);
    buffer.Add(9u);
    buffer.Add(parts.m_strName);
    buffer.Add(parts.m_tPath);
    buffer.Add(parts.m_tStamp);
    buffer.Add(true);
    buffer.Add(parts.m_tBlock, compress);
    // Must stay last: a field added after it would not be in the checksum that the receiver
    // checks.
    buffer.CalculateCRC();
}

void ReadMessage(CBuffer& buffer, CString& name, CFilePath& path, CTimestamp& stamp,
                 CBinaryData& block)
{
    buffer.Rewind();
    unsigned int a, b, c;
    bool flag;
    buffer.Get(a);
    buffer.Get(b);
    buffer.Get(c);
    buffer.Get(name);
    buffer.Get(path);
    buffer.Get(stamp);
    buffer.Get(flag);
    buffer.GetAsRef(block);
    // Using the sum keeps the compiler from dropping the reads of values nothing else needs.
    benchmark::DoNotOptimize(a + b + c + flag);
}

void BM_MessageWrite(benchmark::State& state)
{
    const TMessageParts parts = MakeParts();
    const bool compress = state.range(0) != 0;
    CBuffer buffer;
    for (auto _ : state)
    {
        WriteMessage(buffer, parts, compress);
        benchmark::DoNotOptimize(buffer.GetBuffer());
    }
    // Counts the 1024 bytes of file data, not the message length, so the raw and compressed rates
    // share one base; message_bytes shows the size really produced.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1024);
    state.counters["message_bytes"] = static_cast<double>(buffer.GetLength());
}

void BM_MessageRead(benchmark::State& state)
{
    const TMessageParts parts = MakeParts();
    CBuffer sent;
    // Written once, outside the timing. Only the writer is told about compression; ReadMessage
    // takes no such flag.
    WriteMessage(sent, parts, state.range(0) != 0);
    // The receiving side: the bytes arrive in a buffer of their own and are checked first.
    CBuffer received;
    CString name;
    CFilePath path;
    CTimestamp stamp;
    CBinaryData block;
    for (auto _ : state)
    {
        // The copy into the receiving buffer and the checksum test are inside the loop, so both
        // are part of the reported time.
        char* out = received.GetWritePtr(sent.GetLength());
        std::memcpy(out, sent.GetBuffer(), sent.GetLength());
        if (!received.CheckCRC())
            state.SkipWithError("checksum");
        ReadMessage(received, name, path, stamp, block);
        benchmark::DoNotOptimize(block.GetData());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1024);
}

void BM_MessageCopy(benchmark::State& state)
{
    const TMessageParts parts = MakeParts();
    CBuffer sent;
    WriteMessage(sent, parts, false);
    for (auto _ : state)
    {
        CBuffer copy(sent); // shares the storage
        benchmark::DoNotOptimize(copy.GetBuffer());
    }
}

// A file-revision record and its primary key, as the database layer packs them.
void BM_RecordWriteRead(benchmark::State& state)
{
    const TMessageParts parts = MakeParts();
    CDataBuffer record;
    CDataBuffer key;
    CString name;
    for (auto _ : state)
    {
        // Key and record are reused across iterations and start empty each time; without this they
        // would grow with every pass.
        key.Reset();
        key.Add(12345u);
        key.AddStringKey(parts.m_strName);
        record.Reset();
        record.Add(12345u);
        record.Add(678u);
        record.Add(9u);
        record.AddString1(parts.m_strName);
        record.Add(parts.m_tPath);
        record.Add(parts.m_tStamp);
        // The record is read from the buffer it was just written to, so reading has to go back to
        // the start first.
        record.Rewind();
        unsigned int a, b, c;
        record.Get(a);
        record.Get(b);
        record.Get(c);
        record.GetString1(name);
        CFilePath path;
        record.Get(path);
        CTimestamp stamp;
        record.Get(stamp);
        benchmark::DoNotOptimize(a + b + c);
    }
}

void BM_KeyCompare(benchmark::State& state)
{
    std::vector<CDataBuffer> keys(256);
    std::mt19937 rng(2);
    for (CDataBuffer& key : keys)
    {
        // Only 16 leading numbers for 256 keys, so some pairs tie on the number and are decided by
        // the name.
        key.Add(static_cast<unsigned int>(rng() % 16));
        key.AddStringKey(CString().Format(L"file%05u.cpp", static_cast<unsigned>(rng() % 1000)));
    }
    size_t i = 0;
    for (auto _ : state)
    {
        // 256 is a power of two, so the mask wraps the index. For i = 100 the partner is 703 & 255
        // = 191. The indices differ by 6i + 3, which is odd, so a key never meets itself.
        benchmark::DoNotOptimize(keys[i & 255].CompareWith(keys[(i * 7 + 3) & 255]));
        ++i;
    }
}

} // namespace

BENCHMARK(BM_MessageWrite)->Arg(0)->Arg(1)->ArgName("compress");
BENCHMARK(BM_MessageRead)->Arg(0)->Arg(1)->ArgName("compress");
BENCHMARK(BM_MessageCopy);
BENCHMARK(BM_RecordWriteRead);
BENCHMARK(BM_KeyCompare);

int main(int argc, char** argv)
{
    // Lives until main returns, so wxWidgets stays initialized through all the runs.
    wxInitializer initializer;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
