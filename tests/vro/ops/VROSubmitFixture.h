#pragma once

// A workspace online against the scripted peer with local changes recorded, ready to be
// submitted: the root folder in both streams, file types for text and binary files, files
// added (or edited) on disk and in the default changeset. Also the peer-side pieces of a
// submit conversation and the two observers of "nothing changed": a dump of every row of the
// workspace's SQLite databases, read through a connection of the test's own, and a snapshot
// of the files below the root.

#include "VROSubmitWorkspace.h"
#include "vrw/VRWWorkspacePeerFixture.h"

#include "vdb/VDBMIMETable.h"
#include "vdb/VDBReposConfig.h"
#include "vdb/VDBWSChangeTables.h"
#include "vdb/VDBWSFileTables.h"
#include "vro/VROReposView.h"
#include "vroops/VROSubmitState.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspacePtr.h"

#include <dirent.h>
#include <openssl/sha.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace TARNIX::TEST
{

constexpr uint16_t kSubmitHandle = 70;

inline std::string HexOf(const std::string& bytes)
{
    static const char* const hex = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes)
        text += {hex[c >> 4], hex[c & 15]};
    return text;
}

// SHA-1 of bytes by OpenSSL, as raw bytes.
inline std::string OpenSslSha1(const std::string& bytes)
{
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    return std::string(reinterpret_cast<const char*>(digest), SHA_DIGEST_LENGTH);
}

// SHA-1 (hexadecimal) of a text file with its line ends made LF, by python3.
inline std::string PythonTextSha1(const std::string& path)
{
    const std::string command =
        "python3 -c \"import hashlib,sys; d=open(sys.argv[1],'rb').read()"
        ".replace(b'\\r\\n', b'\\n'); print(hashlib.sha1(d).hexdigest())\" '" +
        path + "'";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r"))
    {
        char buffer[128];
        while (std::fgets(buffer, sizeof(buffer), pipe))
            out += buffer;
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// The peer makes the submit object when the view asks (method call 21). For a submit with a
// workspace, servers from 2006.1 on are asked for the change-item synchronisation object.
inline void ServeSubmitObject(CPeerScript& peer, uint16_t view, bool syncObjectAsked = true)
{
    peer.ExpectCall(view, 21)
        .CreateObject(kSubmitHandle, VRM::OBJECT_SUBMIT_STATE)
        .Reply(0, PeerU16(kSubmitHandle));
    // The submit's change proxy would pull the locks through that object; this server has
    // none to give.
    if (syncObjectAsked)
        peer.ExpectCall(view, 55).Reply(1);
}

// A workspace whose own submits no update has brought back asks for them before its next
// submit (method call 20, an update); this server refuses it, and the submit goes on.
inline void RefuseCatchingUp(CPeerScript& peer, uint16_t view)
{
    peer.ExpectCall(view, 20).Reply(1);
}

// The server's verdict on a submit (message 2): success with its text.
inline std::string SubmitVerdict(const std::string& text = "done")
{
    return CPeerWriter().U8(1).U8(1).Text(text).Get();
}

// The rest of a submit of one file item that the server accepts: the start call, the item's
// header and data, "all sent", the verdict and the phase-1 call.
inline void ServeAcceptedSubmit(CPeerScript& peer, CPeerScript::TBodyCheck start = {})
{
    peer.ExpectCall(kSubmitHandle, 0, std::move(start))
        .Reply(0)
        .ExpectOneWay(kSubmitHandle, 1)
        .ExpectDataUntil(kSubmitHandle, 2, 3, nullptr)
        .ExpectOneWay(kSubmitHandle, 10)
        .Send(kSubmitHandle, 2, SubmitVerdict())
        .ExpectCall(kSubmitHandle, 11)
        .Reply(0);
}

class CSubmitPeerTest : public CWorkspacePeerTest
{
protected:
    void TearDown() override
    {
        m_oSubmit = VCM::TObjectInvokeRef<VRO::CSubmitState>();
        m_pAttached.reset();
        CWorkspacePeerTest::TearDown();
    }

    // The root in both streams, the initial update done, the two file types.
    void Prepare()
    {
        ::mkdir(m_tRoots.Sub("ws").c_str(), 0777);
        m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
        VRW::CWSDatabase& db = DB();
        VDB::CTransaction txn(db.GetDB(), 60000);
        m_nRoot = AddUpdatedRoot(db, txn, 900);
        ASSERT_NE(0u, m_nRoot);
        VDB::CIterator<VDB::TReposConfigRecord> config(&db.GetConfigTable(), 0, &txn);
        VDB::TReposConfigRecord record;
        ASSERT_TRUE(config.GetFirst(&record, true));
        record.Props.SetProperty(0, true);
        record.NextChangeRef = 10;
        config.Update(&record);
        VDB::CIterator<VDB::TMIMERecord> types(&db.GetMIMETable(), 0, &txn);
        for (const auto& [name, flags, pattern] :
             {std::tuple<const wchar_t*, const wchar_t*, const wchar_t*>{L"application/generic",
                                                                         L"b", L"*.bin"},
              {L"text/plain", L"ud", L"*.txt"}})
        {
            VDB::TMIMERecord type;
            type.Type = name;
            type.Flags = flags;
            type.Filters = pattern;
            types.Add(&type);
        }
        config.Close();
        types.Close();
        txn.Commit();
        db.FlushStreamCache();
        db.ClearMIMEEntries();
    }
    VRW::CWSDatabase& DB() { return *Workspace().GetDB(); }
    std::string DiskPath(const std::string& name) { return m_tRoots.Sub("ws/" + name); }

    // Writes the file and records its add in the default changeset.
    void AddFile(const std::string& name, const std::string& content, const wchar_t* type)
    {
        std::ofstream(DiskPath(name), std::ios::binary) << content;
        VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = Workspace().GetChangeProxy(nullptr, false);
        ASSERT_TRUE(proxy.IsOk());
        proxy->SetSendChanges(false);
        VCM::CFilePath path;
        path.Parse(VCM::CString(("/" + name).c_str(), wxConvUTF8));
        ASSERT_EQ(0u,
                  proxy->AddFile(path, false, nullptr, false, VCM::CString(type), VCM::CString()));
        ASSERT_EQ(0, proxy->Commit());
    }
    unsigned int FileIDOf(const std::string& name)
    {
        VDB::CIterator<VDB::TChangeItemRecord> it(&DB().GetLocalChangeItemTable(), 0, nullptr);
        VDB::TChangeItemRecord item;
        const VCM::CString want(("/" + name).c_str(), wxConvUTF8);
        for (bool more = it.GetFirst(&item); more; more = it.GetNext(&item))
            if (item.Path.GeneratePath() == want)
                return item.FileID;
        return 0;
    }
    template <typename T>
    std::vector<T> Rows(VDB::CTable& table)
    {
        std::vector<T> rows;
        VDB::CIterator<T> it(&table, 0, nullptr);
        T row;
        for (bool more = it.GetFirst(&row); more; more = it.GetNext(&row))
            rows.push_back(row);
        return rows;
    }

    // Every row of every table of the workspace's SQLite files, as text.
    std::string DatabaseDump()
    {
        std::string dump;
        const std::string folder = m_tRoots.Sub("ws/.tarnix");
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(folder.c_str()))
        {
            while (dirent* entry = ::readdir(dir))
            {
                const std::string name = entry->d_name;
                if (name == "." || name == ".." || name.find("-wal") != std::string::npos ||
                    name.find("-shm") != std::string::npos ||
                    name.find("-journal") != std::string::npos)
                    continue;
                names.push_back(name);
            }
            ::closedir(dir);
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names)
            dump += DumpSQLite(folder + "/" + name);
        return dump;
    }
    static std::string DumpSQLite(const std::string& path)
    {
        sqlite3* db = nullptr;
        std::string dump;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        {
            sqlite3_close(db);
            return dump;
        }
        // The database's own checkpoint may hold the file for a moment.
        sqlite3_busy_timeout(db, 10000);
        std::vector<std::string> tables;
        sqlite3_stmt* list = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name",
                               -1, &list, nullptr) == SQLITE_OK)
        {
            while (sqlite3_step(list) == SQLITE_ROW)
                tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
        }
        sqlite3_finalize(list);
        for (const std::string& table : tables)
        {
            dump += "[" + path.substr(path.rfind('/') + 1) + ":" + table + "]\n";
            sqlite3_stmt* rows = nullptr;
            const std::string query = "SELECT * FROM \"" + table + "\" ORDER BY rowid";
            if (sqlite3_prepare_v2(db, query.c_str(), -1, &rows, nullptr) != SQLITE_OK)
            {
                sqlite3_finalize(rows);
                continue;
            }
            while (sqlite3_step(rows) == SQLITE_ROW)
            {
                for (int c = 0; c < sqlite3_column_count(rows); ++c)
                {
                    const void* blob = sqlite3_column_blob(rows, c);
                    const int n = sqlite3_column_bytes(rows, c);
                    dump += HexOf(std::string(static_cast<const char*>(blob ? blob : ""),
                                              static_cast<size_t>(n))) +
                            "|";
                }
                dump += "\n";
            }
            sqlite3_finalize(rows);
        }
        sqlite3_close(db);
        return dump;
    }
    // Path below the root -> mode and SHA-1 of the content, the database folder left out.
    std::map<std::string, std::string> DiskSnapshot()
    {
        std::map<std::string, std::string> entries;
        Snapshot(m_tRoots.Sub("ws"), "", entries);
        return entries;
    }
    static void Snapshot(const std::string& folder, const std::string& prefix,
                         std::map<std::string, std::string>& entries)
    {
        DIR* dir = ::opendir(folder.c_str());
        if (!dir)
            return;
        std::vector<std::string> names;
        while (dirent* entry = ::readdir(dir))
            names.emplace_back(entry->d_name);
        ::closedir(dir);
        for (const std::string& name : names)
        {
            if (name == "." || name == ".." || name == ".tarnix")
                continue;
            const std::string full = folder + "/" + name;
            struct stat st;
            if (::lstat(full.c_str(), &st) != 0)
                continue;
            std::string value = std::to_string(st.st_mode);
            if (S_ISREG(st.st_mode))
                value += ":" + HexOf(OpenSslSha1(ReadAll(full)));
            entries[prefix + "/" + name] = value;
            if (S_ISDIR(st.st_mode))
                Snapshot(full, prefix + "/" + name, entries);
        }
    }

    void ServeSubmit(bool syncObjectAsked = true)
    {
        ServeSubmitObject(m_oPeer, kViewHandle, syncObjectAsked);
    }
    // Brings the repository online and makes the submit object.
    bool BeginSubmit(unsigned short major, unsigned char minor, unsigned char letter)
    {
        StartAt(major, minor, letter);
        m_pRepos->GoOnline();
        VCM::TObjectInvokeRef<VRO::CReposView> view = m_pRepos->GetReposViewOnline();
        if (!view.IsOk())
            return false;
        m_oSubmit = VRO::CSubmitState::Begin(*view.GetObject(), *m_pAttached, VCM::CString());
        return m_oSubmit.IsOk();
    }
    unsigned char Submit(const VCM::CArray<TARNIX::VRO::TIssue>* issues = nullptr)
    {
        VCM::CArray<unsigned int> actions;
        VCM::CArray<unsigned int> users;
        if (issues)
            for (int i = 0; i < issues->GetCount(); ++i)
            {
                actions.Add(30 + i);
                users.Add(40 + i);
            }
        return m_oSubmit->SubmitToServer(L"my change", nullptr, issues, issues ? &actions : nullptr,
                                         issues ? &users : nullptr, L"fixed", L"12 hours");
    }

    // The count of own submits no update has brought back, set; a dump taken with it set
    // equals one taken before the count changed.
    void SetOwnSubmitsCount(unsigned int count)
    {
        VRW::CWSDatabase& db = DB();
        VDB::CTransaction txn(db.GetDB(), 60000);
        VDB::CIterator<VDB::TReposConfigRecord> it(&db.GetConfigTable(), 0, &txn);
        VDB::TReposConfigRecord config;
        ASSERT_TRUE(it.GetFirst(&config, true));
        VRW::SetConfigProperty32(config, VRW::WSCONFIG_OWN_SUBMITS, count);
        it.Update(&config);
        it.Close();
        txn.Commit();
    }

    // Whether any message shown begins with the id ("E0073"); lists what was shown otherwise.
    bool ShownAnyKind(const std::wstring& id)
    {
        for (const auto& shown : m_pProxy->m_aMessages)
            if (shown.m_strText.compare(0, id.size(), id) == 0)
                return true;
        for (const auto& shown : m_pProxy->m_aMessages)
            ADD_FAILURE() << "shown: " << VCM::CString(shown.m_strText).ToStdString();
        return false;
    }

    std::unique_ptr<VRW::CWorkspacePtr> m_pAttached; // keeps the database open
    unsigned int m_nRoot = 0;                        // the root folder's record
    VCM::TObjectInvokeRef<VRO::CSubmitState> m_oSubmit;
};

} // namespace TARNIX::TEST
