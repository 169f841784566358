/*
 * Turns the deleted items of a workspace into tree nodes and brings back the content of a deleted
 * file from the workspace database. Database lookups follow one chain: the item's record by ID,
 * then FindStreamInfo for the stream and revision, then the revision record by those three keys.
 * Opening, the default application and the detail view start with RegenerateLastRevision and work
 * on the temporary copy and MIME type it returns. A folder node's DoRefreshEx follows the same
 * chain and asks the factory for child nodes. Revert and Reinstate are handed to the factory, with
 * the node itself as the argument.
 */
#include "vwxworkspace/VWXMappingDelNodes.h"
#include "vro/VROReposAccess.h"
#include "vwx/services/VWXCommandIds.h"

#include "vcm/VCMException.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBWSFileTables.h"
#include "vdb/VDBWSStreamTables.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrw/VRWGenFileRevParams.h"
#include "vrw/VRWLockProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwxworkspace/VWXWSFileHistoryNode.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"

#include <wx/log.h>
#include <wx/utils.h>

namespace TARNIX::VWX
{

namespace
{
// Tests the write bit in the factory's access mask. A node without a factory counts as having no
// write access, so the menu tests built on this turn false rather than dereference null.
bool HasWriteAccess(const CMappingFolderItemNode& node)
{
    CWorkspaceNodeFactory* factory = node.GetMappingFactory();
    return factory && (factory->GetReposAccess() & VRO::ACCESS_WRITE) != 0;
}
} // namespace

// ---- deleted file ----

CMappingDelFileNode::CMappingDelFileNode(CWorkspaceNodeFactory* factory,
                                         const VRO::TDeletedFile& file, unsigned int parentFolderID,
                                         const VCM::CFilePath& path)
    : CMappingFolderItemNode(NODE_MAPPING_DEL_FILE, factory, path, static_cast<EImageId>(15),
                             static_cast<EImageId>(15), 0x3),
      m_tFile(file), m_nParentFolderID(parentFolderID)
{
    // The member initializers have already stored the file, so SetIsLocalDelete can use its ID
    // here. Until that call gets an answer, the flag holds its declared default of false.
    SetDisplayWndIsPrimary(true);
    SetIsLocalDelete();
}

void CMappingDelFileNode::UpdateFile(const VRO::TDeletedFile& file)
{
    // The new record must be stored first: SetIsLocalDelete asks about m_tFile.m_nID and would
    // otherwise answer for the previous file.
    m_tFile = file;
    SetIsLocalDelete();
}

// Takes a snapshot of the pending state. Menu tests and the Revert command read the stored flag
// and do not ask again, so a change in the locks shows only after the next call. Every early
// return keeps the previous answer.
void CMappingDelFileNode::SetIsLocalDelete()
{
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    if (!workspace)
        return;
    try
    {
        VRW::CWorkspacePtr attached(workspace);
        if (!attached.IsOk())
            return;
        VCM::TObjectInvokeRef<VRW::CLockProxy> locks = workspace->GetLockProxy(nullptr);
        if (locks.IsOk())
            m_bLocalDelete = locks->IsFileBeingChanged(m_tFile.m_nID, VCM::CIdentity(), nullptr,
                                                       nullptr, nullptr);
    }
    catch (const EBaseException&)
    {
        // The answer stays as it was.
    }
}

bool CMappingDelFileNode::OnTreeUpdateUI(unsigned int id)
{
    // Viewing commands need no rights, because they work on a copy. Revert needs write access and
    // a delete still pending in this workspace, while Reinstate needs write access alone.
    switch (id)
    {
    case CMDID_FILE_HISTORY:
    case CMDID_OPEN:
    case CMDID_OPEN_WITH:
    case CMDID_OPEN_DEFAULT:
    case CMDID_OPEN_EDITOR:
        return true;
    case CMDID_REVERT:
        return HasWriteAccess(*this) && m_bLocalDelete;
    case CMDID_REINSTATE:
        return HasWriteAccess(*this);
    default:
        return false;
    }
}

// Both outputs count only when the result is true: type is filled before the copy is generated, so
// it can be set although the call then fails. A failure of any step, including an exception, ends
// in the one error message below, so callers return without a message of their own.
bool CMappingDelFileNode::RegenerateLastRevision(VCM::CString& diskPath, VCM::CString& type)
{
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    bool done = false;
    if (workspace)
    {
        try
        {
            VRW::CWorkspacePtr attached(workspace);
            VRW::CWSDatabase* db = attached.IsOk() ? workspace->GetDB() : nullptr;
            VDB::TStreamRecord* local = db ? db->GetStreamRecord(2) : nullptr;
            VDB::TFileRecord file;
            // The ID is the search key. GetEqual then fills the same record with the rest, which
            // FindStreamInfo needs.
            file.ID = m_tFile.m_nID;
            bool found = false;
            if (local)
            {
                VDB::CIterator<VDB::TFileRecord> files(&db->GetFileTable(), 0, nullptr);
                found = files.GetEqual(&file);
            }
            unsigned int stream = 0;
            unsigned int head = 0;
            // found can be true only when local is set, so the test order also guards the
            // dereference of local. A negative result from FindStreamInfo means the file has no
            // revision visible from that stream.
            if (found && file.FindStreamInfo(*local, stream, head) >= 0)
            {
                VDB::TFileRevRecord rev;
                rev.ID = file.ID;
                rev.StreamID = stream;
                rev.Revision = head;
                VDB::CIterator<VDB::TFileRevRecord> revisions(&db->GetFileRevTable(), 0, nullptr);
                if (revisions.GetEqual(&rev))
                {
                    // The revision of the stream that holds it: the local stream's own
                    // numbering may name another revision, or none.
                    VRW::CGenFileRevParams params;
                    params.SetFileID(file.ID);
                    params.SetStreamID(stream);
                    params.SetRevision(head);
                    type = rev.MIMEType;
                    done = db->GetFileRevisionFile(params, GetFilePath(), diskPath,
                                                   wxGetApp().GetTempDirPath());
                }
            }
        }
        catch (const EBaseException&)
        {
            done = false;
        }
    }
    // Reported after the try block, when the attached workspace pointer has already gone out of
    // scope.
    if (!done)
        if (CFrameBase* frame = wxGetApp().GetFrame())
            frame->DisplayErrorMsg(VCM::CString().Format(L"Failed to generate head revision for "
                                                         L"file '%s'",
                                                         GetFilePath().GeneratePath().wc_str()),
                                   false);
    return done;
}

void CMappingDelFileNode::OnOpen(CPerspectivePtr psp, int editorType)
{
    VCM::CString disk;
    VCM::CString type;
    // The failure has been reported by RegenerateLastRevision, so there is nothing more to say
    // here.
    if (!RegenerateLastRevision(disk, type))
        return;
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    VRM::IConnectionProxyBase* connection = workspace ? workspace->GetConnection() : nullptr;
    VDB::TMIMERecord record;
    // The record is copied from the database's pointer. For a type the database does not know, the
    // default-constructed record goes to the editor.
    if (workspace && workspace->GetDB())
        if (VDB::TMIMERecord* found = workspace->GetDB()->GetMIMERecordFromType(type))
            record = *found;
    const VCM::CString title = m_tFile.m_strName;
    // Without a connection there is nothing to run an external editor through, so each editor type
    // falls back to the perspective's own editor. Both calls pass an empty workspace reference, an
    // empty path and no factory, since the window shows a copy and not a file of the workspace.
    if (editorType == 0 || !connection)
    {
        if (psp.GetPerspective())
            psp->OpenEditor(connection, title, disk, record, false, GetTreeImage(false),
                            VCM::TObjectRef<VRW::CWorkspace>(), VCM::CFilePath(), nullptr);
        return;
    }
    connection->RunEditor(psp, disk, title, record, false,
                          static_cast<VRM::TEditorType>(editorType), GetTreeImage(false),
                          VCM::TObjectRef<VRW::CWorkspace>(), VCM::CFilePath(), nullptr);
}

void CMappingDelFileNode::OnShowLocalHistory(CPerspectivePtr psp)
{
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    if (!factory || !psp.GetPerspective())
        return;
    CWSFileHistoryNodePtr history =
        factory->GetWSFileHistoryNode(GetFilePath(), m_tFile.m_nID, GetTreeImage(false));
    psp->OpenWindow(CNodePtr(history.GetNode()), 0, 0);
}

bool CMappingDelFileNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    switch (id)
    {
    case CMDID_FILE_HISTORY:
        OnShowLocalHistory(psp);
        return true;
    case CMDID_OPEN:
        // Ctrl turns Open into the default application, by running the command again under the
        // other ID. Otherwise Shift selects editor type 0 and a plain Open selects type 1.
        if (wxGetKeyState(WXK_CONTROL))
            return OnTreeCmd(CMDID_OPEN_DEFAULT, psp);
        OnOpen(psp, wxGetKeyState(WXK_SHIFT) ? 0 : 1);
        return true;
    case CMDID_OPEN_WITH:
        OnOpen(psp, 2);
        return true;
    case CMDID_OPEN_DEFAULT:
    {
        // The system's application opens the regenerated copy: the workspace's own path is
        // gone with the file.
        VCM::CString disk;
        VCM::CString type;
        VRW::CWorkspace* workspace = GetWorkspaceObject();
        if (RegenerateLastRevision(disk, type) && workspace && workspace->GetConnection())
            workspace->GetConnection()->RunDefaultApp(disk);
        return true;
    }
    case CMDID_OPEN_EDITOR:
        OnOpen(psp, 0);
        return true;
    case CMDID_REVERT:
        // Only a delete still pending here can be taken back.
        if (!m_bLocalDelete)
            return true;
        // The ID is still CMDID_REVERT after falling through, so the factory can tell a revert
        // from a reinstate.
        [[fallthrough]];
    case CMDID_REINSTATE:
        if (CWorkspaceNodeFactory* factory = GetMappingFactory())
            factory->OnMappingItemCmd(id, CNodePtr(this), psp);
        return true;
    default:
        return false;
    }
}

IWndDetail* CMappingDelFileNode::GetDisplayWnd(CPerspectivePtr psp, IWndDetail*, unsigned int)
{
    VCM::CString disk;
    VCM::CString type;
    // The perspective is tested first, so no copy is generated when there is nowhere to show it.
    // Selecting a node whose revision can't be had gives no view, and the error message comes from
    // RegenerateLastRevision.
    if (!psp.GetPerspective() || !RegenerateLastRevision(disk, type))
        return nullptr;
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    VDB::TMIMERecord record;
    if (workspace && workspace->GetDB())
        if (VDB::TMIMERecord* found = workspace->GetDB()->GetMIMERecordFromType(type))
            record = *found;
    return MakeEditorView(psp, m_tFile.m_strName, disk, record, false, false);
}

// ---- deleted folder ----

CMappingDelFolderNode::CMappingDelFolderNode(CWorkspaceNodeFactory* factory,
                                             const VRO::TDeletedFolder& folder,
                                             unsigned int parentFolderID,
                                             const VCM::CFilePath& path)
    : CMappingFolderItemNode(NODE_MAPPING_DEL_FOLDER, factory, path, static_cast<EImageId>(22),
                             static_cast<EImageId>(22), 0x0),
      m_tFolder(folder), m_nParentFolderID(parentFolderID)
{
}

bool CMappingDelFolderNode::GetFirstTreeChildItem(CNodePtr& child, unsigned int& pos)
{
    // Walks the full child list and stops at folders. With children A (folder), B (folder) and
    // x.txt (file), the first call gives A, the next call gives B, and the one after skips x.txt
    // and returns false. Callers must pass the same pos on, as it is the cursor of the underlying
    // child list.
    for (bool more = GetFirstChildItem(child, pos); more; more = GetNextChildItem(child, pos))
        if (child.GetType() == NODE_MAPPING_DEL_FOLDER)
            return true;
    return false;
}

bool CMappingDelFolderNode::GetNextTreeChildItem(CNodePtr& child, unsigned int& pos)
{
    for (bool more = GetNextChildItem(child, pos); more; more = GetNextChildItem(child, pos))
        if (child.GetType() == NODE_MAPPING_DEL_FOLDER)
            return true;
    return false;
}

// Returns true on every path: no factory, no workspace or an absent record gives an empty folder,
// not a failed refresh. Children are appended to the array, folders before files because of the
// order of the two add calls at the end.
bool CMappingDelFolderNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    if (!factory || !workspace)
        return true;
    try
    {
        VRW::CWorkspacePtr attached(workspace);
        VRW::CWSDatabase* db = attached.IsOk() ? workspace->GetDB() : nullptr;
        VDB::TStreamRecord* local = db ? db->GetStreamRecord(2) : nullptr;
        if (!local)
            return true;
        VDB::TFolderRecord folder;
        {
            // The block ends the iterator's life before the folder revision table is read.
            VDB::CIterator<VDB::TFolderRecord> folders(&db->GetFolderTable(), 0, nullptr);
            folder.ID = m_tFolder.m_nID;
            if (!folders.GetEqual(&folder))
                return true;
        }
        unsigned int stream = 0;
        unsigned int revision = 0;
        if (folder.FindStreamInfo(*local, stream, revision) < 0)
            return true;
        VDB::TFolderRevRecord rev;
        {
            VDB::CIterator<VDB::TFolderRevRecord> revisions(&db->GetFolderRevTable(), 0, nullptr);
            // All three keys come from the lookups above. With one of them unset, GetEqual would
            // search for another revision.
            rev.ID = folder.ID;
            rev.Stream = stream;
            rev.Revision = revision;
            if (!revisions.GetEqual(&rev))
                return true;
        }
        // Names from the database become children only as safe items below this folder.
        auto add = [&](VCM::CDirectoryData& listing, bool folders)
        {
            VCM::CString name;
            unsigned int id = 0;
            for (__POSITION* pos = listing.GetStartPosition(); pos;)
            {
                // GetNextItem moves pos on before the name is checked, so the continue below skips
                // one entry and cannot loop on it.
                listing.GetNextItem(pos, name, id);
                VCM::CFilePath item;
                item.Add(name);
                VCM::CFilePath path;
                if (!path.AssignUnderRoot(GetFilePath(), item,
                                          VCM::CFilePath::UNDER_ROOT_NO_DATABASE_FOLDER))
                {
                    wxLogWarning(L"The workspace lists '%s' in '%s', a name that cannot be shown; "
                                 L"it was left out.",
                                 name.wc_str(), GetFilePath().GeneratePath().wc_str());
                    continue;
                }
                if (folders)
                {
                    // The listing holds just a name and an ID, so these are the two fields filled
                    // here. The new node gets this folder's ID as its parent.
                    VRO::TDeletedFolder deleted;
                    deleted.m_nID = id;
                    deleted.m_strName = name;
                    children.Add(
                        CNodePtr(factory->GetMappingDelFolderNode(deleted, m_tFolder.m_nID, path)));
                }
                else
                {
                    VRO::TDeletedFile deleted;
                    deleted.m_nID = id;
                    deleted.m_strName = name;
                    children.Add(
                        CNodePtr(factory->GetMappingDelFileNode(deleted, m_tFolder.m_nID, path)));
                }
            }
        };
        add(rev.DeletedSubFolders, true);
        add(rev.DeletedFiles, false);
    }
    catch (const EBaseException&)
    {
        // A folder whose records can't be read has no children.
    }
    return true;
}

bool CMappingDelFolderNode::OnTreeUpdateUI(unsigned int id)
{
    // Unlike a deleted file, a folder offers Revert without a test for a pending delete.
    return (id == CMDID_REVERT || id == CMDID_REINSTATE) && HasWriteAccess(*this);
}

bool CMappingDelFolderNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    // The base class gets every other command. The two handled here go to the factory even when
    // OnTreeUpdateUI would refuse them, so the rights are not tested again at this point.
    if (id != CMDID_REVERT && id != CMDID_REINSTATE)
        return CMappingFolderItemNode::OnTreeCmd(id, psp);
    if (CWorkspaceNodeFactory* factory = GetMappingFactory())
        factory->OnMappingItemCmd(id, CNodePtr(this), psp);
    return true;
}

} // namespace TARNIX::VWX
