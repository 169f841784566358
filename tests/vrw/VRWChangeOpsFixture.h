#pragma once

// Controlled files for the recording operations: each file has a revision in the parent stream
// with its full text and digest, is listed in its folder and the root user folder with the
// time of its disk copy, and lies on disk read-only as a sync leaves it.

#include "VRWChangeFixture.h"

#include "vdb/VDBTransaction.h"
#include "vfh/VFHReadStream.h"
#include "vfh/VFHWriteStream.h"
#include "vrw/VRWGenFileRevParams.h"
#include "vrw/VRWLockProxy.h"
#include "vrw/VRWWSDatabase.h"

#include <openssl/sha.h>
#include <sys/stat.h>
#include <utime.h>

#include <memory>
#include <string>

namespace TARNIX::TEST
{

class CChangeOpsFixture : public CChangeFixture
{
protected:
    void SetUp() override
    {
        CChangeFixture::SetUp();
        AddTypes({{L"text/plain", L"ud", L"*.txt"},
                  {L"text/x-locked", L"ul", L"*.lck"},
                  {L"application/octet-stream", L"b", L"*.bin"}});
        m_oOther.Generate();
    }

    // Checks the file out without a lock and commits.
    void CheckOut(const wchar_t* name)
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(name);
        ASSERT_EQ(0u, proxy->EditFile(path, VRW::CChangeProxy::EDIT_NO_LOCK, nullptr,
                                      VCM::CString(), false));
        ASSERT_EQ(0, proxy->Commit());
    }

    // A controlled file of the root with one parent-stream revision holding text.
    unsigned int File(const wchar_t* name, const std::string& text,
                      const wchar_t* type = L"text/plain", unsigned int listedRevision = 1)
    {
        return FileAt(m_nRoot, name, name, text, type, listedRevision);
    }
    // The same in a folder; path is the file's path below the root.
    unsigned int FileAt(unsigned int folder, const wchar_t* path, const wchar_t* name,
                        const std::string& text, const wchar_t* type = L"text/plain",
                        unsigned int listedRevision = 1)
    {
        CWorkspaceBuilder builder(DB());
        const unsigned int id = builder.AddFile(VRW::WS_STREAM_PARENT, folder, name, type);
        EXPECT_TRUE(StoreRevisionText(DB(), id, VRW::WS_STREAM_PARENT, text));
        const std::string disk = Disk(path);
        m_tRoots.WriteFile("ws/" + Narrow(path), text);
        SetTime(path, kSyncTime);
        ::chmod(disk.c_str(), 0444);
        builder.AddUserFile(folder, name, id, listedRevision, 0, kSyncTime);
        return id;
    }
    // A controlled folder in both the parent stream and the user folders.
    unsigned int Folder(unsigned int parent, const wchar_t* path, const wchar_t* name)
    {
        CWorkspaceBuilder builder(DB());
        const unsigned int id = builder.AddFolder(VRW::WS_STREAM_PARENT, parent, name);
        builder.AddUserFolder(parent, name, id);
        ::mkdir(Disk(path).c_str(), 0777);
        return id;
    }
    // A file of the root added in this workspace and recorded as a pending add, "mine" on
    // disk: its one revision is in the local stream.
    unsigned int Added(const wchar_t* name)
    {
        CWorkspaceBuilder builder(DB());
        const unsigned int id = builder.AddFile(VRW::WS_STREAM_PARENT, m_nRoot, name);
        builder.AddUserFile(m_nRoot, name, id);
        {
            VDB::CTransaction txn(DB().GetDB(), 60000);
            VDB::CIterator<VDB::TFileRecord> files(&DB().GetFileTable(), 0, &txn);
            VDB::TFileRecord file;
            file.ID = id;
            EXPECT_TRUE(files.GetEqual(&file, true));
            file.Streams.SetAt(0, VRW::WS_STREAM_LOCAL);
            files.Update(&file);
            VDB::CIterator<VDB::TFileRevRecord> revs(&DB().GetFileRevTable(), 0, &txn);
            VDB::TFileRevRecord rev;
            rev.ID = id;
            rev.StreamID = VRW::WS_STREAM_PARENT;
            rev.Revision = 1;
            EXPECT_TRUE(revs.GetEqual(&rev, true));
            revs.Delete(&rev);
            rev.StreamID = VRW::WS_STREAM_LOCAL;
            revs.Add(&rev);
            files.Close();
            revs.Close();
            txn.Commit();
        }
        m_tRoots.WriteFile("ws/" + Narrow(name), "mine");
        TChangeProxyRef proxy = Quiet();
        VDB::TChangeRecord change;
        TChangeItemProxyRef items = proxy->GetChangeItemProxy();
        EXPECT_TRUE(items->GetChange(VCM::CString(), change, false, true));
        VDB::TChangeItemRecord add;
        add.Type = VRW::CHANGE_ITEM_FILE_ADD;
        add.FileID = id;
        add.FolderID = m_nRoot;
        add.Path = WSPath(name);
        add.SetLocalNewRevision(1);
        EXPECT_EQ(0u, items->AddItem(change.ID, add));
        items = TChangeItemProxyRef();
        EXPECT_EQ(0, proxy->Commit());
        return id;
    }

    std::string Disk(const wchar_t* name) const { return RootText() + "/" + Narrow(name); }
    void SetTime(const wchar_t* name, long seconds) const
    {
        struct utimbuf times = {seconds, seconds};
        ::utime(Disk(name).c_str(), &times);
    }
    // Writes new content, keeping the file's mode and giving it the time.
    void Rewrite(const wchar_t* name, const std::string& text, long seconds)
    {
        const std::string disk = Disk(name);
        struct stat st = {};
        ::stat(disk.c_str(), &st);
        ::chmod(disk.c_str(), 0644);
        m_tRoots.WriteFile("ws/" + Narrow(name), text);
        ::chmod(disk.c_str(), st.st_mode & 07777);
        SetTime(name, seconds);
    }
    std::string Content(const wchar_t* name) const { return CTempDir::ReadFile(Disk(name)); }
    bool Writable(const wchar_t* name) const { return CTempDir::Writable(Disk(name)); }

    // This client's lock flags on a file (-1: no row), read in m_pReadTxn.
    int MyFlags(unsigned int file)
    {
        for (const auto& row : Locks())
            if (row.FileID == file && row.ClientIdentity == m_oMe &&
                row.WorkspaceIdentity == DB().GetWorkspaceIdentity())
                return row.LockType;
        return -1;
    }
    // A row of another workspace, as the server's lock pull leaves it.
    void SeedLock(unsigned int file, const VCM::CIdentity& client, const VCM::CIdentity& workspace,
                  unsigned int flags)
    {
        CWorkspaceBuilder(DB()).AddClientLock(file, client, workspace, flags);
    }
    const VDB::TChangeItemRecord* ItemOf(unsigned int file)
    {
        m_aItems = Items();
        for (const auto& item : m_aItems)
            if (item.FileID == file)
                return &item;
        return nullptr;
    }
    static unsigned int Prop(const VDB::TChangeItemRecord& item, unsigned short id)
    {
        unsigned int value = 0;
        item.Props.GetProperty(id, value);
        return value;
    }
    // The root user folder's entry of a file: revision and time; false when not listed.
    bool Listed(const wchar_t* name, unsigned int* revision = nullptr, long* modTime = nullptr)
    {
        for (auto& folder : Rows<VDB::TUserFolderRecord>(DB().GetUserFolderTable()))
            if (folder.FolderID == m_nRoot)
            {
                unsigned int id = 0, rev = 0, sync = 0;
                long time = 0;
                if (!folder.Files.FindItem(name, id, rev, sync, time))
                    return false;
                if (revision)
                    *revision = rev;
                if (modTime)
                    *modTime = time;
                return true;
            }
        return false;
    }

    // A revision row, read in m_pReadTxn.
    bool Rev(unsigned int file, unsigned int stream, unsigned int revision,
             VDB::TFileRevRecord& rev)
    {
        for (const auto& row : Rows<VDB::TFileRevRecord>(DB().GetFileRevTable()))
            if (row.ID == file && row.StreamID == stream && row.Revision == revision)
            {
                rev = row;
                return true;
            }
        return false;
    }
    // A local revision's content as the workspace rebuilds it.
    std::string Rebuilt(unsigned int file, unsigned int revision)
    {
        VRW::CGenFileRevParams params;
        params.SetFileID(file);
        params.SetStreamID(VRW::WS_STREAM_LOCAL);
        params.SetRevision(revision);
        params.SetPath(WSPath(L"x"));
        return ReadWhole(std::unique_ptr<VFH::CReadStream>(DB().GenerateFileRev(params)));
    }
    // The bytes of a merge slot (second: the merge base), "<none>" when not stored.
    std::string Merge(unsigned int change, unsigned int item, bool second)
    {
        return ReadWhole(std::unique_ptr<VFH::CReadStream>(
            DB().GetReadMergeStream(change, item, L"application/octet-stream", second, nullptr)));
    }
    // Everything a stream holds, "<none>" when there is no stream.
    static std::string ReadWhole(std::unique_ptr<VFH::CReadStream> in)
    {
        if (!in)
            return "<none>";
        std::string bytes;
        char block[4096];
        for (size_t n; (n = in->ReadRaw(block, sizeof(block))) > 0;)
            bytes.append(block, n);
        return bytes;
    }
    static std::string Hash(const unsigned char* digest)
    {
        return std::string(reinterpret_cast<const char*>(digest), 20);
    }
    static std::string Sha(const std::string& bytes)
    {
        unsigned char digest[20];
        SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
        return Hash(digest);
    }

    static constexpr long kSyncTime = 1700000000; // the time a sync gave each file
    VCM::CIdentity m_oOther;                      // another workspace's client
    std::vector<VDB::TChangeItemRecord> m_aItems; // ItemOf's last read
};

} // namespace TARNIX::TEST
