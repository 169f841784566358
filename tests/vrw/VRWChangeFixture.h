#pragma once

// A workspace ready for recording changes, on either engine: the root folder in both streams
// with its user folder, the initial update marked done, and readers of what the change
// tables and the queue hold afterwards.

#include "VRWIntegrityCheck.h"
#include "VRWWorkspaceFixture.h"

#include "vdb/VDBReposConfig.h"
#include "vdb/VDBWSChangeTables.h"
#include "vfh/VFHWriteStream.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeProxy.h"

#include <openssl/sha.h>
#include <sys/stat.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace TARNIX::TEST
{

using TChangeProxyRef = VCM::TObjectInvokeRef<VRW::CChangeProxy>;
using TChangeItemProxyRef = VCM::TObjectInvokeRef<VRW::CChangeItemProxy>;

class CChangeFixture : public CWorkspaceEngineTest
{
protected:
    void SetUp() override
    {
        CWorkspaceEngineTest::SetUp();
        MakeWorkspace(GetParam());
        ::mkdir(RootText().c_str(), 0777);
        m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
        CWorkspaceBuilder builder(DB());
        m_nRoot = builder.AddFolder(VRW::WS_STREAM_PARENT, 0, L"");
        builder.SetStreamRoot(VRW::WS_STREAM_PARENT, m_nRoot);
        builder.SetStreamRoot(VRW::WS_STREAM_LOCAL, m_nRoot);
        builder.AddUserFolder(0, L"", m_nRoot);
        SetInitialUpdateDone(true);
        m_oMe = *DB().GetClientIdentity(nullptr);
    }
    void TearDown() override
    {
        // Whatever a change-recording test leaves, the database stays sound.
        if (m_pAttached && m_bCheckIntegrity)
        {
            MarkBuilderRevisionsServerOnly();
            ExpectIntegrityClean(DB());
        }
        m_pAttached.reset();
        CWorkspaceEngineTest::TearDown();
    }

    // The builder's parent-stream revisions carry no storage bit: their content is the
    // server's (0x20), as an update leaves a revision it did not download.
    void MarkBuilderRevisionsServerOnly()
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TFileRevRecord> it(&DB().GetFileRevTable(), 0, &txn);
        VDB::TFileRevRecord rev;
        std::vector<VDB::TFileRevRecord> bare;
        for (bool more = it.GetFirst(&rev); more; more = it.GetNext(&rev))
            if (rev.StreamID == VRW::WS_STREAM_PARENT && rev.Options == 0)
                bare.push_back(rev);
        for (auto& row : bare)
        {
            if (!it.GetEqual(&row, true))
                continue;
            row.Options = 0x20;
            it.Update(&row);
        }
        it.Close();
        txn.Commit();
    }

    void SetInitialUpdateDone(bool done)
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TReposConfigRecord> it(&DB().GetConfigTable(), 0, &txn);
        VDB::TReposConfigRecord config;
        ASSERT_TRUE(it.GetFirst(&config, true));
        config.Props.SetProperty(0, done);
        // Local changesets number apart from the builder's server changesets (1).
        config.NextChangeRef = 10;
        it.Update(&config);
        it.Close();
        txn.Commit();
    }

    // A proxy on its own transaction that sends nothing.
    TChangeProxyRef Quiet(VDB::CTransaction* outer = nullptr)
    {
        TChangeProxyRef proxy = Workspace().GetChangeProxy(outer, false);
        EXPECT_TRUE(proxy.IsOk());
        if (proxy.IsOk())
            proxy->SetSendChanges(false);
        return proxy;
    }

    // Every row of a table, read in m_pReadTxn (null: outside any transaction).
    template <typename T>
    std::vector<T> Rows(VDB::CTable& table, int index = 0)
    {
        std::vector<T> rows;
        VDB::CIterator<T> it(&table, index, m_pReadTxn);
        T row;
        for (bool more = it.GetFirst(&row); more; more = it.GetNext(&row))
            rows.push_back(row);
        return rows;
    }
    std::vector<VDB::TChangeRecord> Changes()
    {
        return Rows<VDB::TChangeRecord>(DB().GetLocalChangeTable());
    }
    std::vector<VDB::TChangeItemRecord> Items()
    {
        return Rows<VDB::TChangeItemRecord>(DB().GetLocalChangeItemTable());
    }
    std::vector<VDB::TChangeItemActionRecord> Queue()
    {
        return Rows<VDB::TChangeItemActionRecord>(DB().GetChangeItemActionTable());
    }
    std::vector<VDB::TClientLocksRecord> Locks()
    {
        return Rows<VDB::TClientLocksRecord>(DB().GetClientLocksTable());
    }
    // The queued row of an item; null when there is none.
    std::unique_ptr<VDB::TChangeItemActionRecord> Queued(unsigned int change, unsigned int item)
    {
        for (const auto& row : Queue())
            if (row.ChangeID == change && row.Item == item)
                return std::make_unique<VDB::TChangeItemActionRecord>(row);
        return nullptr;
    }

    // File types covering every flag letter the recording code reads: the encodings u U b i A
    // (none: system), links s, keywords k, auto-lock l, writeable a, execute bits x g w and
    // restored times t.
    void AddStandardTypes()
    {
        AddTypes({{L"text/plain", L"", L"*.txt"},
                  {L"text/utf-8", L"u", L"*.u8"},
                  {L"text/utf-16", L"U", L"*.u16"},
                  {L"application/generic", L"b", L"*.bin"},
                  {L"text/iso", L"i", L"*.iso"},
                  {L"text/auto", L"A", L"*.auto"},
                  {L"application/symlink", L"sb", L""},
                  {L"text/keyword", L"uk", L"*.kw"},
                  {L"text/locked", L"ul", L"*.lck"},
                  {L"text/writeable", L"ua", L"*.wr"},
                  {L"application/script", L"bxgw", L"*.sh"},
                  {L"text/timed", L"ut", L"*.tm"}});
    }

    // Enters a folder among the deleted sub-folders of a folder's head revision in the stream.
    void ListDeletedFolder(unsigned int stream, unsigned int parent, const wchar_t* name,
                           unsigned int id)
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TFolderRecord> folders(&DB().GetFolderTable(), 0, &txn);
        VDB::CIterator<VDB::TFolderRevRecord> revs(&DB().GetFolderRevTable(), 0, &txn);
        VDB::TFolderRecord folder;
        VDB::TFolderRevRecord rev;
        ASSERT_TRUE(DB().GetFolderHeadRevRec(*DB().GetStreamRecord(stream), parent, folder, rev,
                                             folders, revs, true));
        rev.DeletedSubFolders.AddItem(name, id);
        revs.Update(&rev);
        folders.Close();
        revs.Close();
        txn.Commit();
    }

    // Stores revision 1 of the file in the stream as a full text with its digest.
    void StoreFullText(unsigned int id, unsigned int stream, const std::string& text)
    {
        ASSERT_TRUE(StoreRevisionText(DB(), id, stream, text));
    }

    // A disk entry below the root: SHA-1 of a file's bytes or a link's target, mode bits.
    struct TDiskEntry
    {
        std::string m_strDigest; // hex; empty for a folder
        mode_t m_nMode = 0;      // st_mode of lstat
    };
    // 20 digest bytes as lower-case hexadecimal text.
    static std::string Hex(const unsigned char* digest)
    {
        static const char* const hex = "0123456789abcdef";
        std::string text;
        for (int i = 0; i < SHA_DIGEST_LENGTH; ++i)
            text += {hex[digest[i] >> 4], hex[digest[i] & 15]};
        return text;
    }
    static std::string Sha1Hex(const std::string& bytes)
    {
        unsigned char digest[SHA_DIGEST_LENGTH];
        SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
        return Hex(digest);
    }
    static std::string ReadAll(const std::string& path)
    {
        std::string bytes;
        if (FILE* file = std::fopen(path.c_str(), "rb"))
        {
            char buffer[4096];
            for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;)
                bytes.append(buffer, n);
            std::fclose(file);
        }
        return bytes;
    }
    // Every entry below the root but the database folder, by "/"-path.
    std::map<std::string, TDiskEntry> DiskSnapshot()
    {
        std::map<std::string, TDiskEntry> entries;
        SnapshotFolder(RootText(), "", entries);
        return entries;
    }
    void SnapshotFolder(const std::string& folder, const std::string& prefix,
                        std::map<std::string, TDiskEntry>& entries)
    {
        const std::string listing = Run("ls -A '" + folder + "' 2>/dev/null");
        size_t at = 0;
        while (at < listing.size())
        {
            size_t end = listing.find('\n', at);
            if (end == std::string::npos)
                end = listing.size();
            const std::string name = listing.substr(at, end - at);
            at = end + 1;
            if (name.empty() || name == ".tarnix" || name == "_tarnix")
                continue;
            const std::string full = folder + "/" + name;
            struct stat st;
            if (::lstat(full.c_str(), &st) != 0)
                continue;
            TDiskEntry entry;
            entry.m_nMode = st.st_mode;
            if (S_ISLNK(st.st_mode))
            {
                char target[1024];
                const ssize_t n = ::readlink(full.c_str(), target, sizeof(target));
                entry.m_strDigest = Sha1Hex(std::string(target, n > 0 ? size_t(n) : 0));
            }
            else if (S_ISREG(st.st_mode))
                entry.m_strDigest = Sha1Hex(ReadAll(full));
            entries[prefix + "/" + name] = entry;
            if (S_ISDIR(st.st_mode))
                SnapshotFolder(full, prefix + "/" + name, entries);
        }
    }
    // The files the user folders list, by "/"-path, with their file IDs; folders with 0.
    void Listed(unsigned int folderID, const std::string& prefix,
                std::map<std::string, unsigned int>& listed)
    {
        VDB::CIterator<VDB::TUserFolderRecord> it(&DB().GetUserFolderTable(), 0, nullptr);
        VDB::TUserFolderRecord record;
        record.FolderID = folderID;
        if (!it.GetEqual(&record))
            return;
        it.Close();
        VCM::CString name;
        unsigned int id = 0;
        for (__POSITION* pos = record.SubFolders.GetStartPosition(); pos;)
        {
            record.SubFolders.GetNextItem(pos, name, id);
            listed[prefix + "/" + Narrow(name)] = 0;
            Listed(id, prefix + "/" + Narrow(name), listed);
        }
        unsigned int revision = 0, syncLevel = 0;
        long modTime = 0;
        for (__POSITION* pos = record.Files.GetStartPosition(); pos;)
        {
            record.Files.GetNextItem(pos, name, id, revision, syncLevel, modTime);
            listed[prefix + "/" + Narrow(name)] = id;
        }
    }
    // The disk holds exactly what the listings name; a file whose local head revision is of a
    // binary or link type carries the digest of its bytes; files neither checked out nor of a
    // writeable type are read-only.
    // Paths in unlisted may be on disk without a listing (files not added yet).
    void ExpectDiskMatchesListings(const std::set<std::string>& unlisted = {})
    {
        std::map<std::string, unsigned int> listed;
        Listed(m_nRoot, "", listed);
        const auto disk = DiskSnapshot();
        std::vector<std::string> onDisk, inListing;
        for (const auto& entry : disk)
            if (listed.count(entry.first) || !unlisted.count(entry.first))
                onDisk.push_back(entry.first);
        for (const auto& entry : listed)
            inListing.push_back(entry.first);
        EXPECT_EQ(onDisk, inListing);
        std::map<unsigned int, unsigned int> lockFlags;
        for (const auto& lock : Locks())
            lockFlags[lock.FileID] |= lock.LockType;
        for (const auto& [path, id] : listed)
        {
            if (id == 0 || !disk.count(path))
                continue;
            const TDiskEntry& entry = disk.at(path);
            VDB::TFileRecord file;
            VDB::TFileRevRecord rev;
            VDB::CIterator<VDB::TFileRecord> files(&DB().GetFileTable(), 0, nullptr);
            VDB::CIterator<VDB::TFileRevRecord> revs(&DB().GetFileRevTable(), 0, nullptr);
            const bool found = DB().GetFileHeadRevRec(*DB().GetLocalStreamRecord(), id, file, rev,
                                                      files, revs, false);
            files.Close();
            revs.Close();
            if (!found)
                continue;
            const VDB::TMIMERecord* type = DB().GetMIMERecordFromType(rev.MIMEType);
            if (rev.HasHash() && type && (type->IsBinary() || type->IsSymbolicLink()))
            {
                EXPECT_EQ(Hex(rev.RevHash), entry.m_strDigest) << path;
            }
            if (S_ISREG(entry.m_nMode) && !(lockFlags[id] & 0x04) && !(type && type->IsWriteable()))
            {
                EXPECT_EQ(entry.m_nMode & S_IWUSR, 0u) << path << " is writeable";
            }
        }
    }
    // What every change-recording test leaves: a sound database and a disk that agrees.
    void ExpectClean()
    {
        ExpectIntegrityClean(DB());
        ExpectDiskMatchesListings();
    }

    static VCM::CFilePath WSPath(const wchar_t* text)
    {
        VCM::CFilePath path;
        path.Parse(text);
        return path;
    }

    std::unique_ptr<VRW::CWorkspacePtr> m_pAttached; // the workspace attached for the test
    VDB::CTransaction* m_pReadTxn = nullptr;         // the readers' transaction; null: none
    bool m_bCheckIntegrity = true;                   // TearDown runs the integrity checker
    unsigned int m_nRoot = 0;                        // the root folder, both streams
    VCM::CIdentity m_oMe;                            // this client
};

} // namespace TARNIX::TEST
