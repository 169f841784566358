#pragma once

// A workspace of the test's own and a small model of the server's side of an update: streams
// of changesets with file adds, edits (full text or delta), deletes, renames, moves, reinstates
// and folder adds and deletes, played into an update proxy in the call order of the update
// operation (first update: changes recorded, then folders, files, revisions and contents;
// later updates: changes applied item by item), then finalised as the update does.
//
// Server identifiers: folders from 100 (100 is the stream root), files from 200. Stream paths
// are item lists below the stream root.

#include "vrw/VRWGenFileRevParams.h"
#include "vrw/VRWIntegrityCheck.h"
#include "vrw/VRWUpdateProxy.h"
#include "vrw/VRWWorkspaceFixture.h"

#include "vcm/VCMDirectoryData.h"
#include "vcm/VCMIntegration.h"
#include "vdb/VDBChangeIntegrations.h"
#include "vfh/VFHReadStream.h"
#include "zdelta/ZDelta.h"

#include <openssl/sha.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace TARNIX::TEST
{

using TUpdateProxyRef = VCM::TObjectInvokeRef<VRW::CUpdateProxy>;

inline VCM::CFilePath StreamPath(const std::vector<std::wstring>& items)
{
    VCM::CFilePath path;
    for (const auto& item : items)
        path.AddItem(item.c_str());
    return path;
}

inline std::array<unsigned char, 20> Sha1Of(const std::string& bytes)
{
    std::array<unsigned char, 20> digest{};
    SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
    return digest;
}

inline std::string MakeDelta(const std::string& from, const std::string& to)
{
    uint8_t* out = nullptr;
    uint64_t size = 0;
    if (zd_compress1(reinterpret_cast<const uint8_t*>(from.data()), from.size(),
                     reinterpret_cast<const uint8_t*>(to.data()), to.size(), &out, &size) != ZD_OK)
        return std::string();
    std::string delta(reinterpret_cast<const char*>(out), static_cast<size_t>(size));
    std::free(out);
    return delta;
}

// The file type text/plain (flags "u", for *.txt) in the workspace's own type table.
inline void AddTextType(VRW::CWorkspace& workspace)
{
    VRW::CWSDatabase& db = *workspace.GetDB();
    VDB::CTransaction txn(db.GetDB(), 60000);
    VDB::CIterator<VDB::TMIMERecord> it(&db.GetMIMETable(), 0, &txn);
    VDB::TMIMERecord record;
    record.Type = L"text/plain";
    record.Flags = L"ud";
    record.Filters = L"*.txt";
    it.Add(&record);
    it.Close();
    txn.Commit();
    db.ClearMIMEEntries();
}

// The server's view of the stream.
struct TServerFile
{
    unsigned int m_nFolder = 100;          // server folder holding it
    std::vector<std::wstring> m_aPath;     // stream path
    std::vector<std::string> m_aRevisions; // content of revisions 1..n
    bool m_bDeleted = false;               // the head revision is a delete
};

struct TServerFolder
{
    unsigned int m_nParent = 0;        // 0 for the root
    std::vector<std::wstring> m_aPath; // stream path (empty for the root)
    bool m_bDeleted = false;
};

class CServerModel
{
public:
    CServerModel() { m_folders[100] = TServerFolder(); }

    std::map<unsigned int, TServerFile> m_files;     // by server identifier
    std::map<unsigned int, TServerFolder> m_folders; // by server identifier
    unsigned int m_nLastRef = 0;                     // last changeset reference
};

// Plays changesets into a proxy and keeps the model in step; without a proxy (dry) it only
// moves the model on.
class CUpdatePlayer
{
public:
    CUpdatePlayer(VRW::CUpdateProxy& proxy, CServerModel& model) : m_pProxy(&proxy), m_oModel(model)
    {
    }
    explicit CUpdatePlayer(CServerModel& model) : m_oModel(model) {}
    // Items played so far.
    unsigned int GetItemsPlayed() const { return m_nItemsPlayed; }

    void Change(bool own = false)
    {
        const unsigned int ref = ++m_oModel.m_nLastRef;
        m_nItem = 0;
        if (!m_pProxy)
            return;
        Proxy().AddChange(VCM::CString(("change" + std::to_string(ref)).c_str()), ref, 1, 1, 1,
                          VCM::CTimestamp(1700000000 + ref, 0), L"described", L"client", own, false,
                          VDB::CChangeIntegrations());
    }

    // One item; the content (full text, or a delta when delta is set) as FileData blocks.
    bool Item(unsigned short type, unsigned int folder, unsigned int id, unsigned int base,
              unsigned int next, const std::vector<std::wstring>& path,
              const std::vector<std::wstring>& renamePath, bool reinstate,
              const std::string* content, const std::string* data, bool delta, int blockSize = 700)
    {
        ++m_nItemsPlayed;
        if (!m_pProxy)
            return true;
        std::array<unsigned char, 20> hash{};
        if (content)
            hash = Sha1Of(*content);
        if (!Proxy().AddChangeItem(++m_nItem, 0, type, folder, id, base, next, StreamPath(path),
                                   StreamPath(renamePath), reinstate, false,
                                   VCM::CTimestamp(1700000000, 0), hash.data(), L"text/plain",
                                   VCM::TIntegrations()))
            return false;
        if (data)
        {
            if (!Proxy().BeginChangeData(delta, true))
                return false;
            for (size_t at = 0; at < data->size(); at += static_cast<size_t>(blockSize))
            {
                VCM::CBinaryData block;
                block.SetData(data->data() + at,
                              std::min(data->size() - at, static_cast<size_t>(blockSize)));
                Proxy().FileData(block);
            }
        }
        return Proxy().EndChangeData();
    }

    bool AddFile(unsigned int folder, unsigned int id, const std::vector<std::wstring>& path,
                 const std::string& content)
    {
        TServerFile& file = m_oModel.m_files[id];
        file.m_nFolder = folder;
        file.m_aPath = path;
        file.m_aRevisions = {content};
        return Item(0, folder, id, 0, 1, path, {}, false, &content, &content, false);
    }
    bool Edit(unsigned int id, const std::string& content, bool delta)
    {
        TServerFile& file = m_oModel.m_files[id];
        const std::string previous = file.m_aRevisions.back();
        const unsigned int base = static_cast<unsigned int>(file.m_aRevisions.size());
        file.m_aRevisions.push_back(content);
        const std::string data = delta ? MakeDelta(previous, content) : content;
        return Item(1, file.m_nFolder, id, base, base + 1, file.m_aPath, {}, false, &content, &data,
                    delta);
    }
    bool Delete(unsigned int id)
    {
        TServerFile& file = m_oModel.m_files[id];
        const unsigned int base = static_cast<unsigned int>(file.m_aRevisions.size());
        file.m_aRevisions.push_back(file.m_aRevisions.back());
        file.m_bDeleted = true;
        return Item(3, file.m_nFolder, id, base, base + 1, file.m_aPath, {}, false, nullptr,
                    nullptr, false);
    }
    // A rename (same folder) or move (to folder); the content stays.
    bool Move(unsigned int id, unsigned int folder, const std::vector<std::wstring>& newPath)
    {
        TServerFile& file = m_oModel.m_files[id];
        const std::string content = file.m_aRevisions.back();
        const unsigned int base = static_cast<unsigned int>(file.m_aRevisions.size());
        file.m_aRevisions.push_back(content);
        const auto oldPath = file.m_aPath;
        const unsigned int oldFolder = file.m_nFolder;
        file.m_aPath = newPath;
        file.m_nFolder = folder;
        return Item(1, oldFolder, id, base, base + 1, oldPath, newPath, false, &content, &content,
                    false);
    }
    bool Reinstate(unsigned int id, const std::string& content)
    {
        TServerFile& file = m_oModel.m_files[id];
        const unsigned int base = static_cast<unsigned int>(file.m_aRevisions.size());
        file.m_aRevisions.push_back(content);
        file.m_bDeleted = false;
        return Item(1, file.m_nFolder, id, base, base + 1, file.m_aPath, {}, true, &content,
                    &content, false);
    }
    bool AddFolder(unsigned int parent, unsigned int id, const std::vector<std::wstring>& path)
    {
        m_oModel.m_folders[id] = TServerFolder{parent, path, false};
        return Item(2, parent, id, 0, 1, path, {}, false, nullptr, nullptr, false);
    }
    bool DeleteFolder(unsigned int id)
    {
        TServerFolder& folder = m_oModel.m_folders[id];
        folder.m_bDeleted = true;
        return Item(4, folder.m_nParent, id, 0, 0, folder.m_aPath, {}, false, nullptr, nullptr,
                    false);
    }

    // The whole model as the first update sends it: the change records (items only recorded),
    // then every folder with its listing, then every file revision with its content.
    bool FirstUpdateListings()
    {
        for (const auto& [id, folder] : m_oModel.m_folders)
        {
            if (folder.m_bDeleted)
                continue;
            VCM::CDirectoryData files, folders, none;
            for (const auto& [fileID, file] : m_oModel.m_files)
                if (file.m_nFolder == id && !file.m_bDeleted)
                    files.AddItem(VCM::CString(file.m_aPath.back().c_str()), fileID);
            for (const auto& [subID, sub] : m_oModel.m_folders)
                if (sub.m_nParent == id && subID != id && !sub.m_bDeleted)
                    folders.AddItem(VCM::CString(sub.m_aPath.back().c_str()), subID);
            Proxy().AddFolder(id);
            if (!Proxy().AddFolderRev(id, 1, m_oModel.m_nLastRef, files, folders, none, none,
                                      VCM::CProperties()))
                return false;
        }
        for (const auto& [id, file] : m_oModel.m_files)
        {
            if (file.m_bDeleted)
                continue;
            Proxy().AddFile(id);
            // Every revision in full text, made by the item of the same number.
            for (unsigned int r = 1; r <= file.m_aRevisions.size(); ++r)
            {
                const std::string& content = file.m_aRevisions[r - 1];
                const auto hash = Sha1Of(content);
                if (!Proxy().AddFileRev(id, r, m_oModel.m_nLastRef, r, 0x02, hash.data(),
                                        L"text/plain", VCM::CTimestamp(1700000000, 0),
                                        VCM::TIntegrations()) ||
                    !Proxy().EndFileRev() || !Proxy().BeginRevData(false, id, r))
                    return false;
                VCM::CBinaryData block;
                block.SetData(content.data(), content.size());
                Proxy().FileData(block);
                if (!Proxy().EndFileData())
                    return false;
            }
        }
        return true;
    }

    // The closing steps of the update's finalising.
    bool Finalise(VRW::CWorkspace& workspace)
    {
        unsigned int root = 100;
        Proxy().UpdateStreamSettings(m_oModel.m_nLastRef, root, workspace.GetStreamID());
        if (Proxy().IsFirstUpdate())
        {
            if (!Proxy().CopyUserFolder(0, Proxy().GetLastChangeRef()))
                return false;
            Proxy().SetInitialUpdateDone();
        }
        Proxy().EnsureStreamsUpToDate();
        for (int i = 0; i < workspace.GetPathMapCount(); ++i)
            Proxy().UpdatePathMap(workspace.GetPathMapSource(i));
        return Proxy().Commit();
    }

private:
    VRW::CUpdateProxy& Proxy() { return *m_pProxy; }

    VRW::CUpdateProxy* m_pProxy = nullptr; // null: dry
    CServerModel& m_oModel;
    unsigned int m_nItem = 0;        // item number within the current changeset
    unsigned int m_nItemsPlayed = 0; // items of every changeset played
};

// A workspace on either engine, updated through the proxy.
class CUpdateFixture : public CWorkspaceFixture,
                       public ::testing::WithParamInterface<TWorkspaceEngine>
{
protected:
    void SetUp() override
    {
        CWorkspaceFixture::SetUp();
        m_oDefinition = MakeDefinition(GetParam());
        m_oWorkspace = VCM::TObjectRef<VRW::CWorkspace>(new VRW::CWorkspace(
            m_pReposView.GetObject(), m_oDefinition, VDB::LINE_ENDING_LF, DownloadHistoric()));
        m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
        AddTypes({{L"text/plain", L"ud", L"*.txt"}});
    }
    void TearDown() override
    {
        m_pAttached.reset();
        CWorkspaceFixture::TearDown();
    }
    virtual bool DownloadHistoric() const { return true; }

    TUpdateProxyRef NewProxy()
    {
        TUpdateProxyRef proxy = Workspace().GetUpdateProxy();
        EXPECT_TRUE(proxy.IsOk());
        return proxy;
    }

    // A first update of the model into the empty workspace, committed.
    void FirstUpdate()
    {
        TUpdateProxyRef proxy = NewProxy();
        ASSERT_TRUE(proxy->IsFirstUpdate());
        CUpdatePlayer player(*proxy.GetObject(), m_oModel);
        ASSERT_TRUE(player.FirstUpdateListings());
        ASSERT_TRUE(player.Finalise(Workspace()));
    }

    // The stored head content of a server file in the parent stream; "<none>" without one.
    std::string ParentHead(unsigned int serverID, unsigned int* revision = nullptr)
    {
        VDB::TFileRecord file;
        if (!FindFile(serverID, file))
            return "<none>";
        const int index = file.Streams.FindIdx(VRW::WS_STREAM_PARENT);
        if (index < 0)
            return "<none>";
        if (revision)
            *revision = file.HeadRevisions[index];
        return Regenerate(file.ID, VRW::WS_STREAM_PARENT, file.HeadRevisions[index]);
    }
    bool FindFile(unsigned int serverID, VDB::TFileRecord& file)
    {
        VDB::CIterator<VDB::TFileRecord> it(&DB().GetFileTable(), 1, nullptr);
        file = VDB::TFileRecord();
        file.ParentID = serverID;
        return it.GetGTE(&file) && file.ParentID == serverID;
    }
    unsigned int LocalFolder(unsigned int serverID)
    {
        VDB::CIterator<VDB::TFolderRecord> it(&DB().GetFolderTable(), 1, nullptr);
        VDB::TFolderRecord folder;
        folder.ParentID = serverID;
        return it.GetGTE(&folder) && folder.ParentID == serverID ? folder.ID : 0;
    }
    VDB::TFileRevRecord Revision(unsigned int fileID, unsigned int stream, unsigned int revision)
    {
        VDB::CIterator<VDB::TFileRevRecord> it(&DB().GetFileRevTable(), 0, nullptr);
        VDB::TFileRevRecord rev;
        rev.ID = fileID;
        rev.StreamID = stream;
        rev.Revision = revision;
        if (!it.GetEqual(&rev))
            rev = VDB::TFileRevRecord();
        return rev;
    }
    std::string Regenerate(unsigned int fileID, unsigned int stream, unsigned int revision)
    {
        VRW::CGenFileRevParams p;
        p.SetFileID(fileID);
        p.SetStreamID(stream);
        p.SetRevision(revision);
        p.SetPath(StreamPath({L"f.txt"}));
        p.m_bRaw = true;
        std::unique_ptr<VFH::CReadStream> stream_(DB().GenerateFileRev(p));
        if (!stream_)
            return "<null>";
        std::string bytes;
        char buffer[4096];
        size_t n = 0;
        while ((n = stream_->Read(buffer, sizeof buffer, false)) > 0)
            bytes.append(buffer, n);
        return bytes;
    }
    // The head listing (name -> local ID) of a folder in the parent stream.
    std::map<std::wstring, unsigned int> Listing(unsigned int serverFolder, bool files,
                                                 bool deleted = false)
    {
        std::map<std::wstring, unsigned int> out;
        VDB::CIterator<VDB::TFolderRecord> folders(&DB().GetFolderTable(), 1, nullptr);
        VDB::TFolderRecord folder;
        folder.ParentID = serverFolder;
        if (!folders.GetGTE(&folder) || folder.ParentID != serverFolder)
            return out;
        const int index = folder.Streams.FindIdx(VRW::WS_STREAM_PARENT);
        if (index < 0)
            return out;
        VDB::CIterator<VDB::TFolderRevRecord> revs(&DB().GetFolderRevTable(), 0, nullptr);
        VDB::TFolderRevRecord rev;
        rev.ID = folder.ID;
        rev.Stream = VRW::WS_STREAM_PARENT;
        rev.Revision = folder.HeadRevisions[index];
        if (!revs.GetEqual(&rev))
            return out;
        VCM::CDirectoryData& listing = files ? (deleted ? rev.DeletedFiles : rev.Files)
                                             : (deleted ? rev.DeletedSubFolders : rev.SubFolders);
        for (__POSITION* pos = listing.GetStartPosition(); pos;)
        {
            VCM::CString name;
            unsigned int id = 0;
            listing.GetNextItem(pos, name, id);
            out[name.ToStdWstring()] = id;
        }
        return out;
    }

    // Every stored revision whose content the database holds regenerates to its hash, and each
    // server file's parent head holds the model's content.
    void ExpectStoredRevisionsSound()
    {
        VDB::CIterator<VDB::TFileRevRecord> it(&DB().GetFileRevTable(), 0, nullptr);
        VDB::TFileRevRecord rev;
        for (bool more = it.GetFirst(&rev); more; more = it.GetNext(&rev))
        {
            if ((rev.Options & 0x60) || !rev.HasHash())
                continue;
            const std::string content = Regenerate(rev.ID, rev.StreamID, rev.Revision);
            if (content == "<null>" && (rev.Options & 0x10))
                continue; // content of a revision only the server holds
            const auto digest = Sha1Of(content);
            EXPECT_EQ(0, std::memcmp(digest.data(), rev.RevHash, 20))
                << "file " << rev.ID << " stream " << rev.StreamID << " revision " << rev.Revision;
        }
        for (const auto& [id, file] : m_oModel.m_files)
        {
            if (file.m_bDeleted)
                continue;
            unsigned int head = 0;
            EXPECT_EQ(file.m_aRevisions.back(), ParentHead(id, &head)) << "server file " << id;
            EXPECT_EQ(file.m_aRevisions.size(), head) << "server file " << id;
        }
        ExpectIntegrityClean(DB());
    }

    // Counts of the rows of the tables an update writes.
    std::vector<size_t> RowCounts()
    {
        std::vector<size_t> counts;
        auto count = [&](auto table, auto record)
        {
            size_t n = 0;
            VDB::CIterator<decltype(record)> it(table, 0, nullptr);
            for (bool more = it.GetFirst(&record); more; more = it.GetNext(&record))
                ++n;
            counts.push_back(n);
        };
        count(&DB().GetChangeTable(), VDB::TChangeRecord());
        count(&DB().GetChangeItemTable(), VDB::TChangeItemRecord());
        count(&DB().GetFolderTable(), VDB::TFolderRecord());
        count(&DB().GetFolderRevTable(), VDB::TFolderRevRecord());
        count(&DB().GetFileTable(), VDB::TFileRecord());
        count(&DB().GetFileRevTable(), VDB::TFileRevRecord());
        count(&DB().GetMissingTable(), VDB::TMissingRecord());
        count(&DB().GetUserFolderTable(), VDB::TUserFolderRecord());
        return counts;
    }

    std::unique_ptr<VRW::CWorkspacePtr> m_pAttached; // keeps the database attached
    CServerModel m_oModel;                           // the server's side
};

} // namespace TARNIX::TEST
