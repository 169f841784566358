#pragma once

// The tree the change detection benchmarks measure against git: files of random lowercase
// text written once into a temporary folder, committed to a git repository (index refreshed)
// and recorded in a workspace database (file and revision records with digests, user folders
// listing each file with its time). Every file has the time kFileTime on disk and in its
// record. The tree and its repository go with the object.

#include "vcm/VCMDigest.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBTransaction.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"

#include "bench_file_types.h"
#include "bench_workspace_root.h"

#include <benchmark/benchmark.h>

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

namespace TARNIX::BENCH
{

constexpr long kFileTime = 1600000000; // every file's time on disk and in the record

// What a command wrote to its standard output; empty when it could not be started.
inline std::string Shell(const std::string& command)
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

// The counter "files/s": files handled in every iteration, as a rate over the run.
inline void SetFilesPerSecond(benchmark::State& state, size_t files)
{
    state.counters["files/s"] =
        benchmark::Counter(static_cast<double>(files) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

struct TTreeFile
{
    std::string m_strFolder; // folder name below the root
    std::string m_strName;   // file name
};

// What sets one benchmark's tree apart from another's.
struct TTreeShape
{
    const char* m_pszCountVariable; // environment variable with the file count (default 100000)
    const char* m_pszTemplate;      // mkdtemp template of the root folder
    size_t m_nSpread;               // a file is 1 KiB and below this many bytes more
    bool m_bSpreadFolders;          // file i in folder i % (count / 100), not i / 100
    bool m_bGitBeside;              // the repository at root + ".git" beside the tree, so that
                                    // a scan of the root sees only the files; else inside it
};

// One file as RecordFiles lists it.
struct TRecordedFile
{
    const std::string& m_strFolder; // folder name below the root
    const std::string& m_strName;   // file name
    const std::string& m_strHash;   // SHA-1 of its content
    unsigned int m_nFlags;          // of its listing entry
    long m_nTime;                   // of its listing entry
};

// Records a tree in the open transaction: a root folder both streams take, a folder with its
// listing per folder name, and per file a file record with its first text revision, listed in
// its folder. fileAt(i) gives file i of count.
template <class TFileAt>
void RecordFiles(VRW::CWSDatabase& db, VDB::CTransaction& txn, size_t count, const TFileAt& fileAt)
{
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
    for (size_t i = 0; i < count; ++i)
    {
        const TRecordedFile f = fileAt(i);
        auto found = listings.find(f.m_strFolder);
        if (found == listings.end())
        {
            VDB::TFolderRecord folder;
            folders.Add(&folder);
            VDB::TUserFolderRecord user;
            user.FolderID = folder.ID;
            rootUser.SubFolders.AddItem(VCM::CString(f.m_strFolder.c_str(), wxConvUTF8), folder.ID);
            found = listings.emplace(f.m_strFolder, user).first;
        }
        // One write per record, as the update makes them: the database gives the ID.
        VDB::TFileRecord file;
        file.Streams.Add(1);
        file.HeadRevisions.Add(1);
        files.Add(&file);
        VDB::TFileRevRecord rev;
        rev.ID = file.ID;
        rev.StreamID = 1;
        rev.Revision = 1;
        rev.Options = 0x02;
        rev.MIMEType = L"text/plain";
        std::memcpy(rev.RevHash, f.m_strHash.data(), 20);
        revisions.Add(&rev);
        found->second.Files.AddItem(VCM::CString(f.m_strName.c_str(), wxConvUTF8), file.ID,
                                    f.m_nFlags, 0, f.m_nTime);
    }
    users.Add(&rootUser);
    for (auto& entry : listings)
        users.Add(&entry.second);
    folders.Close();
    files.Close();
    revisions.Close();
    users.Close();
    streams.Close();
}

class CRecordedTree
{
public:
    explicit CRecordedTree(const TTreeShape& shape) : m_bGitBeside(shape.m_bGitBeside)
    {
        const char* env = std::getenv(shape.m_pszCountVariable);
        const int count = env ? std::atoi(env) : 100000;
        std::string folder = shape.m_pszTemplate;
        if (!::mkdtemp(&folder[0]))
            std::abort();
        m_strRoot = folder;
        std::mt19937 rng(27);
        const int folders = count / 100 > 0 ? count / 100 : 1;
        std::string content;
        for (int i = 0; i < count; ++i)
        {
            TTreeFile file;
            file.m_strFolder = "d" + std::to_string(shape.m_bSpreadFolders ? i % folders : i / 100);
            file.m_strName = "f" + std::to_string(i) + ".c";
            const size_t size = 1024 + rng() % shape.m_nSpread;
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
        const std::string git = Git();
        Shell(git + "init -q && echo .tarnix >> '" + GitDir() + "/info/exclude' && " + git +
              "add -A && " + git +
              "-c user.name=bench -c user.email=bench@localhost commit -qm tree && " + git +
              "status --porcelain > /dev/null");
        Record();
    }
    ~CRecordedTree()
    {
        m_pHandle.reset();
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
        Shell("rm -rf '" + m_strRoot + "'" + (m_bGitBeside ? " '" + GitDir() + "'" : ""));
    }
    CRecordedTree(const CRecordedTree&) = delete;
    CRecordedTree& operator=(const CRecordedTree&) = delete;

    VRW::CWorkspace& Workspace() { return *m_oWorkspace.GetObject(); }
    // Lets the workspace go, its database closed, as the program does between two commands.
    void Close()
    {
        m_pHandle.reset();
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>();
    }
    // Opens the recorded workspace again after Close, its database attached.
    void Open()
    {
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>(
            new VRW::CWorkspace(nullptr, OneRootDefinition(m_strRoot), VDB::LINE_ENDING_LF, true));
        m_pHandle = std::make_unique<VRW::CWorkspacePtr>(m_oWorkspace.GetObject());
        Workspace().SetReadOnly(false);
    }
    const std::vector<TTreeFile>& Files() const { return m_aFiles; }
    const std::vector<VCM::CFilePath>& Paths() const { return m_aPaths; }
    const std::string& Root() const { return m_strRoot; }
    unsigned long long Bytes() const { return m_nBytes; }

    // git on the tree, followed by a space. No automatic housekeeping: a detached gc would
    // still write into the repository while the tree is removed.
    std::string Git() const
    {
        const std::string git = "git -c gc.auto=0 -c maintenance.auto=false ";
        if (m_bGitBeside)
            return git + "--git-dir='" + GitDir() + "' --work-tree='" + m_strRoot + "' ";
        return git + "-C '" + m_strRoot + "' ";
    }

    // Gives every file the time stamp on disk (the records keep theirs).
    void SetTimes(long stamp) const
    {
        for (const TTreeFile& f : m_aFiles)
        {
            const std::string path = m_strRoot + "/" + f.m_strFolder + "/" + f.m_strName;
            struct timeval times[2] = {{stamp, 0}, {stamp, 0}};
            ::utimes(path.c_str(), times);
        }
    }

private:
    std::string GitDir() const { return m_strRoot + (m_bGitBeside ? ".git" : "/.git"); }

    // The workspace and its records, in one transaction.
    void Record()
    {
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>(
            new VRW::CWorkspace(nullptr, OneRootDefinition(m_strRoot), VDB::LINE_ENDING_LF, true));
        m_pHandle = std::make_unique<VRW::CWorkspacePtr>(m_oWorkspace.GetObject());
        Workspace().SetReadOnly(false); // checked-in files writable: disk times are examined
        VRW::CWSDatabase& db = *Workspace().GetDB();

        VDB::CTransaction txn(db.GetDB(), 60000);
        BENCH::AddFileType(db, txn, L"text/plain", L"u", L"*.c");
        RecordFiles(
            db, txn, m_aFiles.size(),
            [this](size_t i)
            {
                const TTreeFile& f = m_aFiles[i];
                return TRecordedFile{f.m_strFolder, f.m_strName, m_aHashes[i], 1, kFileTime};
            });
        for (const TTreeFile& f : m_aFiles)
        {
            VCM::CFilePath path;
            path.Parse(VCM::CString((f.m_strFolder + "/" + f.m_strName).c_str(), wxConvUTF8));
            m_aPaths.push_back(path);
        }
        txn.Commit();
        db.FlushStreamCache();
        db.ClearMIMEEntries();
    }

    bool m_bGitBeside;                             // where the repository lies, as in the shape
    std::string m_strRoot;                         // the tree and the workspace root
    std::vector<TTreeFile> m_aFiles;               // every file
    std::vector<std::string> m_aHashes;            // their SHA-1 values, same order
    std::vector<VCM::CFilePath> m_aPaths;          // their workspace paths, same order
    unsigned long long m_nBytes = 0;               // their total size
    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace; // the recorded workspace
    std::unique_ptr<VRW::CWorkspacePtr> m_pHandle; // keeps its database attached
};

} // namespace TARNIX::BENCH
