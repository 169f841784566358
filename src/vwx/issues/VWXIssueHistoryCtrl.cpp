/*
 * Reads one issue's history entries in a server call, resolves action, user and changeset texts,
 * and shows them in a list whose selection drives two read-only fields and two commands.
 * PopulateList files each entry in m_mEntries under its ID and stores the same ID as the row's
 * item data, so selection, activation and the commands reach the record through that map and not
 * through the row number. Viewing needs an entry with a changeset, associating needs one without,
 * and the enabling handlers test the same conditions as the commands. Associating goes through a
 * runner held in the program's services, and a successful run refills the list.
 */
#include "vwxissues/VWXIssueHistoryCtrl.h"
#include "vrm/VRMConnectionAccess.h"
#include "vwx/services/VWXServices.h"

#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROIssueActionEnum.h"
#include "vro/VROIssueHistoryEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROReposView.h"
#include "vro/VROStreamEnum.h"
#include "vro/VROSubmittedChanges.h"
#include "vro/VROUserEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxissues/VWXIssuesCommon.h"
#include "vwxissues/VWXUserIssuePropSheet.h"

#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <map>
#include <vector>

namespace TARNIX::VWX
{

namespace
{

// Fetched from the services at each use and returned by reference, so a runner installed later is
// picked up. It can be empty, which is why CanAssociate and AssociateChangeset test it before
// anything is called.
CUserIssueHistoryCtrl::TAssociateRunner& AssociateRunner()
{
    return Services().Get<CIssueHistoryCtrlOpeners>().m_fAssociate;
}

// The common commands the history never serves.
constexpr int COMMON_COMMANDS[] = {20118, 20126, 20164, 20166, 20171, 20301, 20300, 20127, 20128};

} // namespace

// The order matters: the controls come first because PopulateList writes into the list, the column
// widths follow because they are measured on the filled rows, and the handlers are bound last, so
// none of them runs during the first fill.
CUserIssueHistoryCtrl::CUserIssueHistoryCtrl(wxWindow* parent, CPerspectivePtr perspective,
                                             CReposNodeFactory* factory, const VRO::TIssue& issue)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER),
      m_oPerspective(perspective), m_pFactory(factory), m_tIssue(issue)
{
    // Single selection lets SelectedEntry stop at the first selected row.
    m_pList = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                             wxLC_REPORT | wxLC_SINGLE_SEL);
    // The columns must exist before the fill, which sets the texts of columns 1 to 3 by index.
    m_pList->InsertColumn(0, L"Date", wxLIST_FORMAT_LEFT);
    m_pList->InsertColumn(1, L"Action", wxLIST_FORMAT_LEFT);
    m_pList->InsertColumn(2, L"Operator", wxLIST_FORMAT_LEFT);
    m_pList->InsertColumn(3, L"Changeset", wxLIST_FORMAT_LEFT);
    m_pDescription = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                    wxTE_MULTILINE | wxTE_READONLY);
    m_pHours = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(70, -1),
                              wxTE_READONLY);
    PopulateList();
    // Each column takes the width of its widest text but at least its minimum: a date column
    // measured at 90 is widened to 125, an action column measured at 140 stays at 140.
    const int minimum[] = {125, 80, 80, 80};
    for (int column = 0; column < 4; ++column)
    {
        m_pList->SetColumnWidth(column, wxLIST_AUTOSIZE);
        if (m_pList->GetColumnWidth(column) < minimum[column])
            m_pList->SetColumnWidth(column, minimum[column]);
    }
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // The list has twice the description's share of the height left over by the fixed rows: of 300
    // spare pixels it gets 200 and the description 100.
    sizer->Add(m_pList, 2, wxEXPAND);
    sizer->Add(new wxStaticText(this, wxID_ANY, L"Description for the selected action:"), 0, wxTOP,
               20);
    m_pDescription->SetEditable(false);
    sizer->Add(m_pDescription, 1, wxEXPAND | wxTOP, 10);
    auto* hours = new wxBoxSizer(wxHORIZONTAL);
    hours->Add(new wxStaticText(this, wxID_ANY, L"It took"), 0, wxALIGN_CENTER_VERTICAL);
    m_pHours->SetEditable(false);
    hours->Add(m_pHours, 1, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
    hours->Add(new wxStaticText(this, wxID_ANY, L"hours to complete the selected action"), 0,
               wxALIGN_CENTER_VERTICAL);
    sizer->Add(hours, 0, wxTOP, 20);
    SetSizer(sizer);
    Layout();
    Fit();

    m_pList->Bind(wxEVT_LIST_ITEM_SELECTED, &CUserIssueHistoryCtrl::OnItemSelected, this);
    m_pList->Bind(wxEVT_LIST_ITEM_ACTIVATED, &CUserIssueHistoryCtrl::OnItemActivated, this);
    Bind(wxEVT_CONTEXT_MENU, &CUserIssueHistoryCtrl::OnContextMenu, this);
    // The update and menu handlers are bound on the panel by command ID, so they answer for the
    // context menu, which is created with this panel as its window.
    Bind(wxEVT_UPDATE_UI, &CUserIssueHistoryCtrl::OnViewContentsUpdateUI, this, CMD_VIEW_CHANGESET);
    Bind(wxEVT_UPDATE_UI, &CUserIssueHistoryCtrl::OnAssociateWithChangeUpdateUI, this,
         CMD_ASSOCIATE);
    // OnUpdateFalse does not skip the event, so these commands are settled here as disabled and
    // the event does not travel on to a parent window that might enable them.
    for (int id : COMMON_COMMANDS)
        Bind(wxEVT_UPDATE_UI, &CUserIssueHistoryCtrl::OnUpdateFalse, this, id);
    Bind(wxEVT_MENU, &CUserIssueHistoryCtrl::OnViewContents, this, CMD_VIEW_CHANGESET);
    Bind(wxEVT_MENU, &CUserIssueHistoryCtrl::OnAssociateWithChange, this, CMD_ASSOCIATE);
}

// Works in two stages: the server call gathers entries and texts into local rows, and the list
// control is filled only after the call has returned. AssociateChangeset runs it again to show a
// new link.
void CUserIssueHistoryCtrl::PopulateList()
{
    // Emptied before the call, so when nothing can be read the list ends up empty instead of
    // showing the former rows.
    m_pList->DeleteAllItems();
    struct TRow
    {
        VRO::TIssueHistory entry;
        VCM::CString action, user, change;
    };
    std::vector<TRow> rows;
    int calls = 0;
    const unsigned int issueID = m_tIssue.ID;
    VRM::IConnectionProxyBase* const proxy = m_pFactory ? m_pFactory->GetConnection() : nullptr;
    RunIssueCall(m_pFactory, L"Reading the issue's history...",
                 [&](VRO::CReposView& view, VRM::CConnection& connection)
                 {
                     VRO::CIssueHistoryEnum* history = view.GetIssueHistoryEnum();
                     auto actions =
                         IssueListOf<VRO::CIssueActionEnum>(connection.GetIssueActionEnum());
                     auto users = IssueListOf<VRO::CUserEnum>(connection.GetUserEnum());
                     // Without all three enumerations nothing is collected, and the count of calls
                     // stays 0.
                     if (!history || !actions.IsOk() || !users.IsOk())
                         return;
                     // Reading the history counts as one call; the changeset look-ups are added
                     // further down.
                     ++calls;
                     VRO::TIssueHistory entry;
                     // Entries that carry another issue's ID are passed over.
                     for (bool more = history->GetFirst(issueID, entry); more;
                          more = history->GetNext(entry))
                         if (entry.IssueID == issueID)
                             rows.push_back({entry, {}, {}, {}});
                     // One look-up per changeset, however many entries name it, all sent
                     // together.
                     std::map<unsigned int, VCM::CString> changes;
                     // Keeps the changeset IDs in the order they are first met, because the
                     // answers are matched to them by index.
                     std::vector<unsigned int> asked;
                     for (TRow& row : rows)
                     {
                         VRO::TIssueAction action;
                         // An ID the lookup does not know still gives a row, marked as unknown, so
                         // no action disappears from the history.
                         row.action = actions->GetByID(row.entry.ActionID, action) ? action.Name
                                                                                   : L"[UNKNOWN]";
                         VRO::TUser user;
                         row.user = users->GetByID(row.entry.UserID, user)
                                        ? user.m_strName
                                        : VCM::CString(L"[UNKNOWN]");
                         // The emplace succeeds only for an ID not met before. Entries with
                         // changesets 7, 0, 7 and 9 leave 7 and 9 in the list to ask for, and the
                         // fill then counts 1 + 2 = 3 calls.
                         if (row.entry.ChangeID != 0 &&
                             changes.emplace(row.entry.ChangeID, VCM::CString()).second)
                             asked.push_back(row.entry.ChangeID);
                     }
                     calls += static_cast<int>(asked.size());
                     const std::vector<VCM::CString> found =
                         VRO::SubmittedChangeIdentifiers(view, connection, proxy, asked);
                     // Relies on one answer per requested ID, in the order of the request.
                     for (size_t i = 0; i < asked.size(); ++i)
                         changes[asked[i]] = found[i];
                     // A second pass is needed because the texts are known only after the joint
                     // look-up. Entries with changeset 0 keep an empty column.
                     for (TRow& row : rows)
                         if (row.entry.ChangeID != 0)
                             row.change = changes[row.entry.ChangeID];
                 });
    m_nFillCalls = calls;
    // The entry delivered last stands on top.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
    {
        // Rows are appended while the entries are walked backwards; the index returned by the
        // insertion addresses the other columns.
        const long at = m_pList->InsertItem(m_pList->GetItemCount(),
                                            it->entry.Timestamp.Format(wxDateTime::Local));
        m_pList->SetItem(at, 1, it->action);
        m_pList->SetItem(at, 2, it->user);
        m_pList->SetItem(at, 3, it->change);
        // The handlers cast the value back to unsigned, which restores it even where long has 32
        // bits: 3000000000 is stored as -1294967296 and read back as 3000000000.
        m_pList->SetItemData(at, static_cast<long>(it->entry.ID));
        m_mEntries.SetAt(it->entry.ID, it->entry);
    }
}

// With no row selected the search returns -1 and the result is false; callers must not use the
// entry then.
bool CUserIssueHistoryCtrl::SelectedEntry(VRO::TIssueHistory& entry)
{
    const long row = m_pList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    return row >= 0 &&
           m_mEntries.Lookup(static_cast<unsigned int>(m_pList->GetItemData(row)), entry);
}

// A changeset ID of 0 means the entry is not linked.
bool CUserIssueHistoryCtrl::CanViewChangeset()
{
    VRO::TIssueHistory entry;
    return SelectedEntry(entry) && entry.ChangeID != 0;
}

// Needs an installed runner, a connection whose access includes issues, and a selected entry that
// has no changeset yet, so a link already made cannot be replaced from here. The tests stop at the
// first that fails, which keeps the null proxy from being used.
bool CUserIssueHistoryCtrl::CanAssociate()
{
    VRM::IConnectionProxyBase* proxy = m_pFactory ? m_pFactory->GetConnection() : nullptr;
    VRO::TIssueHistory entry;
    return AssociateRunner() && proxy &&
           (proxy->GetConnectionAccess() & VRM::CONNECTION_ACCESS_ISSUES) != 0 &&
           SelectedEntry(entry) && entry.ChangeID == 0;
}

// The class has no counterpart of its own that enables the three controls again.
void CUserIssueHistoryCtrl::DisableFields()
{
    m_pList->Disable();
    m_pDescription->Disable();
    m_pHours->Disable();
}

// The server call only copies out the change and its stream; nodes and windows are dealt with
// after it has returned. When any step finds nothing, the method ends without a message.
void CUserIssueHistoryCtrl::ViewChangeset(unsigned int changesetID)
{
    VRO::TChange change;
    VRO::TStream stream;
    bool found = false;
    RunIssueCall(m_pFactory, L"Opening the changeset...",
                 [&](VRO::CReposView& view, VRM::CConnection&)
                 {
                     VRO::TListHold<VRO::CChangeEnum> list(
                         view.EnumSubmittedChange(changesetID, 0, VCM::CString()));
                     if (!list)
                         return;
                     VRO::POSITION pos = nullptr;
                     // Only the first change delivered for the ID is used.
                     const bool first = list->GetFirst(change, pos);
                     // The change has been copied out by now, so the list is let go before the
                     // stream is looked up.
                     list.Reset();
                     VRO::CStreamEnum* streams = first ? view.GetStreamEnum() : nullptr;
                     // Set only when both the change and its stream were found, so the code after
                     // the call can use both records.
                     found = streams && streams->GetByID(change.m_nStreamID, stream);
                 });
    if (!found || !m_pFactory)
        return;
    // Only the presence of the node counts here; a stream that has none ends the command before
    // its factory is looked up.
    if (!m_pFactory->GetStreamNode(stream).IsOk())
        return;
    CStreamNodeFactory* streams = m_pFactory->FindStreamFactory(stream.m_nID);
    CNodePtr node = streams ? streams->GetStreamChangesetDlgNode(change, 0) : CNodePtr();
    if (!node.IsOk())
        return;
    // An empty handle (the classic issue sheet's) makes a floating frame on first use, and the
    // later changesets open in that same frame.
    if (CPerspective* perspective = m_oPerspective.operator->())
        perspective->OpenWindow(node, 0, 0);
}

// The runner reports true when it made a link. The refill then reads the entry again with its
// changeset, and as all rows are replaced, the former selection goes with them.
void CUserIssueHistoryCtrl::AssociateChangeset(const VRO::TIssueHistory& entry)
{
    const auto& runner = AssociateRunner();
    if (runner && runner(this, m_pFactory, entry))
        PopulateList();
}

// The event's data is the entry ID that PopulateList stored in the row.
void CUserIssueHistoryCtrl::OnItemSelected(wxListEvent& event)
{
    VRO::TIssueHistory entry;
    if (m_mEntries.Lookup(static_cast<unsigned int>(event.GetData()), entry))
    {
        // ChangeValue fills the fields without sending text-changed events, which SetValue would
        // do.
        m_pDescription->ChangeValue(entry.Description);
        m_pHours->ChangeValue(entry.TimeSpent);
    }
}

// Activating an entry without a changeset does nothing; it does not start the association.
void CUserIssueHistoryCtrl::OnItemActivated(wxListEvent& event)
{
    VRO::TIssueHistory entry;
    if (m_mEntries.Lookup(static_cast<unsigned int>(event.GetData()), entry) && entry.ChangeID != 0)
        ViewChangeset(entry.ChangeID);
}

// The items are appended without regard to the selection; the two update handlers decide whether
// they are enabled.
void CUserIssueHistoryCtrl::OnContextMenu(wxContextMenuEvent& event)
{
    CFrameBase* frame = wxGetApp().GetFrame();
    if (!frame)
        return;
    CCommonMenu menu(this, false, false, false);
    menu.Append(CMD_VIEW_CHANGESET, L"View &Changeset", L"View the associated changeset");
    menu.Append(CMD_ASSOCIATE, L"A&ssociate with Changeset",
                L"Associate this action with a changeset");
    menu.AppendSeparator();
    // History rows are not tree nodes, so the menu is finished with empty node handles.
    menu.Finalise(CNodePtr(), CNodePtr(), nullptr);
    if (m_pList)
        frame->PopupListMenu(menu, *m_pList, event);
    else
        frame->PopupMenu(menu);
}

// Can run often, as wxWidgets repeats update events, so the test behind it reads only the list and
// the entry map and makes no server call.
void CUserIssueHistoryCtrl::OnViewContentsUpdateUI(wxUpdateUIEvent& event)
{
    event.Enable(CanViewChangeset());
}

void CUserIssueHistoryCtrl::OnAssociateWithChangeUpdateUI(wxUpdateUIEvent& event)
{
    event.Enable(CanAssociate());
}

void CUserIssueHistoryCtrl::OnUpdateFalse(wxUpdateUIEvent& event)
{
    event.Enable(false);
}

// Tests the entry again instead of relying on the menu item having been disabled.
void CUserIssueHistoryCtrl::OnViewContents(wxCommandEvent&)
{
    VRO::TIssueHistory entry;
    if (SelectedEntry(entry) && entry.ChangeID != 0)
        ViewChangeset(entry.ChangeID);
}

// Repeats the full test, since the selection or the connection's access may differ from what the
// last update event saw. The entry is a local copy, so the refill after a link does not touch it.
void CUserIssueHistoryCtrl::OnAssociateWithChange(wxCommandEvent&)
{
    VRO::TIssueHistory entry;
    if (CanAssociate() && SelectedEntry(entry))
        AssociateChangeset(entry);
}

// ---- the classic sheet's page ----

CUserIssueHistoryPg::CUserIssueHistoryPg(CUserIssuePropSheet* sheet, CPerspectivePtr perspective,
                                         CReposNodeFactory* factory, const VRO::TIssue& issue)
    : CPropertySheetPageBase(sheet),
      m_pHistory(new CUserIssueHistoryCtrl(this, perspective, factory, issue)),
      m_bOk(m_pHistory->Ok())
{
}

void CUserIssueHistoryPg::OnCreateControls(wxSizer* sizer)
{
    sizer->Add(m_pHistory, 1, wxEXPAND);
}

// Stores the maker in the shared page registry, so it has to run before a sheet asks for its
// history page.
void InstallIssueHistoryPages()
{
    CUserIssuePropSheetPages::Get().m_fHistory =
        [](CUserIssuePropSheet* sheet) -> CPropertySheetPageBase*
    {
        // The perspective handle is left empty here, the case ViewChangeset describes where it
        // opens the window.
        auto* page = new CUserIssueHistoryPg(sheet, CPerspectivePtr(), sheet->GetReposNodeFactory(),
                                             sheet->GetIssueRecord());
        if (page->Ok())
            return page;
        // The page is a window already parented to the sheet, so it is removed with Destroy and
        // not with delete. The null result tells the caller there is no page.
        page->Destroy();
        return nullptr;
    };
}

} // namespace TARNIX::VWX
