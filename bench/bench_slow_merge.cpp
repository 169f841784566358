// The slow merge's download into its temporary workspace: file revisions arriving as 1 KB data
// messages, stored compressed in the workspace database with the digest computed while
// writing, then committed. Next to it, the same bytes written by SQLite alone as blobs of one
// table in one transaction, with a SHA-1 of each (the least any store must do), so that the
// ratio shows what the workspace's records and compression cost.
//
// Sizes from the environment: TARNIX_BENCH_FILES (default 200) files of TARNIX_BENCH_KB
// (default 64) KB each.

#include "common/TestConnectionProxy.h"
#include "vcm/VCMBinaryData.h"
#include "vcm/VCMBuffer.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMString.h"
#include "vcm/VCMTimestamp.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROChangeEnum.h"
#include "vroops/VROSlowMergeState.h"

#include <benchmark/benchmark.h>
#include <openssl/sha.h>
#include <sqlite3.h>
#include <wx/init.h>

#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

using namespace TARNIX;

namespace
{

int EnvOr(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    return value && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

const int kFiles = EnvOr("TARNIX_BENCH_FILES", 200);
const int kKB = EnvOr("TARNIX_BENCH_KB", 64);

// Text-like content: words from a small vocabulary, so that compression has work to do.
std::string Content(int seed)
{
    static const char* const kWords[] = {"merge", "stream", "file ", "int ",   "return ",
                                         "\n",    "{\n",    "}\n",   "x = y;", "// note\n"};
    std::mt19937 random(static_cast<unsigned>(seed));
    std::string out;
    while (out.size() < static_cast<size_t>(kKB) * 1024)
        out += kWords[random() % 10];
    out.resize(static_cast<size_t>(kKB) * 1024);
    return out;
}

std::string TempFolder()
{
    char name[] = "/tmp/bench_slow_merge_XXXXXX";
    return mkdtemp(name) ? std::string(name) : std::string();
}

VCM::CBuffer Msg(unsigned short code, const VCM::CBuffer& body)
{
    VCM::CBuffer msg = body;
    msg.SetHandle(9);
    msg.SetMsgCode(code);
    msg.Rewind();
    return msg;
}

} // namespace

// The whole download of kFiles revisions through the slow merge's handlers, committed.
static void SlowMergeDownload(benchmark::State& state)
{
    static wxInitializer s_oInit;
    const std::string folder = TempFolder();
    std::vector<std::string> contents;
    for (int i = 0; i < kFiles; ++i)
        contents.push_back(Content(i));
    for (auto _ : state)
    {
        VCM::TObjectInvokeRef<TEST::CTestConnectionProxy> proxy(new TEST::CTestConnectionProxy);
        VCM::TObjectInvokeRef<VRO::CSlowMergeState> merge(
            new VRO::CSlowMergeState(proxy.GetObject(), 9));
        merge->SetTempBase(VCM::CString(folder.c_str(), wxConvUTF8));
        VCM::CBuffer initial;
        initial.Add(VCM::CString(L"CS-1"));
        initial.Add(40u);
        initial.Add(0u);
        initial.Add(VCM::CString(L"client"));
        initial.Add(VCM::CString(L"desc"));
        initial.Add(VCM::CTimestamp());
        VCM::CBuffer msg = Msg(3, initial);
        merge->OnRxMsg(msg);
        for (int i = 0; i < kFiles; ++i)
        {
            VCM::CBuffer begin;
            VCM::CFilePath path;
            path.AddItem((L"f" + std::to_wstring(i) + L".txt").c_str());
            begin.Add(static_cast<unsigned int>(100 + i));
            begin.Add(path);
            begin.Add(VCM::CString(L"text/plain"));
            begin.Add(0);
            begin.Add(0);
            msg = Msg(4, begin);
            merge->OnRxMsg(msg);
            const std::string& data = contents[static_cast<size_t>(i)];
            for (size_t at = 0; at < data.size(); at += 1024)
            {
                VCM::CBuffer block;
                VCM::CBinaryData chunk;
                chunk.SetData(data.data() + at, std::min<size_t>(1024, data.size() - at));
                block.Add(chunk, false);
                msg = Msg(10, block);
                merge->OnRxMsg(msg);
            }
            unsigned char digest[SHA_DIGEST_LENGTH];
            SHA1(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
            VCM::CBuffer end;
            end.AddSHA1(digest);
            msg = Msg(5, end);
            merge->OnRxMsg(msg);
        }
        msg = Msg(1, VCM::CBuffer());
        merge->OnRxMsg(msg);
        if (merge->GetState() != VRO::CSlowMergeState::STATE_DOWNLOADED)
            state.SkipWithError("the download did not complete");
        merge->Cleanup();
    }
    state.SetBytesProcessed(state.iterations() * kFiles * kKB * 1024);
    ::rmdir(folder.c_str());
}
BENCHMARK(SlowMergeDownload)->Unit(benchmark::kMillisecond);

// The peer: SQLite alone, the same bytes as blobs of one table in one transaction, each with
// its SHA-1, in WAL mode with synchronous NORMAL.
static void SQLiteBlobPeer(benchmark::State& state)
{
    const std::string folder = TempFolder();
    std::vector<std::string> contents;
    for (int i = 0; i < kFiles; ++i)
        contents.push_back(Content(i));
    for (auto _ : state)
    {
        const std::string file = folder + "/peer.db";
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr,
                     nullptr);
        sqlite3_exec(db, "CREATE TABLE rev(id INTEGER PRIMARY KEY, hash BLOB, data BLOB);", nullptr,
                     nullptr, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO rev VALUES(?, ?, ?)", -1, &insert, nullptr);
        for (int i = 0; i < kFiles; ++i)
        {
            const std::string& data = contents[static_cast<size_t>(i)];
            unsigned char digest[SHA_DIGEST_LENGTH];
            SHA1(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
            sqlite3_bind_int(insert, 1, 100 + i);
            sqlite3_bind_blob(insert, 2, digest, sizeof(digest), SQLITE_STATIC);
            sqlite3_bind_blob(insert, 3, data.data(), static_cast<int>(data.size()), SQLITE_STATIC);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        for (const char* suffix : {"", "-wal", "-shm"})
            ::unlink((file + suffix).c_str());
    }
    state.SetBytesProcessed(state.iterations() * kFiles * kKB * 1024);
    ::rmdir(folder.c_str());
}
BENCHMARK(SQLiteBlobPeer)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
