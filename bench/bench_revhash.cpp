// Revision hashes of added files (CChangeProxy::CalculateRevHash) against OpenSSL's SHA-1 of the
// same bytes read from the same files, in one run.
//
// Inputs, written once into a temporary workspace root: a binary file of random bytes and a
// text file of UTF-8 lines ending in CR LF, TARNIX_BENCH_REVHASH_MB mebibytes each (default 64).
// Passes:
//   RevHashBinary   the binary file as "application/generic" (raw bytes)
//   RevHashText     the text file as a UTF-8 text type (converted, line ends normalised)
//   OpensslBinary   SHA-1 (libcrypto) over the binary file, read in 64 KiB blocks
//   OpensslText     SHA-1 (libcrypto) over the text file, read in 64 KiB blocks
// Rates are bytes of the file per second.

#include "vdb/VDBIterator.h"
#include "vdb/VDBTransaction.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"

#include "bench_workspace_root.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace TARNIX;

namespace
{

class CInputs
{
public:
    CInputs()
    {
        const char* env = std::getenv("TARNIX_BENCH_REVHASH_MB");
        const size_t bytes = static_cast<size_t>(env ? std::atoi(env) : 64) << 20;
        char folder[] = "/tmp/tarnix-bench-revhash-XXXXXX";
        if (!::mkdtemp(folder))
            std::abort();
        m_strRoot = folder;
        std::mt19937 rng(28);
        {
            std::string block(1 << 16, '\0');
            std::ofstream out(m_strRoot + "/data.bin", std::ios::binary);
            for (size_t done = 0; done < bytes; done += block.size())
            {
                for (char& c : block)
                    c = static_cast<char>(rng());
                out.write(block.data(), static_cast<std::streamsize>(block.size()));
            }
        }
        {
            std::ofstream out(m_strRoot + "/data.txt", std::ios::binary);
            std::string line;
            for (size_t done = 0; done < bytes; done += line.size())
            {
                line = "line " + std::to_string(done) + " of the text, with \xc3\xa9 and more " +
                       std::string(rng() % 60, 'x') + "\r\n";
                out << line;
            }
        }
        MakeWorkspace();
    }
    ~CInputs()
    {
        m_pProxy = VCM::TObjectInvokeRef<VRW::CChangeProxy>();
        m_pHandle.reset();
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
        const std::string command = "rm -rf '" + m_strRoot + "'";
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "could not remove %s\n", m_strRoot.c_str());
    }
    const std::string& Root() const { return m_strRoot; }
    VRW::CChangeProxy& Proxy() { return *m_pProxy.GetObject(); }

private:
    void MakeWorkspace()
    {
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>(new VRW::CWorkspace(
            nullptr, BENCH::OneRootDefinition(m_strRoot), VDB::LINE_ENDING_LF, true));
        m_pHandle = std::make_unique<VRW::CWorkspacePtr>(m_oWorkspace.GetObject());
        VRW::CWSDatabase& db = *m_oWorkspace.GetObject()->GetDB();
        {
            VDB::CTransaction txn(db.GetDB(), 60000);
            VDB::CIterator<VDB::TMIMERecord> types(&db.GetMIMETable(), 0, &txn);
            for (const auto& [name, flags] :
                 {std::pair<const wchar_t*, const wchar_t*>{L"application/generic", L"b"},
                  {L"text/utf-8", L"u"}})
            {
                VDB::TMIMERecord type;
                type.Type = name;
                type.Flags = flags;
                types.Add(&type);
            }
            types.Close();
            txn.Commit();
        }
        db.ClearMIMEEntries();
        m_pProxy = VCM::TObjectInvokeRef<VRW::CChangeProxy>(
            new VRW::CChangeProxy(VRW::CWorkspacePtr(m_oWorkspace.GetObject()), nullptr, false));
    }

    std::string m_strRoot;                             // the temporary workspace root
    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace;     // the workspace on it
    std::unique_ptr<VRW::CWorkspacePtr> m_pHandle;     // keeps its database attached
    VCM::TObjectInvokeRef<VRW::CChangeProxy> m_pProxy; // the proxy whose hash is timed
};

CInputs& Inputs()
{
    static CInputs inputs;
    return inputs;
}

long long FileSize(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

void RevHash(benchmark::State& state, const char* name, const wchar_t* type)
{
    CInputs& inputs = Inputs();
    const std::string full = inputs.Root() + "/" + name;
    VCM::CFilePath path;
    path.Parse(VCM::CString("/" + std::string(name)));
    const VCM::CString local(full.c_str(), wxConvUTF8);
    for (auto _ : state)
    {
        VDB::TFileRevRecord rev;
        rev.MIMEType = type;
        VCM::CString chosen = type;
        if (inputs.Proxy().CalculateRevHash(path, local, rev, chosen))
            state.SkipWithError("hash failed");
        benchmark::DoNotOptimize(rev.RevHash);
    }
    state.SetBytesProcessed(state.iterations() * FileSize(full));
}

void OpensslSha1(benchmark::State& state, const char* name)
{
    const std::string full = Inputs().Root() + "/" + name;
    std::string block(1 << 16, '\0');
    for (auto _ : state)
    {
        const int fd = ::open(full.c_str(), O_RDONLY);
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        EVP_DigestInit_ex(context, EVP_sha1(), nullptr);
        for (ssize_t n; (n = ::read(fd, &block[0], block.size())) > 0;)
            EVP_DigestUpdate(context, block.data(), static_cast<size_t>(n));
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(context, digest, &length);
        EVP_MD_CTX_free(context);
        ::close(fd);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * FileSize(full));
}

void RevHashBinary(benchmark::State& state)
{
    RevHash(state, "data.bin", L"application/generic");
}
void RevHashText(benchmark::State& state)
{
    RevHash(state, "data.txt", L"text/utf-8");
}
void OpensslBinary(benchmark::State& state)
{
    OpensslSha1(state, "data.bin");
}
void OpensslText(benchmark::State& state)
{
    OpensslSha1(state, "data.txt");
}

BENCHMARK(RevHashBinary)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpensslBinary)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RevHashText)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpensslText)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
