// The consistency check of a recorded workspace against git on the same committed tree, in
// one run.
//
// The tree: TARNIX_BENCH_CC_FILES files (default 100000) of 1-4 KiB, 100 to a folder (1000
// folders), written once into a temporary folder, committed to a git repository (index
// refreshed) and recorded in a workspace database (file and revision records with digests,
// user folders listing each file with its time). Passes:
//   AnalyseNormal        CConsistencyCheck::Analyse, flags 0x0f, times compared (scan thread)
//   AnalyseForce         the same in the force mode: every file hashed
//   GitStatus            "git status --porcelain"
//   GitStatusTouched     "git status --porcelain" after every file's time changed (untimed),
//                        so that it reads every file's content again
// Every pass must find nothing changed. A table at the end gives the times side by side with
// their ratios to git status. The tree goes at exit.
#include "vcm/VCMDigest.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBTransaction.h"
#include "vro/VROFileEnum.h"
#include "vrw/VRWConsistencyCheck.h"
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

// git on the tree at root, its repository in root + ".git" beside it.
std::string Git(const std::string& root)
{
    return "git -c gc.auto=0 -c maintenance.auto=false --git-dir='" + root + ".git' --work-tree='" +
           root + "' ";
}

class CTree
{
public:
    CTree()
    {
        const char* env = std::getenv("TARNIX_BENCH_CC_FILES");
        const int count = env ? std::atoi(env) : 100000;
        char folder[] = "/tmp/tarnix-bench-cc-XXXXXX";
        if (!::mkdtemp(folder))
            std::abort();
        m_strRoot = folder;
        std::mt19937 rng(27);
        std::string content;
        for (int i = 0; i < count; ++i)
        {
            TFile file;
            file.m_strFolder = "d" + std::to_string(i / 100);
            file.m_strName = "f" + std::to_string(i) + ".c";
            const size_t size = 1024 + rng() % (3 * 1024);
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
        // The repository lies beside the tree, so the check sees only the files.
        const std::string git = Git(m_strRoot);
        Shell(git + "init -q && echo .tarnix >> '" + m_strRoot + ".git/info/exclude' && " + git +
              "add -A && " + git +
              "-c user.name=bench -c user.email=bench@localhost commit -qm tree && " + git +
              "status --porcelain > /dev/null");
        Record();
    }
    ~CTree()
    {
        m_pHandle.reset();
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
        Shell("rm -rf '" + m_strRoot + "' '" + m_strRoot + ".git'");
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

std::map<std::string, double> g_aTimes; // milliseconds per iteration of each pass

void Analyse(benchmark::State& state, bool force)
{
    CTree& tree = Tree();
    VCM::CArray<VCM::CFilePath> folders;
    folders.Add(VCM::CFilePath());
    const VCM::CArray<VCM::CFilePath> none;
    size_t found = 0;
    for (auto _ : state)
    {
        VRW::CConsistencyCheck check{VRW::CWorkspacePtr(&tree.Workspace())};
        if (!check.Analyse(folders, 0x0f, force, none, none))
        {
            state.SkipWithError("the analysis failed");
            return;
        }
        found = check.GetNewFiles().GetCount() + check.GetNewFolders().GetCount() +
                check.GetEditedFiles().GetCount() + check.GetMissingFiles().GetCount() +
                check.GetMissingFolders().GetCount() + check.GetUnreadableItems().GetCount();
    }
    if (found != 0)
        state.SkipWithError("the check saw changes");
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(tree.Files().size()) *
                                                       static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}

void BM_AnalyseNormal(benchmark::State& state)
{
    Analyse(state, false);
}
void BM_AnalyseForce(benchmark::State& state)
{
    Analyse(state, true);
}

// Gives every file a new time, one second on from the last, outside the timing.
void TouchAll(benchmark::State& state, long& stamp)
{
    state.PauseTiming();
    CTree& tree = Tree();
    ++stamp;
    for (const TFile& f : tree.Files())
    {
        const std::string path = tree.Root() + "/" + f.m_strFolder + "/" + f.m_strName;
        struct timeval times[2] = {{stamp, 0}, {stamp, 0}};
        ::utimes(path.c_str(), times);
    }
    state.ResumeTiming();
}

void GitPass(benchmark::State& state, bool touch)
{
    CTree& tree = Tree();
    const std::string command = Git(tree.Root()) + "status --porcelain";
    std::string output;
    long stamp = kFileTime + 1000;
    for (auto _ : state)
    {
        if (touch)
            TouchAll(state, stamp);
        output = Shell(command);
    }
    if (touch)
    {
        // Back to the recorded times, for the passes that follow (the timing has ended).
        CTree& files = Tree();
        for (const TFile& f : files.Files())
        {
            const std::string path = files.Root() + "/" + f.m_strFolder + "/" + f.m_strName;
            struct timeval times[2] = {{kFileTime, 0}, {kFileTime, 0}};
            ::utimes(path.c_str(), times);
        }
        Shell(command);
    }
    if (!output.empty())
        state.SkipWithError("git saw changes");
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(tree.Files().size()) *
                                                       static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}

void BM_GitStatus(benchmark::State& state)
{
    GitPass(state, false);
}
void BM_GitStatusTouched(benchmark::State& state)
{
    GitPass(state, true);
}

BENCHMARK(BM_GitStatus)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_AnalyseNormal)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_GitStatusTouched)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_AnalyseForce)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Collects each run's time per iteration for the table.
class CTableReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred && run.iterations > 0)
                g_aTimes[run.benchmark_name()] =
                    run.GetAdjustedRealTime() *
                    benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
                    benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
};

double Time(const std::string& prefix)
{
    for (const auto& entry : g_aTimes)
        if (entry.first.rfind(prefix + "/", 0) == 0 || entry.first == prefix)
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
    const double git = Time("BM_GitStatus");
    const auto line = [git](const char* name, double ms)
    { std::printf("%-44s %10.1f %10.2f\n", name, ms, git > 0 ? ms / git : 0); };
    std::printf("\n%-44s %10s %10s\n", "pass (same run, same tree)", "ms", "vs git");
    line("consistency check, normal mode", Time("BM_AnalyseNormal"));
    line("consistency check, force mode", Time("BM_AnalyseForce"));
    line("git status --porcelain", git);
    line("git status --porcelain, every file touched", Time("BM_GitStatusTouched"));
    benchmark::Shutdown();
    return 0;
}
