// Change detection of a recorded workspace against git on the same committed tree, and SHA-1
// against openssl, all in one run.
//
// The tree: TARNIX_BENCH_WS_FILES files (default 100000) of 1-32 KiB in about one folder per
// hundred files, written once into a temporary folder, committed to a git repository (index
// refreshed) and recorded in a workspace database (file and revision records with digests,
// user folders listing each file with its time). Passes:
//   WorkspaceTimePass     every file by modification time (the cheap check)
//   WorkspaceDigestPass   every file by content digest
//   GitStatusNoUntracked  "git status --porcelain -uno"
//   GitStatus             "git status --porcelain" (with the untracked scan)
//   Sha1Files             SHA-1 over every file's bytes
//   Sha1Memory16K         SHA-1 over 16 KiB blocks in memory
//   OpensslSpeed          "openssl speed -bytes 16384 -seconds 1 sha1", parsed
// A table at the end gives the rates side by side with their ratios. The tree goes at exit.
#include "vcm/VCMDigest.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBTransaction.h"
#include "vro/VROFileEnum.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"

#include "bench_workspace_root.h"

#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using namespace TARNIX;

namespace
{

constexpr long kFileTime = 1600000000; // every file's time on disk and in the record

struct TFile
{
    std::string m_strFolder; // folder name below the root
    std::string m_strName;   // file name
};

std::string Shell(const std::string& command)
{
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r"))
    {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, n);
        ::pclose(pipe);
    }
    return output;
}

class CTree
{
public:
    CTree()
    {
        const char* env = std::getenv("TARNIX_BENCH_WS_FILES");
        const int count = env ? std::atoi(env) : 100000;
        char folder[] = "/tmp/tarnix-bench-ws-XXXXXX";
        if (!::mkdtemp(folder))
            std::abort();
        m_strRoot = folder;
        std::mt19937 rng(27);
        const int folders = count / 100 > 0 ? count / 100 : 1;
        std::string content;
        for (int i = 0; i < count; ++i)
        {
            TFile file;
            file.m_strFolder = "d" + std::to_string(i % folders);
            file.m_strName = "f" + std::to_string(i) + ".c";
            const size_t size = 1024 + rng() % (31 * 1024);
            content.resize(size);
            for (size_t j = 0; j < size; ++j)
                content[j] = static_cast<char>(j % 64 == 63 ? '\n' : 'a' + (rng() % 26));
            const std::string dir = m_strRoot + "/" + file.m_strFolder;
            ::mkdir(dir.c_str(), 0755);
            const std::string path = dir + "/" + file.m_strName;
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::write(fd, content.data(), size) != static_cast<ssize_t>(size))
                std::abort();
            ::close(fd);
            struct timeval times[2] = {{kFileTime, 0}, {kFileTime, 0}};
            ::utimes(path.c_str(), times);
            VCM::CSHA1Digest sha;
            sha.Init();
            sha.Update(content.data(), static_cast<unsigned long>(size));
            m_aHashes.emplace_back(reinterpret_cast<const char*>(sha.GetDigest().GetData()), 20);
            m_nBytes += size;
            m_aFiles.push_back(file);
        }
        // No automatic housekeeping: a detached gc would still write into .git while the tree
        // is removed.
        const std::string git =
            "git -c gc.auto=0 -c maintenance.auto=false -C '" + m_strRoot + "' ";
        Shell(git + "init -q && echo .tarnix >> '" + m_strRoot + "/.git/info/exclude' && " + git +
              "add -A && " + git +
              "-c user.name=bench -c user.email=bench@localhost commit -qm tree && " + git +
              "status --porcelain > /dev/null");
        Record();
    }
    ~CTree()
    {
        m_pHandle.reset();
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
        Shell("rm -rf '" + m_strRoot + "'");
    }

    VRW::CWorkspace& Workspace() { return *m_oWorkspace.GetObject(); }
    const std::vector<TFile>& Files() const { return m_aFiles; }
    const std::vector<VCM::CFilePath>& Paths() const { return m_aPaths; }
    const std::string& Root() const { return m_strRoot; }
    unsigned long long Bytes() const { return m_nBytes; }

private:
    // The workspace and its records, in one transaction.
    void Record()
    {
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>(new VRW::CWorkspace(
            nullptr, BENCH::OneRootDefinition(m_strRoot), VDB::LINE_ENDING_LF, true));
        m_pHandle = std::make_unique<VRW::CWorkspacePtr>(m_oWorkspace.GetObject());
        Workspace().SetReadOnly(false); // checked-in files writable: disk times are examined
        VRW::CWSDatabase& db = *Workspace().GetDB();

        VDB::CTransaction txn(db.GetDB(), 60000);
        VDB::CIterator<VDB::TMIMERecord> types(&db.GetMIMETable(), 0, &txn);
        VDB::TMIMERecord type;
        type.Type = L"text/plain";
        type.Flags = L"u";
        type.Filters = L"*.c";
        types.Add(&type);
        VDB::CIterator<VDB::TFolderRecord> folders(&db.GetFolderTable(), 0, &txn);
        VDB::CIterator<VDB::TFileRecord> files(&db.GetFileTable(), 0, &txn);
        VDB::CIterator<VDB::TFileRevRecord> revisions(&db.GetFileRevTable(), 0, &txn);
        VDB::CIterator<VDB::TUserFolderRecord> users(&db.GetUserFolderTable(), 0, &txn);
        VDB::CIterator<VDB::TStreamRecord> streams(&db.GetStreamTable(), 0, &txn);
        VDB::TFolderRecord rootFolder;
        folders.Add(&rootFolder);
        for (unsigned int id : {1u, 2u})
        {
            VDB::TStreamRecord stream;
            stream.ID = id;
            if (streams.GetEqual(&stream, true))
            {
                stream.RootFolderID = rootFolder.ID;
                streams.Update(&stream);
            }
        }
        std::map<std::string, VDB::TUserFolderRecord> listings;
        VDB::TUserFolderRecord rootUser;
        rootUser.FolderID = rootFolder.ID;
        for (size_t i = 0; i < m_aFiles.size(); ++i)
        {
            const TFile& f = m_aFiles[i];
            auto found = listings.find(f.m_strFolder);
            if (found == listings.end())
            {
                VDB::TFolderRecord folder;
                folders.Add(&folder);
                VDB::TUserFolderRecord user;
                user.FolderID = folder.ID;
                rootUser.SubFolders.AddItem(VCM::CString(f.m_strFolder.c_str(), wxConvUTF8),
                                            folder.ID);
                found = listings.emplace(f.m_strFolder, user).first;
            }
            VDB::TFileRecord file;
            files.Add(&file);
            file.Streams.Add(1);
            file.HeadRevisions.Add(1);
            files.Update(&file);
            VDB::TFileRevRecord rev;
            rev.ID = file.ID;
            rev.StreamID = 1;
            rev.Revision = 1;
            rev.Options = 0x02;
            rev.MIMEType = L"text/plain";
            std::memcpy(rev.RevHash, m_aHashes[i].data(), 20);
            revisions.Add(&rev);
            found->second.Files.AddItem(VCM::CString(f.m_strName.c_str(), wxConvUTF8), file.ID, 1,
                                        0, kFileTime);
            VCM::CFilePath path;
            path.Parse(VCM::CString((f.m_strFolder + "/" + f.m_strName).c_str(), wxConvUTF8));
            m_aPaths.push_back(path);
        }
        users.Add(&rootUser);
        for (auto& entry : listings)
            users.Add(&entry.second);
        types.Close();
        folders.Close();
        files.Close();
        revisions.Close();
        users.Close();
        streams.Close();
        txn.Commit();
        db.FlushStreamCache();
        db.ClearMIMEEntries();
    }

    std::string m_strRoot;                         // the tree and the workspace root
    std::vector<TFile> m_aFiles;                   // every file
    std::vector<std::string> m_aHashes;            // their SHA-1 values, same order
    std::vector<VCM::CFilePath> m_aPaths;          // their workspace paths, same order
    unsigned long long m_nBytes = 0;               // their total size
    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace; // the recorded workspace
    std::unique_ptr<VRW::CWorkspacePtr> m_pHandle; // keeps its database attached
};

CTree& Tree()
{
    static CTree tree;
    return tree;
}

std::map<std::string, double> g_aRates; // last rate of each pass, for the table

void Pass(benchmark::State& state, VRW::TCheckType type)
{
    CTree& tree = Tree();
    const auto& paths = tree.Paths();
    size_t unchanged = 0;
    for (auto _ : state)
    {
        unchanged = 0;
        for (const VCM::CFilePath& path : paths)
            unchanged +=
                tree.Workspace().IsFileChanged(path, type, nullptr) == VRW::tnxFileUnchanged;
    }
    if (unchanged != paths.size())
        state.SkipWithError("a file was taken as changed");
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(paths.size()) *
                                                       static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}

// The folders below the root, from the root's listing.
std::vector<VCM::CString> Folders(VRW::CWorkspace& workspace)
{
    std::vector<VCM::CString> folders;
    if (VRO::CFileEnum* root =
            workspace.GetFileEnum(VCM::CFilePath(), true, VRW::CWorkspace::FILE_ENUM_FOLDERS))
    {
        VRO::TFolder folder;
        for (bool more = root->GetFirstFolder(folder); more; more = root->GetNextFolder(folder))
            folders.push_back(folder.m_strName);
        root->Release();
    }
    return folders;
}

// The end of a folder-at-a-time pass: every file of the tree listed once and taken as
// unchanged, and the rate of files listed.
void ReportListedFiles(benchmark::State& state, const CTree& tree, size_t listed, size_t unchanged)
{
    if (listed != tree.Paths().size() || unchanged != listed)
        state.SkipWithError("a file was not listed or taken as changed");
    state.counters["files/s"] =
        benchmark::Counter(static_cast<double>(listed) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

// The folder-at-a-time time pass: each folder's listing walked once, every entry's disk time
// judged as the file-by-file check judges it.
void BM_WorkspaceTimePass(benchmark::State& state)
{
    CTree& tree = Tree();
    VRW::CWorkspace& workspace = tree.Workspace();
    size_t listed = 0;
    size_t unchanged = 0;
    VCM::CArray<VRW::CWorkspace::TListedChange> changes;
    for (auto _ : state)
    {
        listed = 0;
        unchanged = 0;
        for (const VCM::CString& name : Folders(workspace))
        {
            VCM::CFilePath path;
            path.Add(name);
            if (workspace.GetFolderChangesByTime(path, changes) != VRW::tnxFileSuccess)
                continue;
            for (int i = 0; i < changes.GetCount(); ++i)
            {
                ++listed;
                unchanged += changes[i].m_eResult == VRW::tnxFileUnchanged;
            }
        }
    }
    ReportListedFiles(state, tree, listed, unchanged);
}

// The listings the workspace view shows: every entry with its file record, head revision
// type, locks and disk state.
void BM_WorkspaceListingPass(benchmark::State& state)
{
    CTree& tree = Tree();
    VRW::CWorkspace& workspace = tree.Workspace();
    size_t listed = 0;
    size_t unchanged = 0;
    for (auto _ : state)
    {
        listed = 0;
        unchanged = 0;
        for (const VCM::CString& name : Folders(workspace))
        {
            VCM::CFilePath path;
            path.Add(name);
            VRO::CFileEnum* listing =
                workspace.GetFileEnum(path, true, VRW::CWorkspace::FILE_ENUM_FILES);
            if (!listing)
                continue;
            VRO::TFile file;
            for (bool more = listing->GetFirstFile(file); more; more = listing->GetNextFile(file))
            {
                ++listed;
                unchanged += (file.m_nState & 0x0100) == 0;
            }
            listing->Release();
        }
    }
    ReportListedFiles(state, tree, listed, unchanged);
}
void BM_WorkspaceTimePerFile(benchmark::State& state)
{
    Pass(state, VRW::tnxCheckModTime);
}
void BM_WorkspaceDigestPass(benchmark::State& state)
{
    Pass(state, VRW::tnxCheckDigest);
}

void GitPass(benchmark::State& state, bool untracked)
{
    CTree& tree = Tree();
    const std::string command = "git -c gc.auto=0 -c maintenance.auto=false -C '" + tree.Root() +
                                "' status --porcelain" + (untracked ? "" : " -uno");
    std::string output;
    for (auto _ : state)
        output = Shell(command);
    if (!output.empty())
        state.SkipWithError("git saw changes");
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(tree.Files().size()) *
                                                       static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}

void BM_GitStatusNoUntracked(benchmark::State& state)
{
    GitPass(state, false);
}
void BM_GitStatus(benchmark::State& state)
{
    GitPass(state, true);
}

void BM_Sha1Files(benchmark::State& state)
{
    CTree& tree = Tree();
    std::vector<char> buffer(65536);
    for (auto _ : state)
        for (const TFile& f : tree.Files())
        {
            const std::string path = tree.Root() + "/" + f.m_strFolder + "/" + f.m_strName;
            const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW);
            VCM::CSHA1Digest sha;
            sha.Init();
            ssize_t n = 0;
            while ((n = ::read(fd, buffer.data(), buffer.size())) > 0)
                sha.Update(buffer.data(), static_cast<unsigned long>(n));
            ::close(fd);
            benchmark::DoNotOptimize(sha.GetDigest());
        }
    state.SetBytesProcessed(static_cast<int64_t>(tree.Bytes()) * state.iterations());
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(tree.Files().size()) *
                                                       static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}

void BM_Sha1Memory16K(benchmark::State& state)
{
    std::vector<unsigned char> block(16384);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<unsigned char>(i * 31);
    for (auto _ : state)
    {
        VCM::CSHA1Digest sha;
        sha.Init();
        sha.Update(block.data(), static_cast<unsigned long>(block.size()));
        benchmark::DoNotOptimize(sha.GetDigest());
    }
    state.SetBytesProcessed(static_cast<int64_t>(block.size()) * state.iterations());
}

// openssl's own figure: the last column of its "sha1" line, in thousands of bytes per second.
void BM_OpensslSpeed(benchmark::State& state)
{
    double rate = 0;
    for (auto _ : state)
    {
        const std::string output = Shell("openssl speed -bytes 16384 -seconds 1 sha1 2>/dev/null");
        const size_t line = output.rfind("\nsha1");
        if (line == std::string::npos)
        {
            state.SkipWithError("no openssl figure");
            return;
        }
        const std::string text = output.substr(line + 1, output.find('\n', line + 1) - line - 1);
        const size_t last = text.find_last_of(' ');
        rate = std::atof(text.c_str() + last + 1) * 1000.0;
    }
    state.counters["openssl_bytes/s"] = rate;
    g_aRates["openssl"] = rate;
}

BENCHMARK(BM_WorkspaceTimePass)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_WorkspaceListingPass)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_WorkspaceTimePerFile)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_GitStatusNoUntracked)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_GitStatus)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_WorkspaceDigestPass)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Sha1Files)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Sha1Memory16K)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_OpensslSpeed)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Collects each run's rate for the table.
class CTableReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            const std::string name = run.benchmark_name();
            auto files = run.counters.find("files/s");
            if (files != run.counters.end())
                g_aRates[name] = files->second.value;
            auto bytes = run.counters.find("bytes_per_second");
            if (bytes != run.counters.end())
                g_aRates[name + "/bytes"] = bytes->second.value;
        }
    }
};

double Rate(const std::string& prefix)
{
    for (const auto& entry : g_aRates)
        if (entry.first.rfind(prefix, 0) == 0)
            return entry.second;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The listings read the client options, which need the toolkit's application traits.
    wxInitializer initializer;
    benchmark::Initialize(&argc, argv);
    CTableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double time = Rate("BM_WorkspaceTimePass");
    const double perFile = Rate("BM_WorkspaceTimePerFile");
    const double listings = Rate("BM_WorkspaceListingPass");
    const double digest = Rate("BM_WorkspaceDigestPass");
    const double gitNo = Rate("BM_GitStatusNoUntracked");
    const double git = Rate("BM_GitStatus/");
    // The memory pass has a byte rate only, recorded under its run name with "/bytes".
    const double memory = Rate("BM_Sha1Memory16K");
    const double openssl = g_aRates["openssl"];
    std::printf("\n%-40s %14s %10s\n", "pass (same run)", "files/s", "vs git -uno");
    std::printf("%-40s %14.0f %10.2f\n", "workspace, by time (folder at a time)", time,
                gitNo > 0 ? time / gitNo : 0);
    std::printf("%-40s %14.0f %10.2f\n", "workspace, listings with states", listings,
                gitNo > 0 ? listings / gitNo : 0);
    std::printf("%-40s %14.0f %10.2f\n", "workspace, by time (file by file)", perFile,
                gitNo > 0 ? perFile / gitNo : 0);
    std::printf("%-40s %14.0f %10.2f\n", "workspace, by digest", digest,
                gitNo > 0 ? digest / gitNo : 0);
    std::printf("%-40s %14.0f %10.2f\n", "git status --porcelain -uno", gitNo, 1.0);
    std::printf("%-40s %14.0f %10.2f\n", "git status --porcelain", git,
                gitNo > 0 ? git / gitNo : 0);
    std::printf("\n%-40s %14s %10s\n", "SHA-1 over 16 KiB blocks", "MB/s", "vs openssl");
    std::printf("%-40s %14.1f %10.2f\n", "ours", memory / 1e6, openssl > 0 ? memory / openssl : 0);
    std::printf("%-40s %14.1f %10.2f\n", "openssl speed -bytes 16384 sha1", openssl / 1e6, 1.0);
    benchmark::Shutdown();
    return 0;
}
