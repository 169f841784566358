#pragma once

// A workspace on stream A with a server of two streams behind a fake of the switch's server
// operations: the update fills the installed database from a stream's model the way the
// update code leaves it (every file's download pending), the sync writes each missing file
// and records it as synchronised. The disk of the workspace and its expected states are
// compared byte for byte.

#include "VRWWorkspaceFixture.h"

#include "vcm/VCMDigest.h"
#include "vrw/VRWDatabaseFiles.h"
#include "vrw/VRWStreamSwitchServer.h"
#include "vrw/VRWSwitchRecord.h"

#include <dirent.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>

namespace TARNIX::TEST
{

constexpr unsigned int kStreamA = 5; // the fixture's definition: "main"
constexpr unsigned int kStreamB = 9;

// Path below the root ("dir/name") to content.
using TTree = std::map<std::string, std::string>;

class CFakeSwitchServer final : public VRW::IStreamSwitchServer
{
public:
    CFakeSwitchServer() = default;
    virtual ~CFakeSwitchServer() = default;

    std::map<unsigned int, TTree> m_aStreams; // the server's streams
    std::string m_strRoot;                    // the workspace root on disk
    bool m_bFailUpdate = false;               // the update gives false
    bool m_bFailSync = false;                 // the sync gives false
    int m_nUpdates = 0;                       // updates asked for
    int m_nSyncs = 0;                         // syncs asked for
    std::function<void()> m_fnDuringUpdate;   // run inside the update when set

    // Fills db with the stream's tree; with synced the files are written and recorded.
    void Populate(VRW::CWSDatabase& db, unsigned int stream, bool synced)
    {
        m_aUserFolders.clear();
        CWorkspaceBuilder builder(db);
        const unsigned int root = builder.AddFolder(1, 0, L"");
        builder.SetStreamRoot(1, root);
        builder.SetStreamRoot(2, root);
        builder.AddUserFolder(0, L"", root);
        m_aUserFolders[""] = root;
        for (const auto& [path, content] : m_aStreams[stream])
        {
            const std::string folder = Folder(path);
            const unsigned int folderID = EnsureFolder(builder, folder);
            const std::wstring name = Wide(Name(path));
            const unsigned int id = builder.AddFile(1, folderID, name.c_str());
            SetHash(db, id, content);
            builder.AddUserFile(m_aUserFolders[folder], name.c_str(), id, 0x80000001u, 0, 0);
        }
        if (synced)
            Sync(db, stream);
    }

    bool UpdateAndIntegrate(VRW::CWorkspace& workspace, unsigned int streamID) override
    {
        ++m_nUpdates;
        if (m_fnDuringUpdate)
            m_fnDuringUpdate();
        if (m_bFailUpdate)
            return false;
        Populate(*workspace.GetDB(), streamID, false);
        return true;
    }
    bool SyncToLatest(VRW::CWorkspace& workspace) override
    {
        ++m_nSyncs;
        if (m_bFailSync)
            return false;
        Sync(*workspace.GetDB(), workspace.GetStreamID());
        return true;
    }
    // Shelvesets: what each one's restore does is written to a journal file (one line per
    // step, "U<id>" unshelved, "I<id>" integrated, "D<id>" deleted) that survives a killed
    // child; "unshelve/<id>" is a marker file in m_strShelves, as the pending changeset the
    // unshelve commits.
    std::string m_strShelves;            // folder of markers and the journal; empty: none
    std::set<unsigned int> m_aConflicts; // shelvesets whose integration leaves conflicts
    std::set<unsigned int> m_aRefused;   // shelvesets the server does not give out
    TStepResult Unshelve(VRW::CWorkspace&, unsigned int id) override
    {
        if (m_strShelves.empty() || m_aRefused.count(id))
            return STEP_FAILED;
        if (!CTempDir::Exists(Marker(id)))
        {
            Journal("U", id);
            Touch(Marker(id));
        }
        return STEP_DONE;
    }
    TStepResult IntegrateUnshelved(VRW::CWorkspace&, unsigned int id) override
    {
        if (m_strShelves.empty() || !CTempDir::Exists(Marker(id)))
            return STEP_DONE;
        if (m_aConflicts.count(id))
            return STEP_CONFLICTS;
        Journal("I", id);
        ::unlink(Marker(id).c_str());
        return STEP_DONE;
    }
    bool IsUnshelvePending(VRW::CWorkspace&, unsigned int id) override
    {
        return !m_strShelves.empty() && CTempDir::Exists(Marker(id));
    }
    bool DeleteShelveset(VRW::CWorkspace&, unsigned int id) override
    {
        Journal("D", id);
        return true;
    }
    // The journal's lines.
    std::vector<std::string> Steps() const
    {
        std::vector<std::string> lines;
        std::string text = CTempDir::ReadFile(m_strShelves + "/journal");
        for (std::string::size_type at = 0; at < text.size();)
        {
            const std::string::size_type end = text.find('\n', at);
            lines.push_back(text.substr(at, end - at));
            at = end == std::string::npos ? text.size() : end + 1;
        }
        return lines;
    }

    static std::wstring Wide(const std::string& text)
    {
        return VCM::CString(wxString::FromUTF8(text.c_str())).ToStdWstring();
    }

private:
    std::string Marker(unsigned int id) const
    {
        return m_strShelves + "/unshelve-" + std::to_string(id);
    }
    static void Touch(const std::string& path)
    {
        if (FILE* file = std::fopen(path.c_str(), "wb"))
            std::fclose(file);
    }
    void Journal(const char* step, unsigned int id) const
    {
        if (FILE* file = std::fopen((m_strShelves + "/journal").c_str(), "ab"))
        {
            std::fprintf(file, "%s%u\n", step, id);
            std::fclose(file);
        }
    }
    static std::string Folder(const std::string& path)
    {
        const std::string::size_type slash = path.rfind('/');
        return slash == std::string::npos ? std::string() : path.substr(0, slash);
    }
    static std::string Name(const std::string& path)
    {
        const std::string::size_type slash = path.rfind('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }
    unsigned int EnsureFolder(CWorkspaceBuilder& builder, const std::string& folder)
    {
        if (folder.empty())
            return m_aUserFolders[""];
        auto found = m_aUserFolders.find(folder);
        if (found != m_aUserFolders.end())
            return found->second;
        const unsigned int parent = EnsureFolder(builder, Folder(folder));
        const std::wstring name = Wide(Name(folder));
        const unsigned int id = builder.AddFolder(1, parent, name.c_str());
        builder.AddUserFolder(parent, name.c_str(), id);
        m_aUserFolders[folder] = id;
        return id;
    }
    static void SetHash(VRW::CWSDatabase& db, unsigned int id, const std::string& content)
    {
        VCM::CSHA1Digest digest;
        digest.Init();
        digest.Update(content.data(), static_cast<unsigned long>(content.size()));
        VDB::CTransaction txn(db.GetDB(), 60000);
        VDB::CIterator<VDB::TFileRevRecord> it(&db.GetFileRevTable(), 0, &txn);
        VDB::TFileRevRecord rev;
        rev.ID = id;
        rev.StreamID = 1;
        rev.Revision = 1;
        ASSERT_TRUE(it.GetEqual(&rev, true));
        std::memcpy(rev.RevHash, &digest.GetDigest(), sizeof(rev.RevHash));
        rev.Options = 0x20; // the content stays on the server, as a plain update leaves it
        it.Update(&rev);
        it.Close();
        txn.Commit();
    }
    // Every file the disk lacks is written; every entry still pending is recorded with the
    // disk file's time (as a sync finds a file already there).
    void Sync(VRW::CWSDatabase& db, unsigned int stream)
    {
        for (const auto& [path, content] : m_aStreams[stream])
        {
            const std::string local = m_strRoot + "/" + path;
            if (!CTempDir::Exists(local))
            {
                ::mkdir(Folder(local).c_str(), 0775);
                FILE* file = std::fopen(local.c_str(), "wb");
                ASSERT_NE(nullptr, file);
                std::fwrite(content.data(), 1, content.size(), file);
                std::fclose(file);
            }
        }
        // Each user folder's entries, by walking the records.
        VDB::CTransaction txn(db.GetDB(), 60000);
        VDB::CIterator<VDB::TUserFolderRecord> it(&db.GetUserFolderTable(), 0, &txn);
        for (const auto& [id, folder] : UserFolders(it, db))
        {
            VDB::TUserFolderRecord record;
            record.FolderID = id;
            ASSERT_TRUE(it.GetEqual(&record, true));
            std::vector<std::pair<unsigned int, long>> synced; // file ID, time
            __POSITION* position = record.Files.GetStartPosition();
            while (position)
            {
                VCM::CString name;
                unsigned int fileID = 0, revision = 0, level = 0;
                long time = 0;
                record.Files.GetNextItem(position, name, fileID, revision, level, time);
                const std::string item(name.utf8_str().data());
                const std::string key = folder.empty() ? item : folder + "/" + item;
                const std::string local = m_strRoot + "/" + key;
                struct stat st;
                if ((revision & 0x80000000u) != 0 && ::stat(local.c_str(), &st) == 0 &&
                    CTempDir::ReadFile(local) == m_aStreams[stream][key])
                    synced.push_back({fileID, static_cast<long>(st.st_mtime)});
            }
            for (const auto& [fileID, time] : synced)
            {
                __POSITION* at = record.Files.FindItemPosition(fileID);
                record.Files.SetItemRevision(at, 1);
                record.Files.SetItemModTime(at, time);
            }
            it.Update(&record);
        }
        it.Close();
        txn.Commit();
    }
    // Folder ID to path of every user folder reachable from the root.
    static std::map<unsigned int, std::string>
    UserFolders(VDB::CIterator<VDB::TUserFolderRecord>& it, VRW::CWSDatabase& db)
    {
        std::map<unsigned int, std::string> out;
        const unsigned int root = db.GetStreamRecord(VRW::WS_STREAM_LOCAL)->RootFolderID;
        std::vector<std::pair<unsigned int, std::string>> todo{{root, ""}};
        while (!todo.empty())
        {
            const auto [id, path] = todo.back();
            todo.pop_back();
            VDB::TUserFolderRecord record;
            record.FolderID = id;
            if (!it.GetEqual(&record))
                continue;
            out[id] = path;
            __POSITION* position = record.SubFolders.GetStartPosition();
            while (position)
            {
                VCM::CString name;
                unsigned int sub = 0;
                record.SubFolders.GetNextItem(position, name, sub);
                todo.push_back(
                    {sub, (path.empty() ? "" : path + "/") + std::string(name.utf8_str().data())});
            }
        }
        return out;
    }

    std::map<std::string, unsigned int> m_aUserFolders; // of the database last populated
};

// Every regular file below a folder, path to content, the database folders left out.
inline TTree ReadTree(const std::string& root, const std::string& prefix = std::string())
{
    TTree tree;
    DIR* folder = ::opendir(root.c_str());
    if (!folder)
        return tree;
    while (const dirent* entry = ::readdir(folder))
    {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name == ".tarnix")
            continue;
        const std::string path = root + "/" + name;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            for (const auto& [sub, content] : ReadTree(path, prefix + name + "/"))
                tree[sub] = content;
        else
            tree[prefix + name] = CTempDir::ReadFile(path);
    }
    ::closedir(folder);
    return tree;
}

// The names in a folder.
inline std::set<std::string> ListFolder(const std::string& path)
{
    std::set<std::string> names;
    if (DIR* folder = ::opendir(path.c_str()))
    {
        while (const dirent* entry = ::readdir(folder))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.insert(entry->d_name);
        ::closedir(folder);
    }
    return names;
}

class CStreamSwitchTest : public CWorkspaceEngineTest
{
protected:
    void SetUp() override
    {
        CWorkspaceEngineTest::SetUp();
        m_oServer.m_bFailUpdate = false;
        m_oServer.m_bFailSync = false;
        m_oServer.m_nUpdates = 0;
        m_oServer.m_nSyncs = 0;
        m_oServer.m_fnDuringUpdate = nullptr;
        m_oServer.m_aConflicts.clear();
        m_oServer.m_aRefused.clear();
        // Tests that run SetUp again for each case of a table start from empty folders.
        ::system(("rm -rf '" + m_tRoots.Sub("ws") + "' '" + m_tRoots.Sub("shelves") + "'").c_str());
        m_oServer.m_strShelves = m_tRoots.Sub("shelves");
        ::mkdir(m_oServer.m_strShelves.c_str(), 0775);
        m_pPrevious = VRW::IStreamSwitchServer::Get();
        VRW::IStreamSwitchServer::Install(&m_oServer);
        // Stream A: what the workspace holds. Stream B: what it switches to.
        m_oServer.m_aStreams[kStreamA] = {
            {"same.txt", "same\n"},      {"changes.txt", "a version\n"}, {"edited.txt", "base a\n"},
            {"gone.txt", "only on a\n"}, {"onlyA/x.txt", "x\n"},         {"onlyA/edit.txt", "e\n"}};
        m_oServer.m_aStreams[kStreamB] = {{"same.txt", "same\n"},
                                          {"changes.txt", "b version\n"},
                                          {"edited.txt", "base b\n"},
                                          {"newB/y.txt", "y\n"}};
        MakeWorkspace(GetParam());
        m_oServer.m_strRoot = RootText();
        {
            VRW::CWorkspacePtr attached(&Workspace());
            m_oServer.Populate(DB(), kStreamA, true);
        }
        // The user's work outside changesets, and a file never versioned.
        Write("edited.txt", "base a\nmine\n");
        Write("onlyA/edit.txt", "e\nmine too\n");
        Write("notes.txt", "not versioned\n");
        m_oOnA = ReadTree(RootText());
    }
    void TearDown() override
    {
        VRW::SetSwitchPointHook(nullptr);
        VRW::IStreamSwitchServer::Install(m_pPrevious);
        CWorkspaceEngineTest::TearDown();
    }

    void Write(const std::string& path, const std::string& content)
    {
        const std::string local = RootText() + "/" + path;
        FILE* file = std::fopen(local.c_str(), "wb");
        ASSERT_NE(nullptr, file);
        std::fwrite(content.data(), 1, content.size(), file);
        std::fclose(file);
        // Edited later than the sync recorded.
        utimbuf times{1700000000, 1700000000};
        ::utime(local.c_str(), &times);
    }

    // The disk expected on B after a switch from the fixture's A.
    TTree ExpectedOnB() const
    {
        TTree tree = m_oServer.m_aStreams.at(kStreamB);
        tree["edited.txt"] = "base a\nmine\n";
        tree["onlyA/edit.txt"] = "e\nmine too\n";
        tree["notes.txt"] = "not versioned\n";
        return tree;
    }
    // Lists shelvesets in the workspace database as a switch that shelved them leaves them.
    void StoreShelved(const std::vector<unsigned int>& ids)
    {
        VRW::TSwitchRecord record;
        record.m_nOldStreamID = kStreamA;
        for (unsigned int id : ids)
            record.m_aEntries.push_back({id, false});
        VRW::CWorkspacePtr attached(&Workspace());
        VDB::CTransaction txn(DB().GetDB(), 60000);
        ASSERT_TRUE(VRW::WriteSwitchRecord(DB(), txn, &record));
        txn.Commit();
    }
    // The shelvesets the workspace database still lists.
    std::vector<unsigned int> StillShelved()
    {
        VRW::CWorkspacePtr attached(&Workspace());
        VRW::TSwitchRecord record;
        std::vector<unsigned int> ids;
        if (VRW::ReadSwitchRecord(DB(), nullptr, record))
            for (const auto& entry : record.m_aEntries)
                ids.push_back(entry.m_nID);
        return ids;
    }
    // Every message shown so far, one a line.
    std::string Shown() const
    {
        std::string out;
        for (const auto& shown : m_pConnection->m_aMessages)
            out += Narrow(VCM::CString(shown.m_strText)) + "\n";
        return out;
    }
    std::string DatabaseFolder() const { return RootText() + "/.tarnix"; }
    // The database folder holds the engine's main file and nothing but what a closed
    // database of that engine may leave (the native engine's own log, checkpointed): no
    // rebase files, no replaced file, no SQLite log, no file of the other engine.
    void ExpectCleanFolder() const
    {
        const std::set<std::string> names = ListFolder(DatabaseFolder());
        const bool native = GetParam() == ENGINE_NATIVE;
        const std::set<std::string> allowed =
            native ? std::set<std::string>{"workspace.tdf", "workspace.tbf", "workspace.tlf",
                                           "workspace.tpf", "workspace.lck"}
                   : std::set<std::string>{"workspace.db", "workspace_blob.db", "workspace.lck"};
        EXPECT_EQ(1u, names.count(native ? "workspace.tdf" : "workspace.db"));
        for (const std::string& name : names)
            EXPECT_EQ(1u, allowed.count(name)) << "left in the database folder: " << name;
    }
    // A new workspace object on the stored definition, as another process makes one.
    VCM::TObjectRef<VRW::CWorkspace> Reopen()
    {
        return VCM::TObjectRef<VRW::CWorkspace>(new VRW::CWorkspace(
            m_pReposView.GetObject(), LoadDefinition(m_oDefinition.ID), VDB::LINE_ENDING_LF, true));
    }
    // The stream the database holds (its config record).
    static unsigned int DatabaseStream(VRW::CWSDatabase& db)
    {
        VDB::CIterator<VDB::TReposConfigRecord> it(&db.GetConfigTable(), 0, nullptr);
        VDB::TReposConfigRecord config;
        unsigned int stream = 0;
        if (it.GetFirst(&config))
            VRW::GetConfigProperty32(config, VRW::WSCONFIG_STREAM_ID, stream);
        return stream;
    }

    CFakeSwitchServer m_oServer;                     // installed for the test
    VRW::IStreamSwitchServer* m_pPrevious = nullptr; // the program's, put back after
    TTree m_oOnA;                                    // the disk on A with the user's work
};

} // namespace TARNIX::TEST
