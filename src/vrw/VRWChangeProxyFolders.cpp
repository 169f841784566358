// Folders that enter a workspace's pending work: the folder lookup's creation of missing
// folders, and the local folder revisions they and the other operations write.

#include "vcm/VCMException.h"
#include "vcm/VCMFileUtils.h"
#include "vdb/VDBWSChangeTables.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

namespace TARNIX::VRW
{

using VCM::CFilePath;
using VCM::CString;

namespace
{
constexpr unsigned int MSG_INITIAL_UPDATE_NOT_DONE = 0x40000001;
constexpr unsigned int MSG_PARENT_NO_LOCAL_HEAD = 0x80000160;
constexpr unsigned int MSG_NO_FOLDER_REVISION = 0x800001AD;
constexpr unsigned int MSG_NEW_FOLDER_UNREADABLE = 0x80000163;
constexpr unsigned int MSG_FOLDER_ADD_FAILED = 0x8000015F;
constexpr unsigned int MSG_FOLDER_IS_LINK = 0x8000015F;
} // namespace

unsigned int CChangeProxy::AddFolder(CFilePath& path, unsigned int parentID, unsigned int newID,
                                     const CString& changeID)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    const CString text = ReportText(path);
    if (!m_bInitialUpdateDone)
    {
        if (connection)
            connection->ReportMessage(MSG_INITIAL_UPDATE_NOT_DONE);
        return 1;
    }
    // A link met on the way is no folder: nothing is recorded for it as one, and nothing is
    // looked up through it.
    const CString external = m_workspace->MakeExternalPath(path);
    if (!external.empty() && VCM::IsSymbolicLink(external))
    {
        if (connection)
            connection->ReportMessage(MSG_FOLDER_IS_LINK, text);
        return 1;
    }
    try
    {
        VDB::TChangeRecord change;
        if (!m_changeItemProxy->GetChange(changeID, change, false, true))
        {
            if (connection)
                connection->ReportMessage(MSG_FOLDER_ADD_FAILED, text);
            return 1;
        }
        VDB::TChangeItemRecord item;
        item.Type = CHANGE_ITEM_FOLDER_ADD;
        item.FolderID = parentID;
        item.FileID = newID;
        item.Path = path;
        if (m_changeItemProxy->AddItem(change.ID, item) != 0)
            return 1;

        VDB::TFolderRecord parent;
        VDB::TFolderRevRecord parentRev;
        if (!m_workspace->GetDB()->GetFolderHeadRevRec(m_localStream, parentID, parent, parentRev,
                                                       m_folderIter, m_folderRevIter, false))
        {
            if (connection)
                connection->ReportMessage(MSG_PARENT_NO_LOCAL_HEAD, text);
            return 1;
        }
        if (!CreateNewFolderRevRec(parent, parentRev, change.RefNo))
        {
            if (connection)
                connection->ReportMessage(MSG_NO_FOLDER_REVISION, text);
            return 1;
        }
        const CString name = path.GetItemCount() != 0 ? CString(path.GetLastItemText()) : CString();
        if (m_folderRevIter.GetEqual(&parentRev, true))
        {
            unsigned int deletedID = 0;
            if (parentRev.DeletedSubFolders.FindItem(name, deletedID))
                parentRev.DeletedSubFolders.RemoveItem(deletedID);
            parentRev.SubFolders.AddItem(name, newID);
            m_folderRevIter.Update(&parentRev);
        }
        VDB::TFolderRecord folder;
        folder.ID = newID;
        if (!m_folderIter.GetEqual(&folder, true))
        {
            if (connection)
                connection->ReportMessage(MSG_NEW_FOLDER_UNREADABLE, text);
            return 1;
        }
        folder.Streams.Add(m_localStream.ID);
        folder.HeadRevisions.Add(1);
        VDB::TFolderRevRecord first;
        first.ID = newID;
        first.Stream = m_localStream.ID;
        first.Revision = 1;
        first.ChangeRef = change.RefNo;
        m_folderRevIter.Add(&first);
        m_folderIter.Update(&folder);
        return 0;
    }
    catch (EBaseException& e)
    {
        if (connection)
            connection->ReportException(e, MSG_FOLDER_ADD_FAILED, text);
        return 1;
    }
}

bool CChangeProxy::CreateNewFolderRevRec(VDB::TFolderRecord& folder,
                                         VDB::TFolderRevRecord& folderRev, unsigned int changeRef)
{
    // Only a revision of the local stream is the changeset's own: a parent-stream revision
    // may carry the same number and must never take local changes.
    if (folderRev.ChangeRef == changeRef && folderRev.Stream == m_localStream.ID)
        return true;
    unsigned int streamID = 0;
    unsigned int head = 0;
    if (folder.FindStreamInfo(m_localStream, streamID, head) >= 0 && streamID != m_localStream.ID)
    {
        VDB::TFolderRevRecord base;
        base.ID = folder.ID;
        base.Stream = streamID;
        base.Revision = head;
        if (m_folderRevIter.GetEqual(&base))
        {
            folderRev = base;
            folderRev.Stream = m_localStream.ID;
            folderRev.Revision = 1;
            m_folderRevIter.Add(&folderRev);
            VDB::TFolderRecord stored;
            stored.ID = folder.ID;
            if (m_folderIter.GetEqual(&stored, true))
            {
                stored.Streams.Add(m_localStream.ID);
                stored.HeadRevisions.Add(1);
                m_folderIter.Update(&stored);
                folder = stored;
            }
        }
    }
    const int index = folder.FindStreamInfo(m_localStream, streamID, head);
    if (index < 0 || streamID != m_localStream.ID)
        return false;
    // The head the caller read is the base of the new revision.
    if (folderRev.Stream != m_localStream.ID || folderRev.ID != folder.ID)
    {
        folderRev.ID = folder.ID;
        folderRev.Stream = m_localStream.ID;
        folderRev.Revision = head;
        if (!m_folderRevIter.GetEqual(&folderRev))
            return false;
        if (folderRev.ChangeRef == changeRef)
            return true;
    }
    folderRev.Revision = folderRev.Revision + 1;
    folderRev.ChangeRef = changeRef;
    m_folderRevIter.Add(&folderRev);
    VDB::TFolderRecord stored;
    stored.ID = folder.ID;
    if (m_folderIter.GetEqual(&stored, true))
    {
        const int at = stored.FindStreamInfo(m_localStream, streamID, head);
        if (at >= 0)
            stored.HeadRevisions.SetAt(at, folderRev.Revision);
        m_folderIter.Update(&stored);
        folder = stored;
    }
    return true;
}

} // namespace TARNIX::VRW
