/*
 * Supplies the changeset window with the data of a workspace's changesets, reaching the workspace
 * database, the nodes and the connection through the mapping node factory. DoInitialise reads two
 * stream records, and GetMappingHeadRevInfo depends on the workspace one. The enable rules combine
 * the action, the connection, the registered openers and whether a task is running.
 * SaveDescription commits to the database first and only then updates the change held here and its
 * node. Without a factory or a workspace the look-ups return false, null or an empty node instead
 * of failing.
 */
#include "vwxchangesets/VWXChangesetDlgWorkspaceData.h"
#include "vro/VROReposAccess.h"

#include "vcm/VCMException.h"
#include "vdb/VDBFileRevRecord.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBMIMETable.h"
#include "vdb/VDBTransaction.h"
#include "vdb/VDBWSFileTables.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXActiveIssueOpeners.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXWorkspaceOpeners.h"
#include "vwxchangesets/VWXChangesetDlg.h"
#include "vwxchangesets/VWXChangesetNodeBases.h"

namespace TARNIX::VWX
{

// The factory is kept as a plain pointer and may be null, so methods that go through it test it
// first. No database is read here; that is left to DoInitialise.
CChangesetDlgWorkspaceData::CChangesetDlgWorkspaceData(
    const TChangesetDlgAction& action, const VRO::TChange& change, CMappingNodeFactory* factory,
    const VCM::CArray<unsigned int>& selectFileIDs)
    : CChangesetDlgData(action, change), m_pFactory(factory)
{
    // The item list reads these IDs back through GetSelectFileIDs to decide its first checks.
    SetSelectFileIDs(selectFileIDs);
}

CChangesetDlgWorkspaceData::~CChangesetDlgWorkspaceData() = default;

void CChangesetDlgWorkspaceData::DoInitialise()
{
    if (!m_pFactory)
        return;
    try
    {
        VRW::CWorkspacePtr workspace(m_pFactory->GetWorkspace());
        if (!workspace.IsOk())
            return;
        VRW::CWSDatabase* db = workspace->GetDB();
        VDB::CIterator<VDB::TStreamRecord> streams(&db->GetStreamTable(), 0, nullptr);
        // A pending change of another client holds its items as local revisions.
        m_oChangeStream.ID =
            m_tChange.m_bPending && !m_tChange.m_bIsOurChange ? 2 : m_tChange.m_nStreamID;
        // The search runs on a copy that carries the ID as its key, and the member is replaced
        // only on a hit. For a pending change of another client with stream 14, record 2 is looked
        // up; on a miss the member keeps just ID 2.
        VDB::TStreamRecord found = m_oChangeStream;
        if (streams.GetEqual(&found, false))
            m_oChangeStream = found;
        // The workspace's own stream is looked up under ID 1. GetMappingHeadRevInfo later hands
        // this record to FindStreamInfo to find a file's head revision.
        m_oWorkspaceStream.ID = 1;
        found = m_oWorkspaceStream;
        if (streams.GetEqual(&found, false))
            m_oWorkspaceStream = found;
        streams.Close();
    }
    catch (const EBaseException&)
    {
        // The stream records stay as built; the item windows then find nothing.
    }
}

// ---- enable rules ----

bool CChangesetDlgWorkspaceData::IsLocalAction() const
{
    // Viewing and resolving are not in this set, so shelving, adding items and the consistency
    // check are off for them.
    return m_eAction == CSDLG_AMEND || m_eAction == CSDLG_SUBMIT || m_eAction == CSDLG_SHELVE ||
           m_eAction == CSDLG_SHELVE_REVERT;
}

bool CChangesetDlgWorkspaceData::IsOnline() const
{
    if (!m_pFactory)
        return false;
    VRO::CReposViewProxy* repos = m_pFactory->GetRepos();
    // A missing link anywhere from the factory to the connection counts as offline.
    VRM::IConnectionProxyBase* connection = repos ? repos->GetConnection() : nullptr;
    return connection && connection->WorkOnline();
}

bool CChangesetDlgWorkspaceData::EnableChecks() const
{
    // Amending is a local action too but is absent here: its list has no check boxes.
    return m_eAction == CSDLG_SUBMIT || m_eAction == CSDLG_SHELVE ||
           m_eAction == CSDLG_SHELVE_REVERT;
}

bool CChangesetDlgWorkspaceData::CanSave() const
{
    // Resolving may save although it is not a local action. A running task blocks saving, as it
    // blocks the submit and shelve rules below.
    return (IsLocalAction() || m_eAction == CSDLG_RESOLVE) && !IsTaskRunning();
}

bool CChangesetDlgWorkspaceData::CanSubmit() const
{
    // Tied to the submit action alone, whereas CanShelve accepts each local action, amending
    // included.
    return m_eAction == CSDLG_SUBMIT && IsOnline() && !IsTaskRunning();
}

bool CChangesetDlgWorkspaceData::CanShelve() const
{
    return IsLocalAction() && IsOnline() && !IsTaskRunning();
}

bool CChangesetDlgWorkspaceData::CanAddItems() const
{
    // The opener itself is part of the rule: while none is registered the command stays disabled,
    // and AddItems would return at once.
    return IsLocalAction() &&
           static_cast<bool>(Services().Get<CChangesetDlgOpeners>().m_fAddItems) &&
           !IsTaskRunning();
}

bool CChangesetDlgWorkspaceData::CanCheckConsistency() const
{
    return IsLocalAction() &&
           static_cast<bool>(Services().Get<CWorkspaceOpeners>().m_fConsistencyWizard) &&
           !IsTaskRunning();
}

bool CChangesetDlgWorkspaceData::CanViewIssues() const
{
    // Either opener is enough, and ViewIssues picks between them in this same order. There is no
    // task test, so the command stays available while a task runs.
    return (Services().Get<CChangesetDlgOpeners>().m_fIssues ||
            Services().Get<CActiveIssueOpeners>().m_fBrowse) &&
           m_pFactory;
}

// ---- the description ----

bool CChangesetDlgWorkspaceData::SaveDescription(const VCM::CString& description)
{
    if (!m_pFactory)
        return false;
    VRW::CWorkspacePtr workspace(m_pFactory->GetWorkspace());
    if (!workspace.IsOk())
        return false;
    // Declared outside the block because the result is needed after the transaction object has
    // gone out of scope.
    bool found = false;
    {
        VDB::CTransaction transaction(workspace->GetDB()->GetDB(), 60000);
        VCM::TObjectInvokeRef<VRW::CChangeItemProxy> items =
            workspace->GetChangeItemProxy(&transaction);
        // Leaves before Commit is reached, so nothing is stored and the caller keeps its text as
        // unsaved.
        if (!items.IsOk())
            return false;
        VDB::TChangeRecord record;
        found = items->GetChange(m_tChange.m_strChangeID, record, true, false);
        if (found)
        {
            // The record was read just above and only its description is replaced, so the other
            // fields go back as they were found.
            record.Description = description;
            items->UpdateChange(record);
            items->ResetChangeIters();
        }
        // Assigning an empty reference lets go of the proxy, which was made with this transaction,
        // before the commit below.
        items = VCM::TObjectInvokeRef<VRW::CChangeItemProxy>();
        if (found)
            transaction.Commit();
    }
    // A changeset that is no longer there stores nothing: the text is not saved.
    if (!found)
        return false;
    // Changed only after the commit, so a save that fails earlier leaves the old description in
    // the change held here.
    m_tChange.m_strDescription = description;
    CCurrentChangesetNodePtr node = m_pFactory->GetCurrentChangesetNode(m_tChange);
    if (node.IsOk())
        if (IMappingChangeset* changeset = node.GetNode())
        {
            VRO::TChange current;
            if (changeset->GetChangeRecord(current))
            {
                // The node's record may be newer than m_tChange in its other fields but can still
                // hold the old description. The new text is put in before the record replaces
                // m_tChange; the other way round, the saved text would be lost here.
                current.m_strDescription = description;
                m_tChange = current;
                m_pFactory->GetCurrentChangesetNode(m_tChange);
            }
        }
    // Also reached when no node was found: the text is in the database, and that decides the
    // result.
    return true;
}

// ---- commands without tasks ----

void CChangesetDlgWorkspaceData::AddItems()
{
    // Tests the opener again although CanAddItems did, because calling an empty one would fail.
    if (!m_pFactory || !Services().Get<CChangesetDlgOpeners>().m_fAddItems)
        return;
    // Any result other than wxID_OK skips the refresh.
    if (Services().Get<CChangesetDlgOpeners>().m_fAddItems(m_pDlg, m_pFactory,
                                                           m_tChange.m_strChangeID) == wxID_OK)
        m_pFactory->Refresh(true); // the items moved between local changesets
}

void CChangesetDlgWorkspaceData::CheckConsistency()
{
    if (!m_pFactory || !Services().Get<CWorkspaceOpeners>().m_fConsistencyWizard)
        return;
    VCM::TObjectRef<VRW::CWorkspace> workspace = m_pFactory->GetWorkspace();
    if (!workspace.IsOk())
        return;
    // The workspace's own paths (not the folders on disk); what the check records goes to
    // this changeset.
    const VCM::CArray<VCM::CFilePath> paths = workspace.GetObject()->GetMappedPaths();
    // The tree is refreshed only when the wizard returns true, as this changeset may then hold new
    // records.
    if (Services().Get<CWorkspaceOpeners>().m_fConsistencyWizard(
            wxGetApp().GetVisibleFrame(), paths, m_pFactory, m_tChange.m_strChangeID, 0))
        m_pFactory->Refresh(true);
}

void CChangesetDlgWorkspaceData::ViewIssues()
{
    // The dialog's own issues opener comes first and the general browse opener is the fallback. If
    // both are empty, the test below ends the call.
    const CChangesetDlgOpeners::TIssues& browse =
        Services().Get<CChangesetDlgOpeners>().m_fIssues
            ? Services().Get<CChangesetDlgOpeners>().m_fIssues
            : Services().Get<CActiveIssueOpeners>().m_fBrowse;
    if (!m_pFactory || !browse)
        return;
    VCM::TObjectRef<VRW::CWorkspace> workspace = m_pFactory->GetWorkspace();
    // Without a workspace the browser is still opened, with 0 as the workspace ID.
    browse(m_pDlg, GetReposFactory(), workspace.IsOk() ? workspace.GetObject()->GetID() : 0);
}

// ---- texts ----

VCM::CString CChangesetDlgWorkspaceData::GetDisplayChange() const
{
    return VRW::CWSDatabase::GetChangeIDDisplayName(m_tChange.m_strChangeID);
}

VCM::CString CChangesetDlgWorkspaceData::GetDisplayStream() const
{
    // Asked only of a connected server: building the page never connects.
    VCM::CString text = L"Unknown";
    VRO::CReposViewProxy* repos = m_pFactory ? m_pFactory->GetRepos() : nullptr;
    VRM::IConnectionProxyBase* connection = repos ? repos->GetConnection() : nullptr;
    if (!connection || !connection->IsConnected())
        return text;
    try
    {
        VCM::TObjectRef<VRW::CWorkspace> workspace = m_pFactory->GetWorkspace();
        VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
        // This is the stream the workspace is on, not the one in m_tChange.m_nStreamID. If a
        // reference or the enumeration is missing, the text stays "Unknown".
        if (workspace.IsOk() && view.IsOk())
            if (VRO::CStreamEnum* streams = view->GetStreamEnum())
                text = streams->GetPathFromID(workspace.GetObject()->GetStreamID(), false);
    }
    catch (const EBaseException&)
    {
        text = L"Unknown";
    }
    return text;
}

void CChangesetDlgWorkspaceData::FormatTitle(VCM::CString& title) const
{
    // The caller passes the leading word in title and gets the whole title back: "View" with the
    // display name 12 becomes "View changeset '12'". The text is formatted in a temporary, so the
    // old title is read before it is overwritten.
    title = VCM::CString().Format(
        L"%s changeset '%s'", title.wc_str(),
        VRW::CWSDatabase::GetChangeIDDisplayName(m_tChange.m_strChangeID).wc_str());
}

// ---- nodes ----

CNodePtr CChangesetDlgWorkspaceData::GetNode(bool& enableChecks)
{
    if (!m_pFactory)
        return CNodePtr();
    // Every action but viewing works on the current changeset's node. Viewing takes the node of an
    // integrated changeset, further down.
    if (m_eAction != CSDLG_VIEW)
    {
        // The typed handle is kept beside the plain node because the limit interface is reached
        // through it.
        CCurrentChangesetNodePtr handle = m_pFactory->GetCurrentChangesetNode(m_tChange);
        CNodePtr node = handle;
        if (!node.IsOk())
            return node;
        // Only a node without children is loaded, so one that is already filled keeps its children
        // and their state.
        if (node->GetChildren().GetSize() == 0)
            node->Refresh(0, true, false);
        if (ICurrentChangesetLimit* limit = handle.GetNode())
            if (limit->GetLimit() != 0)
            {
                // The window can ask for the node more than once, but the message appears once for
                // each data object.
                if (!m_bLimitWarned)
                {
                    m_bLimitWarned = true;
                    wxGetApp().DisplayMessage(
                        VCM::CString().Format(
                            L"Warning: We are only displaying %d change items but there are\n"
                            L"actually %d items in the changeset.  You can change this\n"
                            L"behaviour using Tools->Options.",
                            static_cast<int>(limit->GetLimit()),
                            static_cast<int>(limit->GetRealCount())),
                        wxOK | wxICON_EXCLAMATION | wxCENTRE, nullptr, L"Loading Changeset Dialog",
                        L"MsgChangesetDlgLoadChangeItemFilters");
                }
                // With a limit of 1000 and 2500 real items, 1500 would have no row to tick, so
                // checks are turned off. This stands outside the warning test and so applies on
                // later calls too. The list pane reads the changed value back and leaves out the
                // check boxes.
                enableChecks = false;
            }
        return node;
    }
    // A pending changeset has no integrated node, so viewing one here gives an empty node and an
    // empty list.
    if (m_tChange.m_bPending)
        return CNodePtr();
    CNodePtr node = m_pFactory->GetIntegChangesetNode(m_tChange);
    if (node.IsOk() && node->GetChildren().GetSize() == 0)
        node->Refresh(0, true, false);
    return node;
}

CChangesetMyTasksNodePtr CChangesetDlgWorkspaceData::GetMyTasksNode()
{
    CReposNodeFactory* repos = GetReposFactory();
    // The null tests come before the access word is read, and their order matters. A changeset
    // with a server reference number is left to GetLinkedTasksNode.
    if (m_tChange.m_nServerRefNo != 0 || !m_pFactory || !repos || !repos->GetRepos() ||
        (repos->GetRepos()->GetReposAccess() & VRO::ACCESS_PROJECTS) == 0)
        return CChangesetMyTasksNodePtr();
    // Looked up by the local m_nChangeID, whereas the linked tasks go by m_nServerRefNo.
    return m_pFactory->GetChangesetMyTasksNode(m_tChange.m_nChangeID);
}

CNodePtr CChangesetDlgWorkspaceData::GetMyTasksRow()
{
    // Asking for the node first applies the same conditions to the row. A valid node also proves
    // that m_pFactory is set, so the next line can use it untested.
    if (!GetMyTasksNode().IsOk())
        return CNodePtr();
    return m_pFactory->GetChangesetMyTasksRow(m_tChange.m_nChangeID);
}

CChangesetLinkedTasksNodePtr CChangesetDlgWorkspaceData::GetLinkedTasksNode()
{
    CReposNodeFactory* repos = GetReposFactory();
    VRM::IConnectionProxyBase* connection = repos ? repos->GetConnection() : nullptr;
    // The version is asked of a connected server only: building the window never connects.
    if (!connection || m_tChange.m_nServerRefNo == 0 ||
        !connection->IsServerVersionAtLeast(2009, 2, false))
        return CChangesetLinkedTasksNodePtr();
    // repos needs no test of its own: the connection was obtained through it, so a non-null
    // connection means repos is set.
    return repos->GetChangesetLinkedTasksNode(m_tChange.m_nServerRefNo);
}

CReposNodeFactory* CChangesetDlgWorkspaceData::GetReposFactory() const
{
    return m_pFactory ? m_pFactory->GetReposFactory() : nullptr;
}

VRM::IConnectionProxyBase* CChangesetDlgWorkspaceData::GetConnectionProxy() const
{
    if (!m_pFactory)
        return nullptr;
    if (VRM::IConnectionProxyBase* connection = m_pFactory->GetConnection())
        return connection;
    // A factory not (or no longer) below a server node: the workspace's own connection is
    // the one its work talks through, and what went wrong is told there.
    VRW::CWorkspacePtr workspace(m_pFactory->GetWorkspace());
    return workspace.IsOk() ? workspace->GetConnection() : nullptr;
}

// ---- workspace look-ups ----

bool CChangesetDlgWorkspaceData::GetFileOptions(unsigned short& options) const
{
    if (!m_pFactory)
        return false;
    VRW::CWorkspacePtr workspace(m_pFactory->GetWorkspace());
    if (!workspace.IsOk())
        return false;
    // The lowest bit is set whatever the workspace's options hold: 4 becomes 5, and 5 stays 5.
    // When the function returns false, options is not written.
    options = static_cast<unsigned short>(workspace->GetDB()->GetLineEndingOptions() | 0x1);
    return true;
}

VDB::TMIMERecord CChangesetDlgWorkspaceData::GetMIMERecordFromType(const VCM::CString& type,
                                                                   VRW::CWorkspacePtr& workspace)
{
    // The caller gets a copy of the table's entry. An unknown type or a missing workspace gives a
    // default-built record instead, so the result alone does not tell that the type was unknown.
    VDB::TMIMERecord record;
    if (workspace.IsOk())
        if (VDB::TMIMERecord* found = workspace->GetDB()->GetMIMERecordFromType(type))
            record = *found;
    return record;
}

VFH::CReadStream* CChangesetDlgWorkspaceData::GetMergeFileStream(const VRO::TChangeItem& item,
                                                                 bool base)
{
    if (!m_pFactory)
        return nullptr;
    VRW::CWorkspacePtr workspace(m_pFactory->GetWorkspace());
    if (!workspace.IsOk())
        return nullptr;
    // The flag is passed inverted: base true arrives as false. Callers must expect null, which is
    // what a missing factory or workspace gives.
    return workspace->GetDB()->GetReadMergeStream(item.m_nChangeID, item.m_nItemNo,
                                                  item.m_strMIMEType, !base, nullptr);
}

bool CChangesetDlgWorkspaceData::GetMappingHeadRevInfo(const VRO::TChangeItem& item,
                                                       unsigned int& headRevision,
                                                       VCM::CString& mimeType)
{
    if (!m_pFactory)
        return false;
    VRW::CWorkspacePtr workspace(m_pFactory->GetWorkspace());
    if (!workspace.IsOk())
        return false;
    VRW::CWSDatabase* db = workspace->GetDB();
    VRM::IConnectionProxyBase* connection = workspace->GetConnection();
    const VCM::CString path = item.m_oPath.GeneratePath();
    // Only the ID is filled in, as the search key; a hit completes the record, which
    // FindStreamInfo needs below.
    VDB::TFileRecord file;
    file.ID = item.m_nFileID;
    {
        VDB::CIterator<VDB::TFileRecord> files(&db->GetFileTable(), 0, nullptr);
        const bool found = files.GetEqual(&file, false);
        files.Close();
        if (!found)
        {
            // The reason is told through the connection. Without one the caller just gets false.
            if (connection)
                connection->DisplayErrorMsg(L"The file record '%s' does not exist.", path.wc_str());
            return false;
        }
    }
    unsigned int streamID = 0;
    // A negative result means no stream information for the file. Otherwise streamID and
    // headRevision are filled in, and both become part of the key below. The workspace stream must
    // have been read by DoInitialise.
    if (file.FindStreamInfo(m_oWorkspaceStream, streamID, headRevision) < 0)
    {
        if (connection)
            connection->DisplayErrorMsg(L"Failed to get parent stream information for '%s'.",
                                        path.wc_str());
        return false;
    }
    // A revision record is found by file, stream and revision together. The stream is the one
    // FindStreamInfo gave, which need not be the workspace's own.
    VDB::TFileRevRecord rev;
    rev.ID = item.m_nFileID;
    rev.StreamID = streamID;
    rev.Revision = headRevision;
    VDB::CIterator<VDB::TFileRevRecord> revisions(&db->GetFileRevTable(), 0, nullptr);
    // mimeType is written only on a hit; on a miss it keeps the value the caller passed in.
    if (revisions.GetEqual(&rev, false))
        mimeType = rev.MIMEType;
    else if (connection)
        connection->DisplayErrorMsg(L"The head revision record for '%s' does not exist.",
                                    path.wc_str());
    revisions.Close();
    return true;
}

} // namespace TARNIX::VWX
