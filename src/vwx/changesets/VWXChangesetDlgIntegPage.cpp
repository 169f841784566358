/*
 * Builds the tree of merged changesets and issues and opens the window of an activated item. The
 * constructor resolves the stream names, flattens the integrations with WalkChangeIntegTree and
 * gives each entry a tree item that carries record IDs and display texts. Open later reads those
 * IDs back, fetches the full record from the server, asks a node factory for a node and hands it
 * to a floating frame.
 */
#include "vwxchangesets/VWXChangesetDlgIntegPage.h"
#include "vwx/app/VWXOnlineView.h"
#include "vwx/services/VWXServices.h"

#include "vdb/VDBChangeIntegTree.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROIssueEnum.h"
#include "vro/VROIssueRecords.h"
#include "vro/VROListHold.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/perspectives/VWXFloatingFrame.h"
#include "vwxchangesets/VWXChangesetDlgData.h"

#include <wx/sizer.h>

#include <vector>

namespace TARNIX::VWX
{

namespace
{

// Callers test just the view and then use the factory without a check of its own, so a null
// factory must give a view that is not OK.
VCM::TObjectInvokeRef<VRO::CReposView> IntegView(CReposNodeFactory* factory)
{
    return ConnectedOnlineView(factory ? factory->GetRepos() : nullptr);
}

} // namespace

CChangesetDlgChangeIntegPg::CChangesetDlgChangeIntegPg(wxWindow* parent, CReposNodeFactory* factory,
                                                       VDB::CChangeIntegrations& integrations)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE),
      m_pFactory(factory)
{
    // Made at the notebook's size: a tree laid out smaller than its scroll bars upsets the
    // toolkit before the first layout.
    wxSize initial = parent->GetClientSize();
    // IncTo raises width and height separately: a parent of 120 x 500 gives 300 x 500. The size is
    // set before the tree is made because the tree takes GetClientSize() as its own.
    initial.IncTo(wxSize(300, 200));
    SetSize(initial);
    m_pTree = new wxTreeCtrl(this, ID_TREE, wxDefaultPosition, GetClientSize(),
                             wxTR_HAS_BUTTONS | wxTR_NO_LINES | wxTR_FULL_ROW_HIGHLIGHT);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pTree, 1, wxEXPAND);
    SetSizer(sizer);
    Layout();
    if (CFrameBase* frame = wxGetApp().GetFrame())
        if (wxImageList* images = frame->GetImageList())
            m_pTree->SetImageList(images);
    m_pTree->DeleteAllItems();
    const wxTreeItemId root = m_pTree->AddRoot(L"Changesets", 27, 27);

    // The stream names once, for the whole tree.
    VCM::TObjectInvokeRef<VRO::CReposView> view = IntegView(factory);
    // The return value is not looked at: the tree is built even when the lookup is cancelled or
    // there is no view.
    if (view.IsOk())
        RunCancellableLookup(factory->GetConnection(), L"Reading the streams",
                             [&] { integrations.ResolveStreamNames(view->GetStreamEnum()); });

    const std::vector<VDB::TChangeIntegTreeEntry> tree = VDB::WalkChangeIntegTree(integrations);
    // items[i] is the tree item made for tree[i], and m_nParent counts in the same order. A parent
    // must therefore stand before its children in the walk: entry 3 with parent 0 finds items[0]
    // already set, while a parent at 5 would still be an invalid ID. A negative parent means the
    // root.
    std::vector<wxTreeItemId> items(tree.size());
    for (size_t i = 0; i < tree.size(); ++i)
    {
        const VDB::TChangeIntegTreeEntry& entry = tree[i];
        const wxTreeItemId parentItem = entry.m_nParent < 0 ? root : items[entry.m_nParent];
        // Each child goes first below its parent, as the integrations were always shown.
        if (entry.m_bIssue)
        {
            const VDB::TIssueInteg& issue = entry.m_tIssue;
            // The zero change ID marks the item as an issue for Open. The tree owns the data
            // object and deletes it with the item.
            items[i] = m_pTree->PrependItem(
                parentItem,
                VCM::CString().Format(L"%s (%s)", issue.IssueRef.wc_str(),
                                      issue.IsFull ? L"full" : L"partial"),
                50, 50, new TChangeItemData(0, VCM::CString(), issue.ID, issue.IssueRef));
        }
        else
        {
            const VDB::TChangeInteg& change = entry.m_tChange;
            // A partly merged change C100 on stream Main reads "C100 (Main) (partial)". Prepending
            // shows siblings walked as A, B, C in the order C, B, A.
            items[i] = m_pTree->PrependItem(
                parentItem,
                VCM::CString().Format(L"%s (%s) (%s)", change.ChangeRef.wc_str(),
                                      change.GetStreamName().wc_str(),
                                      change.IsFull ? L"full" : L"partial"),
                28, 28, new TChangeItemData(change.ID, change.ChangeRef, 0, VCM::CString()));
        }
        m_pTree->Expand(parentItem);
    }
    m_pTree->Expand(root);
    m_pTree->Bind(wxEVT_TREE_ITEM_ACTIVATED, &CChangesetDlgChangeIntegPg::OnOpen, this, ID_TREE);
}

void CChangesetDlgChangeIntegPg::OnOpen(wxTreeEvent& event)
{
    Open(event.GetItem());
}

// The record is read anew because the item holds no more than IDs and texts, and the view is
// fetched anew because the connection may have gone since the page was built. Each failure returns
// before a frame is made, so no empty window is left behind.
bool CChangesetDlgChangeIntegPg::Open(const wxTreeItemId& item)
{
    // The root carries no data, so activating it ends here.
    auto* data = item.IsOk() ? dynamic_cast<TChangeItemData*>(m_pTree->GetItemData(item)) : nullptr;
    if (!data || (data->GetChangeRecordID() == 0 && data->GetIssueRecordID() == 0))
        return false;
    VCM::TObjectInvokeRef<VRO::CReposView> view = IntegView(m_pFactory);
    if (!view.IsOk())
        return false;
    if (data->GetChangeRecordID() == 0)
    {
        // An issue the changeset was merged with: its own window, when the issue windows'
        // family makes its node.
        VRO::TIssue issue;
        // Set apart from the lookup's own return value, because a lookup can run to its end
        // without finding a record.
        bool known = false;
        if (!RunCancellableLookup(m_pFactory->GetConnection(), L"Reading the issue",
                                  [&]
                                  {
                                      VRO::CIssueEnum* issues =
                                          view->GetIssueEnum(data->GetIssueRecordID());
                                      VRO::TListHold<VRO::CIssueEnum> release(issues);
                                      if (!issues)
                                          return;
                                      VRO::POSITION pos = nullptr;
                                      known = issues->GetFirst(issue, pos);
                                  }) ||
            !known)
            return false;
        CNodePtr node = m_pFactory->GetIssueRow(issue);
        if (!node.IsOk())
            return false;
        auto* frame = new CFloatingFrame(false);
        frame->OpenWindow(node, 0, 0);
        return true;
    }
    VRO::TChange change;
    bool found = false;
    if (!RunCancellableLookup(m_pFactory->GetConnection(), L"Reading the changeset",
                              [&]
                              {
                                  VRO::CChangeEnum* changes = view->EnumSubmittedChange(
                                      0, data->GetChangeRecordID(), VCM::CString());
                                  VRO::TListHold<VRO::CChangeEnum> release(changes);
                                  if (!changes)
                                      return;
                                  VRO::POSITION pos = nullptr;
                                  found = changes->GetFirst(change, pos);
                              }) ||
        !found)
        return false;
    // Called for its effect alone, ahead of FindStreamFactory, so the order must stay. The factory
    // can still be null, which ends in an empty node and false.
    m_pFactory->GetStreamNode(change.m_nStreamID);
    CStreamNodeFactory* stream = m_pFactory->FindStreamFactory(change.m_nStreamID);
    CNodePtr node = stream ? stream->GetStreamChangesetDlgNode(change, CSDLG_VIEW) : CNodePtr();
    if (!node.IsOk())
        return false;
    auto* frame = new CFloatingFrame(false);
    frame->OpenWindow(node, 0, 0);
    return true;
}

void InstallChangesetIntegPages(CServices& services)
{
    // Both names share one maker, which is not told the name it runs for: the caller has to put
    // the matching integrations into the arguments.
    for (const wchar_t* name : {L"MergedFrom", L"MergedTo"})
        services.Get<CChangesetPageMakers>().SetMaker(
            name,
            [](wxWindow* notebook, const TChangesetPageArgs& args) -> wxWindow*
            {
                if (!args.m_pIntegrations)
                    return nullptr;
                // The constructor resolves names in the object it is given, so it gets a copy. The
                // copy may end with this call, as the page keeps no reference to it.
                VDB::CChangeIntegrations integrations = *args.m_pIntegrations;
                return new CChangesetDlgChangeIntegPg(notebook, args.m_pFactory, integrations);
            });
}

} // namespace TARNIX::VWX
