#pragma once

// A workspace with controlled files (VRWChangeOpsFixture.h) and pending changesets of its
// server stream in "change" and "citems", as an update or a merge leaves them.

#include "vrw/VRWChangeOpsFixture.h"

#include "vdb/VDBReposConfig.h"
#include "vdb/VDBWSChangeTables.h"
#include "vroops/VROIntegStateBase.h"

#include <string>
#include <vector>

namespace TARNIX::TEST
{

class CIntegFixture : public CChangeOpsFixture
{
protected:
    // One item of a pending changeset.
    struct TItem
    {
        unsigned short m_nType;     // change item type
        unsigned int m_nFileID;     // file or folder
        const wchar_t* m_pPath;     // workspace path
        const wchar_t* m_pMIMEType; // file type; null: none
    };

    // A pending changeset of stream 1 with its items (numbered from 1, or by numbers when
    // given: one number per item); its change row ID.
    unsigned int AddPending(const wchar_t* changeID, unsigned int refNo,
                            const std::vector<TItem>& items,
                            const std::vector<unsigned short>& flags = {},
                            const std::vector<unsigned int>& numbers = {})
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TChangeRecord> changes(&DB().GetChangeTable(), 0, &txn);
        VDB::TChangeRecord change;
        change.ChangeID = changeID;
        change.RefNo = refNo;
        change.StreamID = VRW::WS_STREAM_PARENT;
        change.NextItem = static_cast<unsigned int>(items.size());
        change.Description = L"incoming";
        for (unsigned short flag : flags)
            change.Props.SetProperty(flag, true);
        changes.Add(&change);
        VDB::CIterator<VDB::TChangeItemRecord> rows(&DB().GetChangeItemTable(), 0, &txn);
        unsigned int number = 0;
        for (const TItem& item : items)
        {
            VDB::TChangeItemRecord row;
            row.ChangeID = change.ID;
            row.Item = numbers.empty() ? number + 1 : numbers[number];
            ++number;
            row.Type = item.m_nType;
            row.FileID = item.m_nFileID;
            row.FolderID = m_nRoot;
            row.Path = WSPath(item.m_pPath);
            if (item.m_pMIMEType)
                row.MIMEType = item.m_pMIMEType;
            rows.Add(&row);
        }
        changes.Close();
        rows.Close();
        txn.Commit();
        return change.ID;
    }
    void SetLastIntegChangeRef(unsigned int ref)
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TReposConfigRecord> it(&DB().GetConfigTable(), 0, &txn);
        VDB::TReposConfigRecord config;
        ASSERT_TRUE(it.GetFirst(&config, true));
        config.LastIntegChangeRef = ref;
        it.Update(&config);
        it.Close();
        txn.Commit();
    }
    // The rows of stream 1's changesets and of their items, read outside any transaction.
    std::vector<VDB::TChangeRecord> PendingRows()
    {
        return Rows<VDB::TChangeRecord>(DB().GetChangeTable());
    }
    std::vector<VDB::TChangeItemRecord> PendingItemRows()
    {
        return Rows<VDB::TChangeItemRecord>(DB().GetChangeItemTable());
    }
    bool HasPending(unsigned int refNo)
    {
        for (const auto& row : PendingRows())
            if (row.RefNo == refNo)
                return true;
        return false;
    }
    bool PendingFlag(unsigned int refNo, unsigned short id)
    {
        for (const auto& row : PendingRows())
            if (row.RefNo == refNo)
            {
                bool value = false;
                return row.Props.GetProperty(id, value) && value;
            }
        return false;
    }
    // Every message shown so far, one per line (for failure output).
    std::string ShownText() const
    {
        std::string text;
        for (const auto& shown : m_pConnection->m_aMessages)
            text += Narrow(VCM::CString(shown.m_strText.c_str())) + "\n";
        return text;
    }
    static bool Exists(const std::string& path)
    {
        struct stat st;
        return ::lstat(path.c_str(), &st) == 0;
    }
};

} // namespace TARNIX::TEST
