#pragma once

// A workspace whose database holds what an update leaves for a sync: files of the server
// stream with stored revisions, changesets of that stream with their items, and the last
// integrated change; plus the calls a caller of the sync makes, and readers of the plan, the
// user-folder records and the disk.

#include "vrw/VRWIntegrityCheck.h"
#include "vrw/VRWRevisionFixture.h"

#include "vdb/VDBReposConfig.h"
#include "vdb/VDBWSChangeTables.h"
#include "vroops/VROSyncState.h"

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace TARNIX::TEST
{

// One item of a changeset written for a test.
struct TSyncItem
{
    TSyncItem(unsigned short type, unsigned int id, unsigned int folderID, std::string path,
              unsigned int base = 0, unsigned int revision = 0, std::string rename = std::string())
        : m_nType(type), m_nID(id), m_nFolderID(folderID), m_strPath(std::move(path)),
          m_nBase(base), m_nNew(revision), m_strRename(std::move(rename))
    {
    }
    unsigned short m_nType;   // 0 file add, 1 edit, 2 folder add, 3 file delete, 4 folder delete
    unsigned int m_nID;       // file (folder items: the folder)
    unsigned int m_nFolderID; // containing folder
    std::string m_strPath;    // "/a.txt"
    unsigned int m_nBase = 0; // local base revision (property 3)
    unsigned int m_nNew = 0;  // local new revision (property 4)
    std::string m_strRename;  // new path of a rename; empty: none
};

class CSyncFixture : public CRevisionFixture
{
protected:
    void SetUp() override
    {
        CRevisionFixture::SetUp();
        ::mkdir(RootText().c_str(), 0777);
    }
    void TearDown() override
    {
        m_pSync.reset();
        CRevisionFixture::TearDown();
    }

    // A file of the server stream with its revisions stored, listed in its folder's revision
    // (folder 0: the root); no user folder lists it yet.
    unsigned int ServerFile(const wchar_t* name, const std::vector<TStoredRev>& revs,
                            unsigned int folder = 0, const wchar_t* type = L"text/plain")
    {
        unsigned int id = 0;
        {
            VDB::CTransaction txn(DB().GetDB(), 60000);
            VDB::CIterator<VDB::TFileRecord> files(&DB().GetFileTable(), 0, &txn);
            VDB::TFileRecord file;
            files.Add(&file);
            file.ParentID = file.ID + 5000;
            files.Update(&file);
            id = file.ID;
            files.Close();
            txn.Commit();
        }
        Store(id, VRW::WS_STREAM_PARENT, revs, type);
        CWorkspaceBuilder(DB()).ListFile(VRW::WS_STREAM_PARENT, folder ? folder : m_nRoot, name,
                                         id);
        return id;
    }
    // A folder record of both streams (the local one sees it through its base stream).
    unsigned int ServerFolder(const wchar_t* name, unsigned int parent)
    {
        return CWorkspaceBuilder(DB()).AddFolder(VRW::WS_STREAM_PARENT, parent, name);
    }

    // A changeset of the server stream (or of the local changesets with local) and its items;
    // the last integrated change follows the highest reference written.
    void Changeset(unsigned int refNo, const std::vector<TSyncItem>& items, long time = 0,
                   bool local = false)
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TChangeRecord> changes(
            local ? &DB().GetLocalChangeTable() : &DB().GetChangeTable(), 0, &txn);
        VDB::TChangeRecord change;
        change.ChangeID = L"cs" + std::to_wstring(refNo);
        change.RefNo = refNo;
        change.StreamID = local ? VRW::WS_STREAM_LOCAL : VRW::WS_STREAM_PARENT;
        change.Timestamp =
            VCM::CTimestamp(time ? time : 1700000000 + static_cast<long>(refNo) * 3600, 0);
        if (local)
            change.SetClientIdentity(*DB().GetClientIdentity(&txn));
        changes.Add(&change);
        VDB::CIterator<VDB::TChangeItemRecord> rows(
            local ? &DB().GetLocalChangeItemTable() : &DB().GetChangeItemTable(), 0, &txn);
        unsigned int number = 1;
        for (const TSyncItem& item : items)
        {
            VDB::TChangeItemRecord row;
            row.ChangeID = change.ID;
            row.Item = number++;
            row.Type = item.m_nType;
            row.FileID = item.m_nID;
            row.FolderID = item.m_nFolderID;
            row.Path = ItemsOf(item.m_strPath);
            if (!item.m_strRename.empty())
                row.RenamePath = PathOf(item.m_strRename);
            if (item.m_nBase)
                row.SetLocalBaseRevision(item.m_nBase);
            if (item.m_nBase)
                row.SetBaseRevision(item.m_nBase);
            if (item.m_nNew || item.m_nBase)
                row.SetNewRevision(item.m_nNew ? item.m_nNew : item.m_nBase);
            if (item.m_nNew)
                row.SetLocalNewRevision(item.m_nNew);
            rows.Add(&row);
            // The revision an item brought names it, as an update leaves it.
            if (row.IsFileItemType() && (item.m_nNew || item.m_nBase))
            {
                VDB::CIterator<VDB::TFileRevRecord> revisions(&DB().GetFileRevTable(), 0, &txn);
                VDB::TFileRevRecord rev;
                rev.ID = item.m_nID;
                rev.StreamID = local ? VRW::WS_STREAM_LOCAL : VRW::WS_STREAM_PARENT;
                rev.Revision = item.m_nNew ? item.m_nNew : item.m_nBase;
                if (revisions.GetEqual(&rev, true))
                {
                    rev.ChangeRef = refNo;
                    rev.ChangeItem = row.Item;
                    revisions.Update(&rev);
                }
                revisions.Close();
            }
        }
        change.NextItem = number;
        changes.Update(&change);
        changes.Close();
        rows.Close();
        if (!local)
        {
            VDB::CIterator<VDB::TReposConfigRecord> configs(&DB().GetConfigTable(), 0, &txn);
            VDB::TReposConfigRecord config;
            EXPECT_TRUE(configs.GetFirst(&config, true));
            config.LastIntegChangeRef = std::max(config.LastIntegChangeRef, refNo);
            configs.Update(&config);
            configs.Close();
        }
        txn.Commit();
    }

    // "/a/b" as a path; "items:" followed by items split at "|" keeps each item as written
    // (empty ones, backslashes).
    static VCM::CFilePath ItemsOf(const std::string& text)
    {
        if (text.rfind("items:", 0) != 0)
            return PathOf(text);
        VCM::CFilePath path;
        std::string rest = text.substr(6);
        for (size_t at;; rest = rest.substr(at + 1))
        {
            at = rest.find('|');
            path.AddItem(VCM::CString(rest.substr(0, at).c_str(), wxConvUTF8).wc_str());
            if (at == std::string::npos)
                break;
        }
        return path;
    }

    // A new sync of the workspace's roots.
    VRO::CSyncState& NewSync()
    {
        m_pSync.reset();
        m_pSync = std::make_unique<VRO::CSyncState>(VRW::CWorkspacePtr(&Workspace()), nullptr);
        m_pSync->AddRootFolders();
        return *m_pSync;
    }
    // Runs a sync to the target ("" latest, "forced", "cs<n>", "@<seconds>") and finalises it;
    // the plan stays readable through m_pSync.
    bool Sync(const std::string& target)
    {
        VRO::CSyncState& sync = NewSync();
        bool ok = false;
        if (target.empty() || target == "forced")
            ok = sync.SyncToLatest(target == "forced");
        else if (target[0] == '@')
            ok = sync.SyncToDateTime(VCM::CTimestamp(std::atol(target.c_str() + 1), 0));
        else
            ok = sync.SyncToChangeset(VCM::CString(target.c_str(), wxConvUTF8));
        if (!ok)
        {
            sync.Cleanup();
            return false;
        }
        return sync.Finalise();
    }

    // The plan's file actions, "<type> <revision> <path>" each, in the order they ran.
    std::vector<std::string> FilePlan() const
    {
        std::vector<std::string> plan;
        for (const auto& [key, list] : m_pSync->GetFileActions())
            for (const auto& action : list)
                plan.push_back(std::to_string(action.nAction) + " " +
                               std::to_string(action.nRevision) + " " +
                               Narrow(action.path.GeneratePath()));
        return plan;
    }
    std::vector<std::string> FolderPlan() const
    {
        std::vector<std::string> plan;
        for (const auto& [key, list] : m_pSync->GetFolderActions())
            for (const auto& action : list)
                plan.push_back(std::to_string(action.nAction) + " " +
                               Narrow(action.path.GeneratePath()));
        return plan;
    }

    // The entries of a user folder: name -> revision.
    std::map<std::string, unsigned int> Entries(unsigned int folderID)
    {
        std::map<std::string, unsigned int> entries;
        VDB::CIterator<VDB::TUserFolderRecord> it(&DB().GetUserFolderTable(), 0, nullptr);
        VDB::TUserFolderRecord record;
        record.FolderID = folderID;
        if (!it.GetEqual(&record))
            return entries;
        __POSITION* position = record.Files.GetStartPosition();
        while (position)
        {
            VCM::CString name;
            unsigned int id = 0, revision = 0, level = 0;
            long time = 0;
            record.Files.GetNextItem(position, name, id, revision, level, time);
            entries[Narrow(name)] = revision;
        }
        return entries;
    }

    std::string Disk(const std::string& relative) const
    {
        std::ifstream in(RootText() + relative, std::ios::binary);
        if (!in)
            return "<missing>";
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    void Write(const std::string& relative, const std::string& content) const
    {
        ::unlink((RootText() + relative).c_str());
        std::ofstream(RootText() + relative, std::ios::binary) << content;
    }
    // Every path below the root except the database folder, with its kind and content.
    std::map<std::string, std::string> Snapshot(const std::string& base = "") const
    {
        std::map<std::string, std::string> seen;
        std::vector<std::string> pending{base.empty() ? RootText() : base};
        const std::string top = pending[0];
        while (!pending.empty())
        {
            const std::string folder = pending.back();
            pending.pop_back();
            const std::string listing =
                Run("cd '" + folder + "' 2>/dev/null && ls -A1 2>/dev/null");
            std::istringstream lines(listing);
            for (std::string name; std::getline(lines, name);)
            {
                if (name == ".tarnix")
                    continue;
                const std::string path = folder + "/" + name;
                struct stat st;
                if (::lstat(path.c_str(), &st) != 0)
                    continue;
                const std::string key = path.substr(top.size());
                if (S_ISLNK(st.st_mode))
                {
                    char target[4096];
                    const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
                    seen[key] = "link " + std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
                }
                else if (S_ISDIR(st.st_mode))
                {
                    seen[key] = "dir";
                    pending.push_back(path);
                }
                else
                {
                    std::ifstream in(path, std::ios::binary);
                    std::ostringstream out;
                    out << in.rdbuf();
                    seen[key] = "file " + out.str();
                }
            }
        }
        return seen;
    }

    std::unique_ptr<VRO::CSyncState> m_pSync; // the last sync run
};

} // namespace TARNIX::TEST
