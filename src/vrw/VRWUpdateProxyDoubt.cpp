// The update proxy and the submits in doubt (VRWSubmitDoubt.h): a submit cut off between its
// phase 1 and the server's answer to its confirmation left a record of what it took out of its
// changeset. The update that completes next settles it: the record of a changeset that came
// back as the workspace's own goes; the items of one that did not become pending again.
//
// A changeset came back when one of its items came back: an add or a delete of the same file
// or folder (the submit's mapping gave the records the server's identifiers), or an edit of the
// same file with the same move and the same content (when the submit knew its hash). Only
// records of the workspace's stream are settled, and none by the first update.

#include "vrw/VRWUpdateProxy.h"

#include "vdb/VDBTransaction.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWSubmitDoubt.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <cstring>
#include <set>
#include <vector>

namespace TARNIX::VRW
{

namespace
{
constexpr unsigned int MSG_UPDATE_SUBMIT_PENDING_AGAIN = 0x400003F5; // W1013 (changeset)

bool Moved(const VDB::TChangeItemRecord& item)
{
    return item.RenamePath.GetItemCount() != 0;
}
} // namespace

void CUpdateProxy::ReadSubmitsInDoubtOnce()
{
    if (m_bDoubtRead || !m_pTransaction)
        return;
    m_bDoubtRead = true;
    m_aDoubts = ReadSubmitsInDoubt(*m_workspace->GetDB(), m_pTransaction.get());
}

void CUpdateProxy::ForgetReusedDoubtID(unsigned int serverID, bool folder, bool own)
{
    ReadSubmitsInDoubtOnce();
    const unsigned short kind = folder ? CHANGE_ITEM_FOLDER_ADD : CHANGE_ITEM_FILE_ADD;
    for (const TSubmitInDoubt& doubt : m_aDoubts)
    {
        if (m_doubtsBack.count(doubt.m_oRecord.ID) != 0)
            continue;
        for (const VDB::TChangeItemRecord& sent : doubt.m_aItems)
        {
            // The submit's own add coming back keeps its number.
            if (sent.Type != kind || sent.FileID == 0 || (own && sent.Path.IsPathSame(m_item.Path)))
                continue;
            bool reset = false;
            if (folder)
            {
                VDB::TFolderRecord record;
                record.ID = sent.FileID;
                if (m_folderIt.GetEqual(&record) && record.ParentID == serverID &&
                    m_folderIt.GetEqual(&record, true))
                {
                    record.ParentID = 0;
                    m_folderIt.Update(&record);
                    m_folders.erase(serverID);
                    reset = true;
                }
            }
            else
            {
                VDB::TFileRecord record;
                record.ID = sent.FileID;
                if (m_fileIt.GetEqual(&record) && record.ParentID == serverID &&
                    m_fileIt.GetEqual(&record, true))
                {
                    record.ParentID = 0;
                    m_fileIt.Update(&record);
                    m_files.erase(serverID);
                    reset = true;
                }
            }
            if (reset)
                m_doubtsDropped.insert(doubt.m_oRecord.ID);
        }
    }
}

void CUpdateProxy::NoteOwnItemBack(const unsigned char* hash)
{
    ReadSubmitsInDoubtOnce();
    for (const TSubmitInDoubt& doubt : m_aDoubts)
    {
        if (m_doubtsBack.count(doubt.m_oRecord.ID) != 0 ||
            m_doubtsDropped.count(doubt.m_oRecord.ID) != 0)
            continue;
        for (const VDB::TChangeItemRecord& sent : doubt.m_aItems)
        {
            if (sent.Type != m_item.Type || sent.FileID != m_item.FileID || m_item.FileID == 0)
                continue;
            if (sent.Type == CHANGE_ITEM_FILE_EDIT)
            {
                // The same content (when the submit knew its hash) and the same move.
                unsigned char content[20] = {};
                const bool hashed = sent.Props.FindProperty(DOUBT_PROP_SENT_HASH, content, 20);
                if ((hashed && (!hash || std::memcmp(content, hash, sizeof content) != 0)) ||
                    Moved(sent) != Moved(m_item) ||
                    (Moved(sent) && !sent.RenamePath.IsPathSame(m_item.RenamePath)))
                    continue;
            }
            m_doubtsBack.insert(doubt.m_oRecord.ID);
            break;
        }
    }
}

void CUpdateProxy::SettleSubmitsInDoubt()
{
    if (m_bFirstUpdate || !m_pTransaction)
        return;
    ReadSubmitsInDoubtOnce();
    const unsigned int stream = m_workspace->GetStreamID();
    for (const TSubmitInDoubt& doubt : m_aDoubts)
    {
        if (doubt.m_oRecord.StreamID != stream)
            continue;
        if (m_doubtsBack.count(doubt.m_oRecord.ID) != 0 || RestoreSubmitInDoubt(doubt))
            DeleteSubmitInDoubt(*m_workspace->GetDB(), m_pTransaction.get(), doubt.m_oRecord.ID);
    }
    m_aDoubts.clear();
}

bool CUpdateProxy::RestoreSubmitInDoubt(const TSubmitInDoubt& doubt)
{
    VCM::TObjectInvokeRef<CChangeProxy> changes =
        m_workspace->GetChangeProxy(m_pTransaction.get(), false);
    if (!changes.IsOk())
        return false;
    changes->SetSendChanges(false);
    VCM::TObjectInvokeRef<CChangeItemProxy> items = changes->GetChangeItemProxy();
    if (!items.IsOk())
        return false;
    VCM::CString name;
    doubt.m_oRecord.Props.GetProperty(DOUBT_PROP_CHANGE_NAME, name);
    VDB::TChangeRecord change;
    if (name.IsEmpty() || !items->GetChange(name, change, true, false))
        items->AddChange(doubt.m_oRecord.Description, doubt.m_oRecord.GetClientIdentity(), change,
                         name);
    else if (change.Description.IsEmpty() && !doubt.m_oRecord.Description.IsEmpty())
    {
        change.Description = doubt.m_oRecord.Description;
        items->UpdateChange(change);
    }
    bool whole = true;
    std::vector<VCM::CFilePath> folders; // the folders whose adds are pending again
    std::set<unsigned int> restored;     // the item numbers they and the others were given
    for (const VDB::TChangeItemRecord& sent : doubt.m_aItems)
    {
        VDB::TChangeItemRecord item = sent;
        item.Props.RemoveProperty(DOUBT_PROP_SENT_HASH);
        VDB::TChangeItemRecord newer;
        if (items->GetItem(sent.FileID, sent.IsFileItemType(), newer, true))
        {
            // A newer change of the file holds this one's content, against the server's base;
            // but an add the server never had stays an add, of the file where it is now.
            if (sent.Type != CHANGE_ITEM_FILE_ADD || newer.Type != CHANGE_ITEM_FILE_EDIT)
                continue;
            if (Moved(newer))
                item.Path = newer.RenamePath;
            items->DeleteItem(newer);
        }
        if (items->AddItem(change.ID, item) != 0)
        {
            whole = false;
            continue;
        }
        restored.insert(item.Item);
        if (sent.Type == CHANGE_ITEM_FOLDER_ADD)
            folders.push_back(item.Path);
        ForgetSentAddID(sent);
    }
    if (!folders.empty() && !MoveBehindFolderAdds(*items.GetObject(), change.ID, folders, restored))
        whole = false;
    items = VCM::TObjectInvokeRef<CChangeItemProxy>();
    if (changes->Commit(false) != 0)
        return false;
    Report(MSG_UPDATE_SUBMIT_PENDING_AGAIN, CWSDatabase::GetChangeIDDisplayName(name));
    return whole;
}

void CUpdateProxy::ForgetSentAddID(const VDB::TChangeItemRecord& sent)
{
    // The identifier the server gave the added file or folder was never kept.
    if (sent.Type == CHANGE_ITEM_FILE_ADD)
    {
        VDB::TFileRecord file;
        file.ID = sent.FileID;
        if (m_fileIt.GetEqual(&file, true))
        {
            if (auto kept = m_files.find(file.ParentID); file.ParentID != 0 &&
                                                         kept != m_files.end() && kept->second &&
                                                         kept->second->ID == file.ID)
                m_files.erase(kept);
            file.ParentID = 0;
            m_fileIt.Update(&file);
        }
    }
    else if (sent.Type == CHANGE_ITEM_FOLDER_ADD)
    {
        VDB::TFolderRecord folder;
        folder.ID = sent.FileID;
        if (m_folderIt.GetEqual(&folder, true))
        {
            folder.ParentID = 0;
            m_folderIt.Update(&folder);
        }
    }
}

bool CUpdateProxy::MoveBehindFolderAdds(CChangeItemProxy& items, unsigned int changeID,
                                        const std::vector<VCM::CFilePath>& folders,
                                        const std::set<unsigned int>& restored)
{
    // What was placed in one of those folders since goes behind the folder's add again, as the
    // server takes a changeset's items in their order.
    const auto inside = [&folders](const VCM::CFilePath& path)
    {
        for (const VCM::CFilePath& folder : folders)
            if (path.GetItemCount() != 0 && path.IsSupersetOf(folder))
                return true;
        return false;
    };
    std::vector<VDB::TChangeItemRecord> behind;
    VDB::TChangeItemRecord item;
    for (bool more = items.GetFirstItem(changeID, item, false, true); more;
         more = items.GetNextItem(item, false))
        if (restored.count(item.Item) == 0 && (inside(item.Path) || inside(item.RenamePath)))
            behind.push_back(item);
    bool whole = true;
    for (VDB::TChangeItemRecord& moved : behind)
    {
        items.DeleteItem(moved);
        if (items.AddItem(changeID, moved) != 0)
            whole = false;
    }
    return whole;
}

} // namespace TARNIX::VRW
