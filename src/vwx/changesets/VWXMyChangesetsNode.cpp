/*
 * Lists one workspace's pending changes as child nodes and sums their item counts into m_nTotal
 * while doing so. DoRefresh rebuilds the children and the total together; the tree text and the
 * bold flag each ask for a refresh before they read the total. HasTasks switches the wording, the
 * image and one menu entry between the two modes. A menu command has three parts that must agree
 * on its id: PopulateTreeMenu adds it, OnTreeUpdateUI tells whether it is available and OnTreeCmd
 * runs it. Dialogs are reached through openers registered in Services(), so a command whose opener
 * is not set does nothing.
 */
#include "vwxchangesets/VWXMyChangesetsNode.h"
#include "vro/VROReposAccess.h"
#include "vwx/services/VWXCommandIds.h"

#include "vcm/VCMException.h"
#include "vcm/VCMUtils.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWChangeEnum.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXWorkspaceOpeners.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwx/views/VWXFilterChangesetObject.h"
#include "vwxchangesets/VWXChangesetDlgData.h"
#include "vwxchangesets/VWXChangesetNodeBases.h"

namespace TARNIX::VWX
{

CMyChangesetsNode::CMyChangesetsNode(CMappingNodeFactory* factory)
    : CNode(NODE_MY_CHANGESETS, factory, static_cast<EImageId>(27), static_cast<EImageId>(27),
            L"Local Changesets", 2)
{
    SetListColWidth(0, -2);
    SetListColWidth(1, -1);
}

// The unchecked downcast holds because the constructor accepts a CMappingNodeFactory and hands
// that same pointer to CNode. The result can be null, so callers test it.
CMappingNodeFactory* CMyChangesetsNode::GetMappingFactory() const
{
    return static_cast<CMappingNodeFactory*>(GetFactory());
}

bool CMyChangesetsNode::HasTasks() const
{
    CMappingNodeFactory* factory = GetMappingFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    // A missing factory or repository counts as "no tasks", which selects the plain changeset
    // wording.
    return repos && (repos->GetReposAccess() & VRO::ACCESS_TASKS) != 0;
}

VCM::CString CMyChangesetsNode::GetTreeTxt()
{
    const VCM::CString name = HasTasks() ? L"Current Tasks" : L"Local Changesets";
    // Must come before m_nTotal is read. The number shown counts items, not changesets: two
    // changesets with 3 and 4 items give "Local Changesets (7)".
    Refresh(0, false, false);
    if (m_nTotal == 0)
        return name;
    return VCM::CString().Format(L"%s (%d)", name.wc_str(), m_nTotal);
}

VCM::CString CMyChangesetsNode::GetListColTxt(int col)
{
    return col == 0 ? GetTreeTxt() : VCM::CString();
}

EImageId CMyChangesetsNode::GetTreeImage(bool)
{
    // Uses the same test as the text in GetTreeTxt, so image and wording change together.
    return static_cast<EImageId>(HasTasks() ? 138 : 27);
}

bool CMyChangesetsNode::IsBold()
{
    Refresh(0, false, false);
    // Changesets without items do not make the node bold, even though they are listed as children.
    return m_nTotal != 0;
}

VCM::CString CMyChangesetsNode::GetListColHeader(int col) const
{
    switch (col)
    {
    case 0:
        return L"Description";
    case 1:
        return L"Items";
    default:
        return VCM::CString();
    }
}

VCM::CString CMyChangesetsNode::GetChildListColTxt(CNodePtr child, int col)
{
    CCurrentChangesetNodePtr changeset(child);
    // A child of another kind is left to the base class.
    if (!changeset.IsOk())
        return CNode::GetChildListColTxt(child, col);
    const VRO::TChange change = changeset->GetChange();
    switch (col)
    {
    case 0:
        return VCM::GetBriefDescription(change.m_strDescription, false);
    case 1:
        // The cast makes the argument an int, as %d demands; a variadic call would not convert it.
        return VCM::CString().Format(L"%d", static_cast<int>(change.m_nItemCount));
    default:
        return VCM::CString();
    }
}

void CMyChangesetsNode::DoRefresh(VCM::CArray<CNodePtr>& children)
{
    // Reset before anything can fail, so that an absent workspace leaves 0 and a second refresh
    // does not add to the first one's sum.
    m_nTotal = 0;
    CMappingNodeFactory* factory = GetMappingFactory();
    try
    {
        VCM::TObjectRef<VRW::CWorkspace> workspace =
            factory ? factory->GetWorkspace() : VCM::TObjectRef<VRW::CWorkspace>();
        VRW::CWorkspacePtr attached(workspace);
        // The loop body uses factory without a null test of its own; it relies on this check, as a
        // null factory gives an empty workspace reference above.
        if (attached.IsOk())
        {
            VCM::TObjectInvokeRef<VRW::CChangeEnum> changes =
                workspace.GetObject()->GetLocalChanges();
            for (bool more = changes.IsOk() && changes->GetFirst(); more; more = changes->GetNext())
            {
                VRO::TChange* change = changes->GetChange();
                if (!change)
                    continue;
                CNodePtr node = factory->GetCurrentChangesetNode(*change);
                if (node.IsOk())
                    children.Add(node);
                // Added even when the factory returned no node, so the total can exceed the sum
                // over the visible children.
                m_nTotal += static_cast<int>(change->m_nItemCount);
            }
        }
    }
    catch (const EBaseException& error)
    {
        // The message goes in as an argument of "%s", so a percent sign inside it is not read as a
        // format. Children added before the error stay in the list, and m_nTotal keeps their
        // items.
        if (VRM::IConnectionProxyBase* proxy = factory ? factory->GetConnection() : nullptr)
            proxy->DisplayErrorMsg(L"%s", error.GetErrorMessage().wc_str());
    }
    // Stands after the try block, so the node is also marked as not dirty when the read ended in a
    // caught error.
    SetDirty(false);
}

bool CMyChangesetsNode::OnTreeUpdateUI(unsigned int id)
{
    CMappingNodeFactory* factory = GetMappingFactory();
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    switch (id)
    {
    case CMDID_SUBMIT:
        return connection && connection->WorkOnline();
    case CMDID_NEW_CHANGESET:
        return static_cast<bool>(Services().Get<CChangesetDlgOpeners>().m_fCreation);
    case CMDID_WORK_ON_TASK:
        return HasTasks();
    case CMDID_MERGE_CHANGES:
    case CMDID_GET_SHELVED:
    {
        VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
        VCM::TObjectRef<VRW::CWorkspace> workspace =
            factory ? factory->GetWorkspace() : VCM::TObjectRef<VRW::CWorkspace>();
        const bool opener =
            id == CMDID_MERGE_CHANGES
                ? static_cast<bool>(Services().Get<CWorkspaceOpeners>().m_fMergeWizard)
                : static_cast<bool>(Services().Get<CWorkspaceOpeners>().m_fUnshelve);
        // The pointer tests come first because the later operands dereference them. Both commands
        // need write access: with the opener set and the connection online, a repository without
        // ACCESS_WRITE still disables them.
        return opener && connection && repos && workspace.IsOk() &&
               (repos->GetReposAccess() & VRO::ACCESS_WRITE) != 0 && connection->WorkOnline() &&
               workspace.GetObject()->IsSimpleWorkspace();
    }
    default:
        return false;
    }
}

void CMyChangesetsNode::PopulateTreeMenu(CCommonMenu& menu)
{
    auto tool = [](int image) { return static_cast<ETBImageId>(image); };
    menu.AppendBitmap(CMDID_SUBMIT, L"&Submit", L"Submit all changes", tool(27));
    menu.AppendSeparator();
    // Without tasks the entry is left out altogether, not just disabled.
    if (HasTasks())
        menu.AppendBitmap(CMDID_WORK_ON_TASK, L"Work On Tas&k", L"Start working on a selected task",
                          tool(74));
    menu.AppendBitmap(CMDID_NEW_CHANGESET, L"&New Local Changeset",
                      L"Create a new local changeset to organize your changes", tool(38));
    menu.AppendSeparator();
    menu.AppendBitmap(CMDID_MERGE_CHANGES, L"&Merge Changes",
                      L"Merge one or more changes from a selected source stream into the workspace",
                      tool(65));
    menu.AppendTreeBitmap(CMDID_GET_SHELVED, L"&Get Shelved Changeset",
                          L"Download a previously shelved changeset into the workspace",
                          static_cast<EImageId>(115));
    menu.AppendSeparator();
}

// Returns true for each id this node knows, even when a missing factory or opener means that
// nothing happened; false means the id is not one of its own.
bool CMyChangesetsNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    CMappingNodeFactory* factory = GetMappingFactory();
    switch (id)
    {
    case CMDID_SUBMIT:
    case CMDID_WORK_ON_TASK:
    {
        // The workspace's root folder node submits and starts work on a task.
        CNodePtr root = factory ? factory->GetMappingRootNode() : CNodePtr();
        if (root.IsOk())
            root->OnTreeCmd(id, psp);
        return true;
    }
    case CMDID_NEW_CHANGESET:
        OnNewLocalChange();
        return true;
    case CMDID_MERGE_CHANGES:
        if (factory && Services().Get<CWorkspaceOpeners>().m_fMergeWizard)
            Services().Get<CWorkspaceOpeners>().m_fMergeWizard(wxGetApp().GetVisibleFrame(),
                                                               factory);
        return true;
    case CMDID_GET_SHELVED:
        if (factory && Services().Get<CWorkspaceOpeners>().m_fUnshelve)
            Services().Get<CWorkspaceOpeners>().m_fUnshelve(wxGetApp().GetVisibleFrame(), factory);
        return true;
    default:
        return false;
    }
}

void CMyChangesetsNode::OnNewLocalChange()
{
    CMappingNodeFactory* factory = GetMappingFactory();
    // The opener is tested before it is called, and the parents are refreshed only after wxID_OK,
    // so a cancelled dialog leaves the tree as it was.
    if (factory && Services().Get<CChangesetDlgOpeners>().m_fCreation &&
        Services().Get<CChangesetDlgOpeners>().m_fCreation(wxGetApp().GetVisibleFrame(), factory) ==
            wxID_OK)
        factory->RefreshParentNodes(CNodePtr(this));
}

void CMyChangesetsNode::ConstructFilterObject(CPerspectivePtr psp)
{
    m_pFilter = new CFilterChangesetObject(psp, CNodePtr(this));
}

} // namespace TARNIX::VWX
