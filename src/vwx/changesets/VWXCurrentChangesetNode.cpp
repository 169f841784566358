/*
 * Runs a local changeset's node: it lists the change items as children, labels and counts them,
 * and carries out submit, shelve, revert and delete. Slow work is handed to
 * CChangesetTaskPart::Start as two lambdas, the work and its completion; the completion finds the
 * node again by ID, as it may be gone by then. Submit is a chain: OnPreSubmit, an optional
 * consistency check, an optional revert of unchanged files, then OpenSubmitDialog. The record
 * m_tChange is shared by these steps, and its item count is read anew before the items are listed
 * and before the submit dialog opens.
 */
#include "vwx/services/VWXCommandIds.h"
#include "vwxchangesets/VWXChangesetNodeBases.h"

#include "vcm/VCMException.h"
#include "vcm/VCMUtils.h"
#include "vdb/VDBTaskTable.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMProgressHelper.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWChangeEnum.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWConsistencyCheck.h"
#include "vrw/VRWMyTasksEnum.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXSubmitCheck.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXWorkspaceOpeners.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwx/views/VWXListView.h"
#include "vwxchangesets/VWXChangesetDlgData.h"
#include "vwxchangesets/VWXChangesetDlgHosts.h"
#include "vwxchangesets/VWXCurrentChangesetItemNodes.h"
#include "vwxchangesets/VWXMyChangesetsNode.h"
#include "vwxchangesets/VWXTaskPart.h"

#include <wx/msgdlg.h>

#include <memory>

namespace TARNIX::VWX
{

namespace
{

// Gives null both when the node is gone and when the ID belongs to another kind of node, so the
// completions need a single test.
CCurrentChangesetNode* FindChangeset(unsigned int id)
{
    return dynamic_cast<CCurrentChangesetNode*>(CNode::FindNode(id));
}

// Reverts the files through a change proxy of its own and commits; the number reverted.
unsigned int RevertFiles(VRW::CWorkspace& workspace, const VCM::CArray<VCM::CFilePath>& files)
{
    // Without a proxy the result is 0, the same as when no file could be reverted.
    VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = workspace.GetChangeProxy(nullptr, true);
    if (!proxy.IsOk())
        return 0;
    VRM::CProgressBarAuto bar(workspace.GetConnection());
    bar.Begin(L"Reverting Files", files.GetSize(), false, false);
    unsigned int reverted = 0;
    for (int i = 0; i < files.GetSize(); ++i)
    {
        // RevertFile answers 0 for success. A file that fails is left out of the count and does
        // not stop the rest: results 0, 5, 0 give 2.
        const unsigned int r = proxy->RevertFile(files[i], 0, false);
        if (r == 0)
            ++reverted;
        bar.UpdateCheck(i + 1, nullptr);
    }
    bar.End();
    // One commit closes the whole batch after the loop, not one per file.
    proxy->Commit(false);
    return reverted;
}

} // namespace

// UpdateIcon comes last because it reads the record and the factory, both set in the initialiser
// list.
CCurrentChangesetNode::CCurrentChangesetNode(CMappingNodeFactory* factory,
                                             const VRO::TChange& change)
    : CNode(NODE_CURRENT_CHANGESET, factory, static_cast<EImageId>(28), static_cast<EImageId>(28),
            VCM::CString(), 2),
      m_tChange(change)
{
    SetSortCol(0, false);
    SetSupportsMultiSelectMenu(true);
    SetRefreshOnSelection(false);
    UpdateIcon();
}

// A plain node has no changeset behind it: m_bPlain makes GetTreeTxt use the title given here and
// DoRefreshEx list nothing. The icon stays the one passed in, as UpdateIcon is not called.
CCurrentChangesetNode::CCurrentChangesetNode(CNodeFactory* factory, EImageId image,
                                             const VCM::CString& title, unsigned int properties)
    : CNode(NODE_CURRENT_CHANGESET, factory, image, image, title, properties), m_bPlain(true)
{
}

// The cast is checked at run time because the plain constructor takes any node factory. Null is
// therefore a normal answer, and the callers test for it.
CMappingNodeFactory* CCurrentChangesetNode::GetMappingFactory() const
{
    return dynamic_cast<CMappingNodeFactory*>(GetFactory());
}

bool CCurrentChangesetNode::GetChangeRecord(VRO::TChange& change)
{
    change = m_tChange;
    return !m_tChange.m_strChangeID.IsEmpty();
}

void CCurrentChangesetNode::UpdateChange(const VRO::TChange& change)
{
    // The record is taken over only when one of these fields differs. A further field that the
    // node is to show must be added to this test, or its changes will not arrive.
    if (!(m_tChange.m_strChangeID == change.m_strChangeID) ||
        m_tChange.m_nChangeID != change.m_nChangeID ||
        !(m_tChange.m_strDescription == change.m_strDescription) ||
        m_tChange.m_nItemCount != change.m_nItemCount ||
        m_tChange.m_bIsDefault != change.m_bIsDefault)
    {
        m_tChange = change;
        SetDirty(false);
    }
    // Runs even for an unchanged record, because whether the changeset is a task is looked up
    // elsewhere and can change on its own.
    UpdateIcon();
}

void CCurrentChangesetNode::UpdateIcon()
{
    const bool task = LoadIsTask();
    const bool byDefault = m_tChange.m_bIsDefault;
    // A task takes image 123 as the default changeset and 121 otherwise; an ordinary changeset
    // takes 144 and 28.
    SetListImage(static_cast<EImageId>(task ? (byDefault ? 123 : 121) : (byDefault ? 144 : 28)));
}

bool CCurrentChangesetNode::LoadIsTask()
{
    // Reset first, so that the early return below leaves no old answer behind. PopulateTreeMenu
    // reads the stored flag later without a new lookup.
    m_bIsTask = false;
    CMappingNodeFactory* factory = GetMappingFactory();
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    VCM::TObjectRef<VRW::CWorkspace> workspace =
        factory ? factory->GetWorkspace() : VCM::TObjectRef<VRW::CWorkspace>();
    if (!connection || !repos || !workspace.IsOk())
        return false;
    try
    {
        // The lookup is narrowed by connection and repository, then by stream, workspace and
        // changeset number; one matching record is enough.
        VRW::CMyTasksEnum tasks(connection->GetConnectionID(), repos->GetID());
        tasks.SetDetails(workspace.GetObject()->GetStreamID(), workspace.GetObject()->GetID(),
                         m_tChange.m_nChangeID);
        VDB::TTaskRecord task;
        m_bIsTask = tasks.GetFirst(task);
    }
    catch (const EBaseException&)
    {
        // A lookup that throws counts as no task. The constructor comes through here by way of
        // UpdateIcon, so the error must not leave this method.
        m_bIsTask = false;
    }
    return m_bIsTask;
}

VCM::CString CCurrentChangesetNode::GetTreeTxt()
{
    if (m_bPlain)
        return CNode::GetTreeTxt();
    VCM::CString text = VCM::GetBriefDescription(m_tChange.m_strDescription, false);
    // The default changeset is called [Default] only while it has no description; with one, the
    // description is shown and the icon alone marks it.
    if (text.IsEmpty())
        text = m_tChange.m_bIsDefault ? L"[Default]" : L"[No Description]";
    // The count is added only when there are items: the text Fix login with 3 items reads "Fix
    // login (3)", with none just "Fix login".
    if (m_tChange.m_nItemCount == 0)
        return text;
    return VCM::CString().Format(L"%s (%d)", text.wc_str(),
                                 static_cast<int>(m_tChange.m_nItemCount));
}

// Joins the counts that are not zero, in table order. Two folder adds and one file edit give "2
// Folder Adds, 1 File Edit". The numbers are those of the last DoRefreshEx, so under a display
// limit they cover only the listed items.
VCM::CString CCurrentChangesetNode::GetStatusText()
{
    struct TPart
    {
        unsigned int count;
        const wchar_t* first;
        const wchar_t* later;
    };
    // Each kind has two formats: the first opens the text, the second takes the text so far as its
    // %s and puts a comma after it.
    const TPart parts[] = {
        {m_nFolderAdds, L"%d Folder Adds", L"%s, %d Folder Adds"},
        {m_nFolderDeletes, L"%d Folder Delete", L"%s, %d Folder Delete"},
        {m_nFileAdds, L"%d File Add", L"%s, %d File Add"},
        {m_nFileEdits, L"%d File Edit", L"%s, %d File Edit"},
        {m_nFileDeletes, L"%d File Delete", L"%s, %d File Delete"},
    };
    VCM::CString text;
    for (const TPart& part : parts)
    {
        if (part.count == 0)
            continue;
        text = text.IsEmpty()
                   ? VCM::CString().Format(part.first, static_cast<int>(part.count))
                   : VCM::CString().Format(part.later, text.wc_str(), static_cast<int>(part.count));
    }
    return text;
}

VCM::CString CCurrentChangesetNode::GetListColTxt(int col)
{
    return col == 0 ? GetTreeTxt() : VCM::CString();
}

// The four columns are those the item nodes fill in GetListColTxt, so this number, the headers
// below and the item columns have to change together.
int CCurrentChangesetNode::GetListColCount() const
{
    CMappingNodeFactory* factory = GetMappingFactory();
    return factory && factory->GetMappingNode().IsOk() ? 4 : CNode::GetListColCount();
}

VCM::CString CCurrentChangesetNode::GetListColHeader(int col) const
{
    static const wchar_t* const s_aHeaders[] = {L"Path", L"Revision", L"Rename Path", L"File Type"};
    // The range test keeps the index inside the header array; other columns get an empty header.
    return col >= 0 && col < 4 ? VCM::CString(s_aHeaders[col]) : VCM::CString();
}

IWndDetail* CCurrentChangesetNode::GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                                                 unsigned int)
{
    if (!psp.GetPerspective())
        return nullptr;
    return psp->GetListView(current);
}

// Returns false for a plain node, a workspace that cannot be attached and a changeset that is not
// found. A missing workspace or item enumerator gives true with no children.
bool CCurrentChangesetNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    if (m_bPlain)
        return false;
    // Cleared before the early returns, so the status text does not keep counts from an earlier
    // listing.
    m_nFileAdds = m_nFileEdits = m_nFileDeletes = m_nFolderAdds = m_nFolderDeletes = 0;
    VRO::COptionsConfig options;
    CMappingNodeFactory* factory = GetMappingFactory();
    VCM::TObjectRef<VRW::CWorkspace> workspace =
        factory ? factory->GetWorkspace() : VCM::TObjectRef<VRW::CWorkspace>();
    if (!workspace.IsOk())
        return true;
    // Here 0 stands for no limit, either because the node has limiting off or because the options
    // ask for all changes.
    const unsigned int candidate =
        m_bLimitEnabled && !options.IsFetchAllChanges() ? options.FetchChangeCount() : 0u;
    VRW::CWorkspacePtr attached(workspace);
    if (!attached.IsOk())
        return false;
    VRM::IConnectionProxyBase* connection = workspace.GetObject()->GetConnection();
    VCM::TObjectInvokeRef<VRW::CChangeEnum> change =
        workspace.GetObject()->GetLocalChange(m_tChange.m_nChangeID);
    // The enumerator comes positioned on the changeset, or empty without one.
    if (!change.IsOk() || change->GetRecord().ID == 0)
        return false;
    // The limit and the progress go by the changeset's item count as it stands now: the
    // record the node was given may be older than the items it lists.
    if (const VRO::TChange* now = change->GetChange())
        m_tChange.m_nItemCount = now->m_nItemCount;
    // Progress is shown only when more than 10000 items will really be walked. With 20000 items, a
    // limit of 5000 shows none, while no limit or a limit of 15000 does.
    const bool progress = (candidate == 0 || candidate > 10000) && m_tChange.m_nItemCount > 10000;
    VRM::CMultiProgressBarAuto multi(connection);
    if (progress)
        multi.Begin(L"Preparing to display change items", 2);
    VCM::TObjectInvokeRef<VRW::CChangeItemEnum> items = change->GetItems(nullptr);
    if (!items.IsOk())
        return true;
    // The limit is kept only when it cuts something off. A limit of 1000 stays 1000 for 2500 items
    // and becomes 0 for 800, and then there is no warning and no early stop.
    m_nDisplayLimit = candidate != 0 && candidate < m_tChange.m_nItemCount ? candidate : 0;
    if (m_nDisplayLimit != 0 && connection)
        connection->DisplayWarningMsg(L"Changeset item display limited to %d items rather than %d",
                                      static_cast<int>(m_nDisplayLimit),
                                      static_cast<int>(m_tChange.m_nItemCount));
    VRM::CProgressBarAuto bar(connection);
    if (progress)
        bar.Begin(L"Populating List",
                  static_cast<int>(candidate != 0 ? candidate : m_tChange.m_nItemCount), false,
                  false);
    unsigned int walked = 0;
    for (bool more = items->GetFirst(); more; more = items->GetNext())
    {
        // A null entry is passed over and does not count towards the limit.
        VRO::TChangeItem* item = items->GetItem(false);
        if (!item)
            continue;
        CNodePtr node;
        // Added and edited files share one node class; the item's type tells them apart later. An
        // unknown type gets no node.
        switch (item->m_nType)
        {
        case 0:
        case 1:
            node = CNodePtr(factory->GetCurrentChangesetFileItemNode(*item));
            break;
        case 2:
            node = CNodePtr(factory->GetCurrentChangesetFolderItemNode(*item));
            break;
        case 3:
            node = CNodePtr(factory->GetCurrentChangesetDelFileItemNode(*item));
            break;
        case 4:
            node = CNodePtr(factory->GetCurrentChangesetDelFolderItemNode(*item));
            break;
        default:
            break;
        }
        if (node.IsOk())
        {
            children.Add(node);
            // The array is indexed by the item type, so its order must follow the type numbers:
            // type 3, a deleted file, raises m_nFileDeletes. The index stays within 0 to 4 because
            // other types produced no node above.
            unsigned int* counters[] = {&m_nFileAdds, &m_nFileEdits, &m_nFolderAdds,
                                        &m_nFileDeletes, &m_nFolderDeletes};
            ++*counters[item->m_nType];
        }
        // Items of an unknown type count as well, so the bar and the limit go by items read, not
        // by nodes made.
        ++walked;
        if (progress)
            bar.UpdateCheck(static_cast<int>(walked), nullptr);
        // Tested after counting, so a limit of 1000 stops right after the thousandth item.
        if (m_nDisplayLimit != 0 && walked >= m_nDisplayLimit)
            break;
    }
    return true;
}

// Submit and the two shelve commands talk to the server and need a connection that works online;
// the others stay available offline. The default changeset cannot be made the default again.
bool CCurrentChangesetNode::OnTreeUpdateUI(unsigned int id)
{
    switch (id)
    {
    case CMDID_CHECK_CONSISTENCY:
    case CMDID_REVERT_UNCHANGED:
    case CMDID_ADD_CHANGE_ITEMS:
    case CMDID_PROPERTIES:
    case CMDID_DELETE:
        return true;
    case CMDID_SUBMIT:
    case CMDID_SHELVE:
    case CMDID_SHELVE_REVERT:
    {
        CMappingNodeFactory* factory = GetMappingFactory();
        VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
        return connection && connection->WorkOnline();
    }
    case CMDID_SET_DEFAULT:
        return !m_tChange.m_bIsDefault;
    default:
        return false;
    }
}

// Commands on selected rows are answered by the factory, as for the workspace's own files; without
// a mapping factory they are refused.
bool CCurrentChangesetNode::OnListMultiUpdateUI(unsigned int id, const VCM::CArray<CNodePtr>& nodes)
{
    CMappingNodeFactory* factory = GetMappingFactory();
    return factory && factory->OnMappingItemMultiUpdateUI(id, nodes);
}

bool CCurrentChangesetNode::OnListMultiCmd(unsigned int id, const VCM::CArray<CNodePtr>& nodes,
                                           CPerspectivePtr psp)
{
    // The items of a local changeset stand for the workspace's files.
    CMappingNodeFactory* factory = GetMappingFactory();
    return factory && factory->OnMappingItemMultiCmd(id, nodes, psp);
}

// The IDs used here are matched in OnTreeUpdateUI and OnTreeCmd. A new entry needs a case in both,
// since each answers false for an ID it does not know.
void CCurrentChangesetNode::PopulateTreeMenu(CCommonMenu& menu)
{
    auto tool = [](int image) { return static_cast<ETBImageId>(image); };
    menu.AppendBitmap(CMDID_SUBMIT, L"&Submit", L"Submit the selected change", tool(27));
    menu.AppendBitmap(CMDID_SHELVE, L"Shel&ve", L"Shelve current changes on the server", tool(60));
    menu.AppendSeparator();
    // Shows the image the node will have once it is the default, the same pair of numbers that
    // UpdateIcon uses. The task flag is the one stored by the last LoadIsTask.
    menu.AppendTreeBitmap(CMDID_SET_DEFAULT, L"Set As &Default",
                          L"Make this the default local changeset. When a file is checked out it "
                          L"will be put in this local changeset.",
                          static_cast<EImageId>(m_bIsTask ? 123 : 144));
    menu.AppendBitmap(CMDID_ADD_CHANGE_ITEMS, L"&Add Change Items",
                      L"Add file or folder changes from another changeset into this changeset",
                      tool(53));
    menu.AppendSeparator();
    auto* advanced = new wxMenu;
    menu.AppendBitmap(advanced, CMDID_SHELVE_REVERT, L"Shelve & Revert Changes",
                      L"Shelve current changes on the server and revert them inside the workspace.",
                      tool(60));
    menu.AppendBitmap(advanced, CMDID_CHECK_CONSISTENCY, L"&Check Consistency",
                      L"Check for various inconsistencies with files", tool(48));
    menu.AppendBitmap(advanced, CMDID_REVERT_UNCHANGED, L"&Revert Unchanged Files",
                      L"Revert any files that have not been changed", tool(18));
    advanced->AppendSeparator();
    menu.Append(CMENU_ADVANCED, L"Advanced", advanced, VCM::CString());
}

// True means the command is known here, even if nothing came of it, for example because no
// workspace was found.
bool CCurrentChangesetNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    CMappingNodeFactory* factory = GetMappingFactory();
    switch (id)
    {
    case CMDID_SUBMIT:
        SubmitChanges(psp);
        return true;
    case CMDID_SET_DEFAULT:
    {
        VCM::TObjectRef<VRW::CWorkspace> workspace =
            factory ? factory->GetWorkspace() : VCM::TObjectRef<VRW::CWorkspace>();
        VRW::CWorkspacePtr attached(workspace);
        if (attached.IsOk())
        {
            // The default is stored in the workspace database by change ID. The refresh goes to
            // the parents, as the changeset that was the default until now must change its icon
            // too.
            attached->GetDB()->SetClientDefaultChangeID(m_tChange.m_strChangeID, nullptr);
            RefreshParents(0, true, true);
        }
        return true;
    }
    case CMDID_CHECK_CONSISTENCY:
        // The wizard is a registered service and may be unset, so it is tested before the call.
        // The tree is refreshed only when the wizard returns true.
        if (factory && factory->GetWorkspace().IsOk() &&
            Services().Get<CWorkspaceOpeners>().m_fConsistencyWizard &&
            Services().Get<CWorkspaceOpeners>().m_fConsistencyWizard(
                wxGetApp().GetVisibleFrame(), factory->GetWorkspace().GetObject()->GetMappedPaths(),
                factory, m_tChange.m_strChangeID, 0))
            factory->Refresh(true);
        return true;
    case CMDID_REVERT_UNCHANGED:
        RevertUnchanged();
        return true;
    case CMDID_SHELVE:
        ShelveChanges(psp, false);
        return true;
    case CMDID_SHELVE_REVERT:
        ShelveChanges(psp, true);
        return true;
    case CMDID_ADD_CHANGE_ITEMS:
        // Adding items can take them out of another changeset, so on OK the refresh starts from
        // the node of all changesets and not from this one alone.
        if (factory && Services().Get<CChangesetDlgOpeners>().m_fAddItems &&
            Services().Get<CChangesetDlgOpeners>().m_fAddItems(
                wxGetApp().GetVisibleFrame(), factory, m_tChange.m_strChangeID) == wxID_OK)
            factory->RefreshParentNodes(CNodePtr(factory->GetMyChangesetsNode()));
        return true;
    case CMDID_PROPERTIES:
        if (factory && psp.GetPerspective())
        {
            CNodePtr node =
                factory->GetWSChangesetDlgNode(m_tChange, CSDLG_AMEND, VCM::CArray<unsigned int>());
            if (node.IsOk())
                psp->OpenWindow(node, 0, 0);
        }
        return true;
    case CMDID_DELETE:
        DeleteChangeset();
        return true;
    default:
        return false;
    }
}

// ---- submit ----

void CCurrentChangesetNode::SubmitChanges(CPerspectivePtr psp)
{
    // The tree command names no particular items and asks for the checks.
    SubmitChanges(psp, VCM::CArray<unsigned int>(), true);
}

// The IDs are only carried along the chain to the dialog. With checks off, the consistency check
// and the revert question are both left out.
void CCurrentChangesetNode::SubmitChanges(CPerspectivePtr psp, const VCM::CArray<unsigned int>& ids,
                                          bool checks)
{
    // A view that could not save its work stops the submit.
    if (psp.GetPerspective() && !psp->OnPreSubmit())
        return;
    if (!checks)
    {
        OpenSubmitDialog(psp, ids);
        return;
    }
    VRO::COptionsConfig options;
    const bool revert = options.GetRevertUnchanged();
    CMappingNodeFactory* factory = GetMappingFactory();
    VCM::TObjectRef<VRW::CWorkspace> workspace =
        factory ? factory->GetWorkspace() : VCM::TObjectRef<VRW::CWorkspace>();
    if (!options.GetAutoCheckConsistency() || !workspace.IsOk())
    {
        AskRevertUnchanged(psp, ids, revert);
        return;
    }
    // The automatic check scans the disk: a task; the submit goes on in its completion.
    auto check = std::make_shared<TSubmitCheck>();
    // The work and the completion share one result object through the shared pointer. Neither
    // captures this, since the node can vanish while the task runs.
    auto work = [workspace, check] { RunSubmitCheck(workspace, *check); };
    const unsigned int nodeID = GetID();
    auto done = [nodeID, check, psp, ids, revert]
    {
        CCurrentChangesetNode* node = FindChangeset(nodeID);
        // When the node is gone or ReportSubmitCheck answers false, the submit ends here without a
        // dialog.
        if (!node || !ReportSubmitCheck(*check))
            return;
        // Copied because the captured value is const inside the lambda.
        bool stillRevert = revert;
        // When the check recorded something, the listing is out of date, so the node and the
        // workspace tree are refreshed, and this submit skips the search for unchanged files.
        if (check->Recorded())
        {
            node->Refresh(0, true, false);
            if (CMappingNodeFactory* owner = node->GetMappingFactory())
                owner->Refresh(true);
            stillRevert = false;
        }
        node->AskRevertUnchanged(psp, ids, stillRevert);
    };
    CChangesetTaskPart::Start(work, done);
}

// Every way through leads to OpenSubmitDialog as long as the node still exists: a refused, failed
// or empty search only means that nothing is reverted first.
void CCurrentChangesetNode::AskRevertUnchanged(CPerspectivePtr psp,
                                               const VCM::CArray<unsigned int>& ids, bool revert)
{
    // The question comes only when the option is on and there are more than 500 items: 500 pass
    // silently, 501 ask. Answering no skips the search for this submit and leaves the option as it
    // is.
    if (revert && m_tChange.m_nItemCount > 500 &&
        wxGetApp().DisplayMessage(
            L"You currently have the 'Revert Unchanged Files' option checked. With lots of files "
            L"this will significantly slow down launching the Changeset Dialog. You can "
            L"permanently remove this feature in the 'Options | Submit' page. Do you want to "
            L"continue to look for unchanged files?",
            wxYES_NO | wxICON_EXCLAMATION, nullptr, VCM::CString(),
            L"ChangsetDlgRevertUnchangedManyFilesWarning") == wxID_NO)
        revert = false;
    CMappingNodeFactory* factory = GetMappingFactory();
    VCM::TObjectRef<VRW::CWorkspace> workspace =
        factory ? factory->GetWorkspace() : VCM::TObjectRef<VRW::CWorkspace>();
    if (!revert || !workspace.IsOk())
    {
        OpenSubmitDialog(psp, ids);
        return;
    }
    // The search for unchanged files reads every item's file: a task.
    auto files = std::make_shared<VCM::CArray<VCM::CFilePath>>();
    // Starts as false, so each early return in the work reads as nothing found.
    auto found = std::make_shared<bool>(false);
    const unsigned int change = m_tChange.m_nChangeID;
    // The changeset number is captured by value, so the work needs nothing from the node.
    auto work = [workspace, files, found, change]
    {
        try
        {
            VRW::CWorkspacePtr attached(workspace);
            if (!attached.IsOk())
                return;
            VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy =
                workspace.GetObject()->GetChangeProxy(nullptr, true);
            if (!proxy.IsOk())
                return;
            VRM::CProgressBarAuto bar(workspace.GetObject()->GetConnection());
            *found = proxy->GetUnchangedFiles(change, *files, &bar) == 0;
            bar.End();
        }
        catch (const EBaseException&)
        {
            *found = false;
        }
    };
    const unsigned int nodeID = GetID();
    auto done = [nodeID, files, found, psp, ids, workspace]
    {
        CCurrentChangesetNode* node = FindChangeset(nodeID);
        if (!node)
            return;
        // A failed search is treated like one without results, and the submit goes on.
        if (!*found || files->GetSize() == 0)
        {
            node->OpenSubmitDialog(psp, ids);
            return;
        }
        // A single file is named in the question, several are only counted: three files read "the
        // 3 unchanged files".
        const VCM::CString text =
            files->GetSize() == 1
                ? VCM::CString().Format(L"Are you sure you want to revert '%s' which is "
                                        L"unchanged?%s%sYou can permanently remove this feature "
                                        L"in the 'Options | Submit' page.",
                                        (*files)[0].GeneratePath().wc_str(), L"\n", L"\n")
                : VCM::CString().Format(L"Are you sure you want to revert the %d unchanged files "
                                        L"belonging to this changeset?%s%sYou can permanently "
                                        L"remove this feature in the 'Options | Submit' page.",
                                        files->GetSize(), L"\n", L"\n");
        // Any answer but yes declines the revert only; the submit itself continues.
        if (wxGetApp().DisplayMessage(text, wxYES_NO | wxICON_QUESTION, nullptr, VCM::CString(),
                                      L"ChangsetDlgDoRevertUnchangedFilesQuestion") != wxID_YES)
        {
            node->OpenSubmitDialog(psp, ids);
            return;
        }
        // The revert is a second task, started from the completion of the first. The shared
        // pointer keeps the file list alive until it has run.
        auto revertWork = [workspace, files]
        {
            try
            {
                VRW::CWorkspacePtr attached(workspace);
                if (attached.IsOk())
                    RevertFiles(*workspace.GetObject(), *files);
            }
            catch (const EBaseException& error)
            {
                // The error is logged and goes no further, so that the completion can still open
                // the dialog with the files left as they are.
                wxLogError(L"Failed to revert the unchanged files: %s",
                           error.GetErrorMessage().wc_str());
            }
        };
        auto revertDone = [nodeID, psp, ids]
        {
            CCurrentChangesetNode* again = FindChangeset(nodeID);
            if (!again)
                return;
            // Reverted files have left the changeset, so the children are listed again before the
            // dialog step counts them.
            again->Refresh(0, true, false);
            if (CMappingNodeFactory* owner = again->GetMappingFactory())
                owner->Refresh(true);
            again->OpenSubmitDialog(psp, ids);
        };
        CChangesetTaskPart::Start(revertWork, revertDone);
    };
    CChangesetTaskPart::Start(work, done);
}

void CCurrentChangesetNode::OpenSubmitDialog(CPerspectivePtr psp,
                                             const VCM::CArray<unsigned int>& ids)
{
    CMappingNodeFactory* factory = GetMappingFactory();
    if (!factory)
        return;
    // The record may have changed while the preparation ran.
    if (VCM::TObjectRef<VRW::CWorkspace> workspace = factory->GetWorkspace(); workspace.IsOk())
    {
        VCM::TObjectInvokeRef<VRW::CChangeEnum> change =
            workspace.GetObject()->GetLocalChange(m_tChange.m_nChangeID);
        // A record ID of 0 marks an empty enumerator; the count already held then stays.
        if (change.IsOk() && change->GetRecord().ID != 0 && change->GetChange())
            m_tChange.m_nItemCount = change->GetChange()->m_nItemCount;
    }
    // A different number of children means the list is stale or was never filled, so it is read
    // again before it is judged empty.
    if (GetChildCount() != static_cast<int>(m_tChange.m_nItemCount))
        Refresh(0, true, false);
    // Goes by the children after the refresh, so a changeset whose last files were just reverted
    // ends with a message and no dialog.
    if (GetChildCount() == 0)
    {
        if (CFrameBase* frame = wxGetApp().GetFrame())
            frame->DisplayInfoMsg(L"There are no changes to submit.");
        return;
    }
    CNodePtr node = factory->GetWSChangesetDlgNode(m_tChange, CSDLG_SUBMIT, ids);
    if (node.IsOk())
        psp->OpenWindow(node, 0, 0);
}

// Nothing is shelved here: this opens the changeset dialog in one of two modes, and revert selects
// the one that also reverts. As with submit, a view that could not save its work stops it.
void CCurrentChangesetNode::ShelveChanges(CPerspectivePtr psp, bool revert)
{
    if (psp.GetPerspective() && !psp->OnPreSubmit())
        return;
    CMappingNodeFactory* factory = GetMappingFactory();
    if (!factory)
        return;
    // The change proxy is requested only to see that one can be had; it is let go at once.
    VRW::CWorkspacePtr attached(factory->GetWorkspace());
    if (!attached.IsOk() || !attached->GetChangeProxy(nullptr, true).IsOk())
        return;
    CNodePtr node = factory->GetWSChangesetDlgNode(
        m_tChange, revert ? CSDLG_SHELVE_REVERT : CSDLG_SHELVE, VCM::CArray<unsigned int>());
    if (node.IsOk())
        psp->OpenWindow(node, 0, 0);
}

// ---- revert unchanged, delete ----

void CCurrentChangesetNode::RevertUnchanged()
{
    // Reverts without asking, unlike the step within submit, and does the search and the revert in
    // one task.
    CMappingNodeFactory* factory = GetMappingFactory();
    VCM::TObjectRef<VRW::CWorkspace> workspace =
        factory ? factory->GetWorkspace() : VCM::TObjectRef<VRW::CWorkspace>();
    if (!workspace.IsOk())
        return;
    const unsigned int change = m_tChange.m_nChangeID;
    auto work = [workspace, change]
    {
        try
        {
            VRM::CMultiProgressBarAuto multi(workspace.GetObject()->GetConnection());
            // The two parts are the search, with its own bar below, and the revert, whose bar
            // RevertFiles begins.
            multi.Begin(L"Checking for unchanged files", 2);
            VRW::CWorkspacePtr attached(workspace);
            if (!attached.IsOk())
                return;
            VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy =
                workspace.GetObject()->GetChangeProxy(nullptr, true);
            if (!proxy.IsOk())
                return;
            VCM::CArray<VCM::CFilePath> files;
            VRM::CProgressBarAuto bar(workspace.GetObject()->GetConnection());
            // A result other than 0 is a failed search; like an empty list, it ends the work with
            // nothing reverted.
            if (proxy->GetUnchangedFiles(change, files, &bar) != 0 || files.GetSize() == 0)
                return;
            bar.End();
            // Lets go of the searching proxy, as the bar was ended above, before RevertFiles takes
            // a proxy and a bar of its own.
            proxy = VCM::TObjectInvokeRef<VRW::CChangeProxy>();
            RevertFiles(*workspace.GetObject(), files);
        }
        catch (const EBaseException& error)
        {
            wxLogError(L"Failed to revert the unchanged files: %s",
                       error.GetErrorMessage().wc_str());
        }
    };
    const unsigned int nodeID = GetID();
    auto done = [nodeID]
    {
        CCurrentChangesetNode* node = FindChangeset(nodeID);
        // A vanished node gives a null owner and no refresh. Otherwise the tree is refreshed
        // whether or not anything was reverted.
        if (CMappingNodeFactory* owner = node ? node->GetMappingFactory() : nullptr)
            owner->Refresh(true);
    };
    CChangesetTaskPart::Start(work, done);
}

// Works in three steps: offer to revert the files, delete the changeset in a task, then refresh
// the lists if the deletion was committed.
void CCurrentChangesetNode::DeleteChangeset()
{
    CMappingNodeFactory* factory = GetMappingFactory();
    VCM::TObjectRef<VRW::CWorkspace> workspace =
        factory ? factory->GetWorkspace() : VCM::TObjectRef<VRW::CWorkspace>();
    if (!workspace.IsOk())
        return;
    // The revert below refreshes the workspace's nodes: what the delete needs is taken first.
    const VCM::CString changeID = m_tChange.m_strChangeID;
    const unsigned int nodeID = GetID();
    // A node without children skips the question and goes straight to the deletion.
    if (GetChildCount() > 0)
    {
        const int answer = wxGetApp().DisplayMessage(
            L"Do you want to revert all files belonging to this current changeset?",
            wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, wxGetApp().GetVisibleFrame(),
            VCM::CString().Format(L"Delete '%s'", m_tChange.m_strChangeID.wc_str()),
            L"MsgRevertChangesWhenDeletingChangeset");
        // No is the preselected answer and does not cancel: the changeset is still deleted, only
        // without reverting its files first.
        if (answer == wxID_YES)
        {
            // The workspace's own revert, with its questions: folders, adds and renames go
            // back as they do from the tree.
            VCM::CArray<CNodePtr> children;
            CNodePtr child;
            unsigned int pos = 0;
            // The children are copied into an array first, because the revert can remove item
            // nodes and would upset a walk still under way.
            for (bool more = GetFirstChildItem(child, pos); more;
                 more = GetNextChildItem(child, pos))
                children.Add(child);
            // From here on only the local copies are used, not the node's members.
            factory->FileRevert(children, true, true);
        }
    }
    auto deleted = std::make_shared<bool>(false);
    auto work = [workspace, changeID, deleted]
    {
        try
        {
            VRW::CWorkspacePtr attached(workspace);
            if (!attached.IsOk())
                return;
            VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy =
                workspace.GetObject()->GetChangeProxy(nullptr, true);
            // Both the deletion and the commit must answer 0. If the deletion gives 0 and the
            // commit 3, the flag stays false and the lists are left alone.
            if (proxy.IsOk() && proxy->DeleteLocalChangeset(changeID) == 0)
                *deleted = proxy->Commit(false) == 0;
        }
        catch (const EBaseException& error)
        {
            wxLogError(L"Failed to delete the changeset: %s", error.GetErrorMessage().wc_str());
        }
    };
    auto done = [nodeID, deleted]
    {
        CCurrentChangesetNode* node = FindChangeset(nodeID);
        CMappingNodeFactory* owner = node ? node->GetMappingFactory() : nullptr;
        // A failed deletion was reported by the work if it threw; here it only means there is
        // nothing to refresh.
        if (!owner || !*deleted)
            return;
        // The owner was fetched beforehand because this refresh can remove the node of the deleted
        // changeset; the node is not used after it.
        CNodePtr mine = owner->GetMyChangesetsNode();
        if (mine.IsOk())
            mine->Refresh(0, true, true);
        // The deleted changeset may have been a task, so the repository's task list is brought up
        // to date as well.
        if (CReposNodeFactory* repos = owner->GetReposFactory())
            repos->RefreshTasks();
    };
    CChangesetTaskPart::Start(work, done);
}

} // namespace TARNIX::VWX
