/*
 * Lists the issues linked to a changeset and opens the selected one. ReadIssueRows first collects
 * plain row records from the server in one cancellable lookup; the constructor then fills the list
 * and m_aIssues from them in the same pass. The row number is the link between the two, so sorting
 * the list or removing rows needs the same change in m_aIssues. Activation and the menu command
 * both end in ViewSelectedIssue, which turns the row number into an issue, a node and a floating
 * frame.
 */
#include "vwxchangesets/VWXChangesetDlgIssuesPg.h"
#include "vwx/services/VWXCommandIds.h"
#include "vwx/services/VWXServices.h"
#include "vwxchangesets/VWXChangesetDlgPages.h"

#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROIssueActionEnum.h"
#include "vro/VROIssueEnum.h"
#include "vro/VROIssueStateEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROUserEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/controls/VWXImageFactory.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXFloatingFrame.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxchangesets/VWXChangesetDlgData.h"

#include <wx/listctrl.h>
#include <wx/sizer.h>

#include <vector>

namespace TARNIX::VWX
{

namespace
{

// Compared with an entry's UserID before the user and group tables are asked. The cast wraps: with
// a 32-bit unsigned int the value is 4294967293.
constexpr unsigned int kIssueNoEndUser = static_cast<unsigned int>(-3);

// One row's texts, found before any row is made.
struct TIssueRow
{
    VRO::TIssue m_tIssue;
    unsigned int m_nEntryID = 0;
    // Kept when the state of the issue cannot be found.
    int m_nImage = 50;
    VCM::CString m_strAction;
    VCM::CString m_strEndUser;
};

// Reads the issues of the entries and the names their rows show; nothing when offline.
std::vector<TIssueRow> ReadIssueRows(CReposNodeFactory* factory,
                                     const VCM::CArray<VRO::TIssueHistory>& histories)
{
    std::vector<TIssueRow> rows;
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    if (!repos || !connection || !connection->IsConnected())
        return rows;
    // The return value is not looked at, so rows collected before the lookup ended are still
    // returned.
    RunCancellableLookup(
        connection, L"Reading the issues of the changeset",
        [&]
        {
            VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
            VCM::TObjectInvokeRef<VRM::CConnection> raw = connection->GetRawConnection();
            if (!view.IsOk() || !raw.IsOk())
                return;
            // The four name tables are fetched once, ahead of the loop. They are optional: each
            // use tests IsOk, and a missing table costs a text or the state picture, not the row.
            VCM::TObjectInvokeRef<VRO::CIssueStateEnum> states =
                raw->GetIssueStateEnum().DynamicCast<VRO::CIssueStateEnum>();
            VCM::TObjectInvokeRef<VRO::CIssueActionEnum> actions =
                raw->GetIssueActionEnum().DynamicCast<VRO::CIssueActionEnum>();
            VCM::TObjectInvokeRef<VRO::CUserEnum> users =
                raw->GetUserEnum().DynamicCast<VRO::CUserEnum>();
            VCM::TObjectInvokeRef<VRO::CGroupEnum> groups =
                raw->GetGroupEnum().DynamicCast<VRO::CGroupEnum>();
            for (int i = 0; i < histories.GetSize(); ++i)
            {
                const VRO::TIssueHistory& entry = histories[i];
                TIssueRow row;
                VRO::CIssueEnum* issues = view->GetIssueEnum(entry.IssueID);
                VRO::TListHold<VRO::CIssueEnum> release(issues);
                if (!issues)
                    continue;
                VRO::POSITION pos = nullptr;
                const bool found = issues->GetFirst(row.m_tIssue, pos);
                // Gives the list back before the name lookups instead of at the end of the pass;
                // the issue has already been read into the row.
                release.Reset();
                if (!found)
                    continue;
                // The ID of the history entry, not of the issue: two entries for one issue give
                // two rows with different IDs.
                row.m_nEntryID = entry.ID;
                // The picture follows the state in the issue record, while the action and end user
                // below come from the history entry.
                VRO::TIssueState state;
                if (states.IsOk() && states->GetByID(row.m_tIssue.StateID, state))
                    row.m_nImage = CImageFactory::GetIssueImage(static_cast<int>(state.Image));
                VRO::TIssueAction action;
                if (actions.IsOk() && actions->GetByID(entry.ActionID, action))
                    row.m_strAction = action.Name;
                // UserID can name a user or a group. The no-user value is tested first, then
                // users, then groups; an ID found in neither leaves the cell empty.
                VRO::TUser user;
                VRO::TGroup group;
                if (entry.UserID == kIssueNoEndUser)
                    row.m_strEndUser = L"[None]";
                else if (users.IsOk() && users->GetByID(entry.UserID, user))
                    row.m_strEndUser = user.m_strName;
                else if (groups.IsOk() && groups->GetByID(entry.UserID, group))
                    row.m_strEndUser = group.m_strName;
                rows.push_back(row);
            }
        });
    return rows;
}

} // namespace

CChangesetDlgIssuesPg::CChangesetDlgIssuesPg(wxWindow* parent, CReposNodeFactory* factory,
                                             const VCM::CArray<VRO::TIssueHistory>& histories)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE),
      m_pFactory(factory)
{
    // Comes before the list is made, so that the list never has to fit into a page without size.
    StartPageInItsRoom(this, parent);
    m_pList = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                             wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN | wxTAB_TRAVERSAL);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pList, 1, wxEXPAND);
    SetSizer(sizer);
    Layout();
    if (CFrameBase* frame = wxGetApp().GetFrame())
        if (wxImageList* images = frame->GetImageList())
            m_pList->SetImageList(images, wxIMAGE_LIST_SMALL);
    // A report list needs its columns before SetItem can fill them.
    m_pList->AppendColumn(L"Issue Ref", wxLIST_FORMAT_LEFT, 150);
    m_pList->AppendColumn(L"Action", wxLIST_FORMAT_LEFT, 150);
    m_pList->AppendColumn(L"End User", wxLIST_FORMAT_LEFT, 150);

    for (const TIssueRow& row : ReadIssueRows(factory, histories))
    {
        // Inserting at the current count appends, which keeps the list row equal to the index in
        // m_aIssues.
        const long index = m_pList->InsertItem(m_pList->GetItemCount(),
                                               row.m_tIssue.Reference.wc_str(), row.m_nImage);
        m_pList->SetItemData(index, static_cast<long>(row.m_nEntryID));
        m_pList->SetItem(index, 1, row.m_strAction.wc_str());
        m_pList->SetItem(index, 2, row.m_strEndUser.wc_str());
        m_aIssues.Add(row.m_tIssue);
    }

    m_pList->Bind(wxEVT_LIST_ITEM_ACTIVATED, &CChangesetDlgIssuesPg::OnItemActivated, this);
    // Bound on the page, not on the list: context menu events travel up from a child to its
    // parent.
    Bind(wxEVT_CONTEXT_MENU, &CChangesetDlgIssuesPg::OnContextMenu, this);
    Bind(wxEVT_MENU, &CChangesetDlgIssuesPg::OnOpen, this, CMDID_OPEN);
    // Open stays enabled even with no row selected; ViewSelectedIssue then does nothing. Answering
    // here also keeps the event from reaching a parent window.
    Bind(
        wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(true); }, CMDID_OPEN);
}

// GetNextItem gives -1 when no row is selected, which the range test turns away. The connection is
// tested again because it may have dropped since the page was built. The issue itself is not read
// again: the record kept in m_aIssues makes the node.
bool CChangesetDlgIssuesPg::ViewSelectedIssue()
{
    const long row = m_pList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0 || row >= m_aIssues.GetSize() || !m_pFactory)
        return false;
    VRM::IConnectionProxyBase* connection = m_pFactory->GetConnection();
    if (!connection || !connection->IsConnected())
        return false;
    CNodePtr node = m_pFactory->GetIssueRow(m_aIssues[static_cast<int>(row)]);
    if (!node.IsOk())
        return false;
    auto* frame = new CFloatingFrame(false);
    frame->OpenWindow(node, 0, 0);
    return true;
}

void CChangesetDlgIssuesPg::OnItemActivated(wxListEvent&)
{
    ViewSelectedIssue();
}

void CChangesetDlgIssuesPg::OnContextMenu(wxContextMenuEvent& event)
{
    CCommonMenu menu(this, false, false, false);
    menu.Append(CMDID_OPEN, L"&Open", L"Open the selected issue");
    menu.Finalise(CNodePtr(), CNodePtr(), nullptr);
    CFrameBase* frame = wxGetApp().GetFrame();
    // The frame's list popup comes first, as it also gets the list and the event; without a frame
    // the toolkit's own popup is used.
    if (frame && m_pList)
        frame->PopupListMenu(menu, *m_pList, event);
    else if (frame)
        frame->PopupMenu(menu);
    else
        PopupMenu(&menu);
}

void CChangesetDlgIssuesPg::OnOpen(wxCommandEvent&)
{
    ViewSelectedIssue();
}

void InstallChangesetIssuesPage(CServices& services)
{
    services.Get<CChangesetPageMakers>().SetMaker(
        L"Issues",
        [](wxWindow* notebook, const TChangesetPageArgs& args) -> wxWindow*
        {
            // No entries means no page. Entries that cannot be read, for example offline, still
            // give a page with an empty list.
            if (!args.m_pHistories || args.m_pHistories->GetSize() == 0)
                return nullptr;
            return new CChangesetDlgIssuesPg(notebook, args.m_pFactory, *args.m_pHistories);
        });
}

} // namespace TARNIX::VWX
