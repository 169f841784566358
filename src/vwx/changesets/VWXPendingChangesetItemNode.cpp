// One item of a pending changeset, and the functor that goes on after a resolve dialog saved.

#include "vwx/services/VWXCommandIds.h"
#include "vwxchangesets/VWXPendingChangesetNodes.h"

#include "vcm/VCMException.h"
#include "vfh/VFHReadStream.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vroops/VROIntegState.h"
#include "vroops/VROSyncState.h"
#include "vrw/VRWChangeEnum.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXWindowTaskWorker.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/perspectives/VWXFloatingFrame.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxchangesets/VWXChangesetDlg.h"
#include "vwxchangesets/VWXChangesetDlgResolveData.h"
#include "vwxchangesets/VWXClonedView.h"

#include <memory>

namespace TARNIX::VWX
{

// The resolve data may be null: the item then shows no conflict and its resolve commands do
// nothing. It is held as a bare pointer, so whoever ends the data must first clear it here through
// UpdateCurrentChangeItem, as CPendingChangesetNode::RemoveChangeset does.
CPendingChangesetItemNode::CPendingChangesetItemNode(CMappingNodeFactory* factory,
                                                     const VRO::TChangeItem& item,
                                                     CChangesetDlgResolveData* data)
    : CNode(NODE_PENDING_CHANGESET_ITEM, factory, static_cast<EImageId>(13),
            static_cast<EImageId>(13), VCM::CString(), 1),
      m_tItem(item), m_pResolveData(data)
{
}

// The cast holds because the constructor accepts no other kind of factory.
CMappingNodeFactory* CPendingChangesetItemNode::GetMappingFactory() const
{
    return static_cast<CMappingNodeFactory*>(GetFactory());
}

// Null data is stored like any other value, unlike in CPendingChangesetNode::UpdateChange, which
// keeps its old data on null. RemoveChangeset depends on this to cut the items off.
void CPendingChangesetItemNode::UpdateCurrentChangeItem(const VRO::TChangeItem& item,
                                                        CChangesetDlgResolveData* data)
{
    m_tItem = item;
    m_pResolveData = data;
}

// The item is copied out in either case; the result only tells whether it carries a change ID.
bool CPendingChangesetItemNode::GetChangeItem(VRO::TChangeItem& item)
{
    item = m_tItem;
    return !item.m_strChangeID.IsEmpty();
}

// Only an open conflict counts: one already resolved gives false, and so does an item without
// resolve data. The parent's Sort uses this to put open conflicts at the top.
bool CPendingChangesetItemNode::HasConflicts() const
{
    if (!m_pResolveData)
        return false;
    bool resolved = false;
    return m_pResolveData->GetItemConflictType(m_tItem, resolved) != VDB::ConflictNone && !resolved;
}

// The column numbers must keep the order of the headers in
// CPendingChangesetNode::GetListColHeader.
VCM::CString CPendingChangesetItemNode::GetListColTxt(int col)
{
    // Types 0 and 1 are handled as files. A type 2 item also reads "Add", but like the deletes (3
    // and 4) it gets no revision and no time.
    const bool file = m_tItem.m_nType <= 1;
    switch (col)
    {
    case 0:
        return m_tItem.m_oPath.GeneratePath();
    case 1:
    {
        // The prefix goes away once the conflict is resolved: an edit reads "Conflict Edit" before
        // and "Edit" after. A type outside 0 to 4 shows the prefix alone or nothing.
        VCM::CString text = HasConflicts() ? L"Conflict " : L"";
        switch (m_tItem.m_nType)
        {
        case 1:
            return text + L"Edit";
        case 3:
        case 4:
            return text + L"Delete";
        case 0:
        case 2:
            return text + L"Add";
        default:
            return text;
        }
    }
    case 2:
        return file ? VCM::CString().Format(L"%d", static_cast<int>(m_tItem.m_nServerNewRevision))
                    : VCM::CString();
    case 3:
        // An unset time leaves the cell blank instead of being formatted as a date.
        return file && !m_tItem.m_tTime.IsZero() ? m_tItem.m_tTime.Format(wxDateTime::Local)
                                                 : VCM::CString();
    case 4:
        return m_tItem.m_oRenamePath.GeneratePath();
    default:
        return VCM::CString();
    }
}

// A conflict decides the image before the type does. HasConflicts would not do here, because a
// resolved conflict (7) must look different from an open one (6) and from no conflict at all.
EImageId CPendingChangesetItemNode::GetTreeImage(bool)
{
    if (m_pResolveData)
    {
        bool resolved = false;
        if (m_pResolveData->GetItemConflictType(m_tItem, resolved) != VDB::ConflictNone)
            return static_cast<EImageId>(resolved ? 7 : 6);
    }
    static const int s_aImages[] = {14, 16, 21, 15, 22};
    // Indexed by item type, so type 3 gives image 15. The bound must follow the length of the
    // table; a type above 4 falls back to 13, the image the constructor sets.
    return static_cast<EImageId>(m_tItem.m_nType <= 4 ? s_aImages[m_tItem.m_nType] : 13);
}

// Decides which resolve commands are enabled. The range test relies on the four commands that
// OnTreeCmd handles having IDs between CMDID_RESOLVE and CMDID_ACCEPT_RIGHT.
bool CPendingChangesetItemNode::OnTreeUpdateUI(unsigned int id)
{
    if (id < CMDID_RESOLVE || id > CMDID_ACCEPT_RIGHT || !m_pResolveData ||
        !m_pResolveData->GetIntegState())
        return false;
    VRO::CIntegStateBase* integ = m_pResolveData->GetIntegState();
    // When the state allows resolving without a conflict, any edit qualifies, whatever its
    // conflict type.
    if (integ->EnableNonConflictingResolve())
        return m_tItem.m_nType == 1;
    // Otherwise only a text merge or a changed binary can be resolved by choosing or merging
    // contents; other conflict types leave the commands disabled.
    const VDB::TConflictType type = integ->GetItemConflictType(m_tItem.m_nItemNo);
    return type == VDB::ConflictTextMerge || type == VDB::ConflictBinaryChanged;
}

// True means the command was recognised, not that the item was resolved: the handlers return
// nothing, and a failed or abandoned resolve ends here as true too.
bool CPendingChangesetItemNode::OnTreeCmd(unsigned int id, CPerspectivePtr)
{
    switch (id)
    {
    case CMDID_RESOLVE:
        OnEditResolve(true);
        return true;
    case CMDID_RESOLVE_USING:
        OnEditResolve(false);
        return true;
    case CMDID_ACCEPT_LEFT:
        OnEditResolveAccept(true);
        return true;
    case CMDID_ACCEPT_RIGHT:
        OnEditResolveAccept(false);
        return true;
    default:
        return false;
    }
}

void CPendingChangesetItemNode::PopulateTreeMenu(CCommonMenu& menu)
{
    VCM::CString left = L"Accept Left File";
    VCM::CString right = L"Accept Right File";
    // The resolve data may put its own wording in place of the two default texts, which stand when
    // there is no data.
    if (m_pResolveData)
        m_pResolveData->GetMenuAcceptTexts(left, right);
    menu.Append(CMDID_ACCEPT_LEFT, left, L"Accept the file on the left hand side");
    menu.Append(CMDID_ACCEPT_RIGHT, right, L"Accept the file on the right hand side");
    menu.AppendSeparator();
    menu.Append(CMDID_RESOLVE, L"Resol&ve Interactively",
                L"Run the merge utitlity to resolve the conflict");
    menu.Append(CMDID_RESOLVE_USING, L"Resolve Using",
                L"Run a selected merge application to resolve the conflict");
    menu.AppendSeparator();
}

// Without a factory or a connection the warning is dropped. The text goes in as an argument to
// "%s", so a percent sign inside it is not read as a format.
void CPendingChangesetItemNode::Warn(const VCM::CString& text) const
{
    CMappingNodeFactory* factory = GetMappingFactory();
    if (VRM::IConnectionProxyBase* proxy = factory ? factory->GetConnection() : nullptr)
        proxy->DisplayWarningMsg(L"%s", text.wc_str());
}

// Gathers what a three-way merge needs (base, server and local contents, an output path and the
// file's MIME type), then runs the merge tool. A piece that cannot be had ends the attempt with a
// warning and leaves the item unresolved. The flag goes on to RunMerge: true for "Resolve
// Interactively", false for "Resolve Using".
void CPendingChangesetItemNode::OnEditResolve(bool interactive)
{
    if (!m_pResolveData || !m_pResolveData->GetIntegState())
        return;
    VRO::CIntegStateBase* integ = m_pResolveData->GetIntegState();
    CMappingNodeFactory* factory = GetMappingFactory();
    VRM::IConnectionProxyBase* proxy = factory ? factory->GetConnection() : nullptr;
    if (!proxy)
        return;
    VRW::CWorkspacePtr workspace(factory->GetWorkspace());
    // The three streams are owned here, so every early return below also frees those already
    // obtained.
    std::unique_ptr<VFH::CReadStream> base(integ->GetCmnBaseRevision(m_tItem.m_nItemNo));
    if (!base)
        return Warn(L"Failed to get base revision.");
    std::unique_ptr<VFH::CReadStream> server(integ->GetServerRevision(m_tItem.m_nItemNo));
    if (!server)
        return Warn(L"Failed to get server revision.");
    std::unique_ptr<VFH::CReadStream> local(integ->GetLocalRevision(m_tItem.m_nItemNo));
    if (!local)
        return Warn(L"Failed to get local revision.");
    VCM::CString output;
    if (!integ->GetMergeTempPath(m_tItem.m_nItemNo, output))
        return Warn(L"Failed to get merge file.");
    // The revision record is needed only for its MIME type, which decides below whether the
    // contents are read as text or as binary.
    VDB::TFileRevRecord rev;
    if (!integ->GetFileRevRec(m_tItem, rev))
        return Warn(L"Failed to get file revision record.");
    const VDB::TMIMERecord type = m_pResolveData->GetMIMERecordFromType(rev.MIMEType, workspace);
    // All three streams get the same mode, since the merge compares them with each other. Binary
    // contents must pass unconverted, so text mode is turned off for them.
    for (VFH::CReadStream* stream : {base.get(), server.get(), local.get()})
    {
        if (type.IsBinary())
            stream->DisableTextMode();
        else
        {
            // The merge reads text in the wide form.
            stream->EnableTextMode();
            stream->SetEncoding(stream->GetInputEncoding(), VFH::ENC_UTF32);
        }
    }
    // The tool gets the bare file name, or the whole path when the path has no last item.
    const wchar_t* name = m_tItem.m_oPath.GetLastItemText();
    // The tool belongs to the window the conflict is resolved in, so that this window, not
    // the main one, comes back on top when the tool closes.
    CChangesetDlg* dlg = m_pResolveData->GetDlg();
    wxWindow* owner = dlg ? wxGetTopLevelParent(dlg) : nullptr;
    // The item is marked resolved only when the merge reports success; otherwise the conflict
    // stays open and can be tried again.
    if (proxy->RunMerge(owner, base.get(), server.get(), local.get(), output, workspace,
                        name ? VCM::CString(name) : m_tItem.m_oPath.GeneratePath(),
                        m_pResolveData->GetMergeLeftTitle(m_tItem),
                        m_pResolveData->GetMergeRightTitle(m_tItem), type, interactive))
    {
        m_pResolveData->ResolveItem(m_tItem);
        SetDirty(false);
    }
}

// Resolves without a merge by taking one side whole: left is the server's revision, right the
// local one. Only that side is fetched.
void CPendingChangesetItemNode::OnEditResolveAccept(bool left)
{
    if (!m_pResolveData || !m_pResolveData->GetIntegState())
        return;
    VRO::CIntegStateBase* integ = m_pResolveData->GetIntegState();
    std::unique_ptr<VFH::CReadStream> source(left ? integ->GetServerRevision(m_tItem.m_nItemNo)
                                                  : integ->GetLocalRevision(m_tItem.m_nItemNo));
    if (!source)
        return Warn(
            VCM::CString().Format(L"Failed to get %s revision.", left ? L"server" : L"local"));
    // The contents must be written before the item is marked: if the write fails, the conflict
    // stays open.
    if (!m_pResolveData->WriteAccepted(source.get(), m_tItem))
        return;
    m_pResolveData->ResolveItem(m_tItem);
    SetDirty(false);
}

// ---- the functor ----

CPendingConflictFunctor::CPendingConflictFunctor(CPerspectivePtr psp, CMappingNodeFactory* factory,
                                                 VRO::TIntegType type)
    : m_oPerspective(psp), m_pFactory(factory), m_eType(type)
{
}

// Integrates what is still pending and then brings the workspace to the latest state. True means
// only that the integration ran and left conflicts; false covers a clean run, nothing pending and
// a failed start alike.
bool CPendingConflictFunctor::IntegrateRest(VCM::TObjectRef<VRW::CWorkspace> workspace,
                                            VRO::TIntegType type)
{
    VRW::CWorkspacePtr attached(workspace);
    if (!attached.IsOk())
        return false;
    VCM::TObjectInvokeRef<VRW::CChangeEnum> pending = workspace.GetObject()->GetPendingChanges();
    if (!pending.IsOk() || !pending->GetFirst())
        return false;
    VRO::CIntegState integ(workspace.GetObject()->GetConnection(), workspace, false,
                           VCM::CString());
    // A state that did not start is cleaned up, not finalised, and the sync is left out as well.
    if (!integ.Start(type, false, 0))
    {
        integ.Cleanup();
        return false;
    }
    // The integration is finalised before the sync starts on the same workspace. A failed sync is
    // cleaned up but does not change the result, which speaks of the integration alone.
    integ.Finalise();
    VRO::CSyncState sync(attached, nullptr);
    sync.AddRootFolders();
    if (sync.SyncToLatest(false))
        sync.Finalise();
    else
        sync.Cleanup();
    return integ.HasConflicts();
}

// Opens the first change of the workspace's pending list, or nothing when the list is empty. In
// the floating case the perspective is not touched, because Implement passes an empty one.
void CPendingConflictFunctor::OpenFirstPending(CMappingNodeFactory* factory, CPerspectivePtr psp,
                                               bool floating)
{
    VCM::TObjectRef<VRW::CWorkspace> workspace = factory->GetWorkspace();
    if (!workspace.IsOk())
        return;
    VCM::TObjectInvokeRef<VRW::CChangeEnum> pending = workspace.GetObject()->GetPendingChanges();
    if (!pending.IsOk() || !pending->GetFirst() || !pending->GetChange())
        return;
    // The last argument marks the node as the first pending changeset, which is what enables its
    // Integrate command.
    CNodePtr node = factory->GetPendingChangesetNode(*pending->GetChange(), nullptr, true);
    if (!node.IsOk())
        return;
    if (floating)
    {
        auto* frame = new CFloatingFrame(false);
        frame->OpenWindow(node, 0, 0);
        return;
    }
    psp->OpenWindow(node, 0, 0);
}

namespace
{

// The task of the functor: reaches the workspace's factory through its root node, which is
// gone when the workspace went meanwhile.
class CPendingRestTask : public wxObject
{
public:
    CPendingRestTask(VCM::TObjectRef<VRW::CWorkspace> workspace, VRO::TIntegType type,
                     unsigned int rootID, CPerspectivePtr psp, bool floating)
        : m_tWorkspace(workspace), m_eType(type), m_nRootID(rootID), m_oPerspective(psp),
          m_bFloating(floating)
    {
        // The switch to the clone happens here, before any worker exists, so Implement can ask
        // IsHeld and give up before the task starts.
        m_bHeld = m_oView.Switch(*m_tWorkspace.GetObject());
    }
    // False when another long task holds the workspace: nothing was switched.
    bool IsHeld() const { return m_bHeld; }
    // Does the long part and touches no node or window. An error is kept as text for Completed to
    // show; m_bConflicts then stays false, so no changeset is opened after a failure.
    void Work(void*)
    {
        try
        {
            m_bConflicts = CPendingConflictFunctor::IntegrateRest(m_tWorkspace, m_eType);
        }
        catch (const EBaseException& error)
        {
            m_strError = error.GetErrorMessage();
        }
    }
    void Completed(void*)
    {
        // The task owns itself from here on, so each return below deletes it.
        std::unique_ptr<CPendingRestTask> self(this);
        // Restoring comes before the lookup of the root node: the workspace must leave the clone
        // even when the node is gone and the method returns early.
        m_oView.Restore(m_tWorkspace.GetObject());
        if (auto* frame = dynamic_cast<CFrame*>(wxGetApp().GetFrame()))
            frame->SetDisplayLogWindow(true);
        // Looked up by ID because a pointer kept since the start could by now point to a deleted
        // node.
        CNode* root = CNode::FindNode(m_nRootID);
        auto* factory = root ? dynamic_cast<CMappingNodeFactory*>(root->GetFactory()) : nullptr;
        if (!factory)
            return;
        if (!m_strError.IsEmpty())
            if (VRM::IConnectionProxyBase* proxy = factory->GetConnection())
                proxy->DisplayErrorMsg(L"%s", m_strError.wc_str());
        // The tree is refreshed after an error as well, since part of the work may have been done.
        // The next changeset is opened last, on top of the refreshed state.
        root->Refresh(0, true, true);
        factory->ResetSynchronisedChangesetRef();
        if (m_bConflicts)
            CPendingConflictFunctor::OpenFirstPending(factory, m_oPerspective, m_bFloating);
    }

private:
    VCM::TObjectRef<VRW::CWorkspace> m_tWorkspace;
    VRO::TIntegType m_eType;
    unsigned int m_nRootID;
    CPerspectivePtr m_oPerspective;
    bool m_bFloating;
    bool m_bConflicts = false;
    bool m_bHeld = false; // the task holds the workspace's long-task mark
    VCM::CString m_strError;
    TClonedView m_oView; // the workspace talks through a clone while the task runs
};

} // namespace

// Starts the follow-up once a dialog has saved: the rest is integrated in a background task, and
// the next changeset with conflicts is opened when it ends. Without a workspace or a root node
// there is nothing to go on with.
void CPendingConflictFunctor::Implement()
{
    if (!m_pFactory || !m_pFactory->GetWorkspace().IsOk())
        return;
    CNodePtr root = m_pFactory->GetMappingRootNode();
    if (!root.IsOk())
        return;
    const bool floating = m_oPerspective.GetPerspective() &&
                          m_oPerspective.GetPerspective()->GetType() == PSP_FLOATING;
    // A floating dialog's frame goes with the dialog: the next one gets a frame of its own.
    CPerspectivePtr psp = floating ? CPerspectivePtr() : m_oPerspective;
    auto task = std::make_unique<CPendingRestTask>(m_pFactory->GetWorkspace(), m_eType,
                                                   root->GetID(), psp, floating);
    // A refused task is still owned here and is deleted on return. The log window is changed only
    // after this test, because only Completed turns it back on.
    if (!task->IsHeld())
    {
        if (VRM::IConnectionProxyBase* proxy = m_pFactory->GetConnection())
            proxy->DisplayWarningMsg(L"%s", L"Another task is still running on this workspace.");
        return;
    }
    if (auto* frame = dynamic_cast<CFrame*>(wxGetApp().GetFrame()))
        frame->SetDisplayLogWindow(false);
    // Ownership is released because Completed deletes the task; if it stayed here, the task would
    // be freed on return while Work may still be running.
    new CWindowTaskWorker(wxGetApp().GetVisibleFrame(), task.release(),
                          static_cast<CWindowTaskWorker::TPart>(&CPendingRestTask::Work),
                          static_cast<CWindowTaskWorker::TPart>(&CPendingRestTask::Completed),
                          nullptr, CWindowTaskWorker::TARGET_OWNED);
}

} // namespace TARNIX::VWX
