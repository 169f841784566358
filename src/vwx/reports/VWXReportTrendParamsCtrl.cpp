/*
 * Lets the user edit the parameters of trend reports: a date range, a period and an ordered list
 * of columns, each grouping issue actions or issue states under a heading. One base control and
 * one base dialog serve both kinds, told apart by m_bActions. CreateControls fills the control
 * from defaults or from a stored text, and GetParams writes the current state back as text. Each
 * column is kept as its own text in m_aColumnTexts, and a list row refers to it by index through
 * its item data; the visible heading and description are derived from it. The issue types, actions
 * and states needed for descriptions are read from the server on first use and then kept.
 */
#include "vwxreports/VWXReportTrendParamsCtrl.h"
#include "vwx/services/VWXServices.h"

#include "vcm/VCMResources.h"
#include "vdb/VDBReportParamDtls.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROIssueActionEnum.h"
#include "vro/VROIssueStateEnum.h"
#include "vro/VROIssueTypeEnum.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/issuecontrols/VWXIssueCheckCtrls.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxreports/VWXReportPreview.h"
#include "vwxreports/VWXReportServerCalls.h"
#include "vwxreports/VWXReportTrendTexts.h"
#include "vwxreports/VWXReportUserTrendParamsCtrl.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/listctrl.h>
#include <wx/valgen.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

namespace
{

// Positions in the frame's image list, which the constructor gives to the column list.
constexpr int kActionImage = 37;
constexpr int kStateImage = 38;

// The reference prefix in a column's text. Reading and writing a column must use the same one, so
// both go through here.
const wchar_t* Prefix(bool actions)
{
    return actions ? VDB::PSZ_XML_ISSUEACTION_REFID : VDB::PSZ_XML_ISSUESTATE_REFID;
}

// Rows come in ascending order, so callers that take rows[0] get the topmost selected one. A null
// list gives an empty result.
std::vector<long> Selected(const wxListCtrl* list)
{
    std::vector<long> rows;
    for (long item = list ? list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) : -1;
         item != -1; item = list->GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        rows.push_back(item);
    return rows;
}

// A missing picker or an invalid date gives an empty string. wxDateTime counts months from 0,
// hence the + 1: March is 2 there and is written as 3.
std::wstring IsoDate(const wxDatePickerCtrl* picker)
{
    const wxDateTime day = picker ? picker->GetValue() : wxDateTime();
    if (!day.IsValid())
        return std::wstring();
    return WriteTrendDate(day.GetYear(), day.GetMonth() + 1, day.GetDay());
}

void Alert(const wchar_t* text)
{
    wxGetApp().DisplayMessage(text, wxOK | wxICON_EXCLAMATION, nullptr, L"", L"");
}

} // namespace

CReportTrendParamsCtrl::CReportTrendParamsCtrl(wxWindow* parent, CReposNodeFactory* factory,
                                               bool readOnly, const wchar_t* panel,
                                               const wchar_t* second, bool actions)
    : CReportParamsCtrlBase(factory, readOnly), m_bActions(actions)
{
    wxXmlResource* resources = wxXmlResource::Get();
    // If the layout cannot be loaded, a bare window is created so that the object is still a real
    // child of its parent. The constructor then returns before any control is looked up or any
    // handler bound.
    m_bLayout =
        resources->Load(VCM::CResourcePath(panel)) && resources->LoadPanel(this, parent, panel);
    if (!m_bLayout)
    {
        Create(parent, wxID_ANY);
        return;
    }
    m_pList = dynamic_cast<wxListCtrl*>(FindWindow(XRCID("lstColumns")));
    if (m_pList)
    {
        // Both columns must exist before rows are added, since AddColFromParam writes the
        // description into column 1.
        m_pList->InsertColumn(0, L"Column Heading", wxLIST_FORMAT_LEFT, 145);
        m_pList->InsertColumn(1, second, wxLIST_FORMAT_LEFT, 300);
        // SetImageList, unlike AssignImageList, leaves ownership with the frame, whose list is
        // shared.
        if (CFrameBase* frame = wxGetApp().GetFrame())
            m_pList->SetImageList(frame->GetImageList(), wxIMAGE_LIST_SMALL);
    }
    const std::pair<const char*, const wchar_t*> arrows[] = {{"btnUp", L"\u2191"},
                                                             {"btnDown", L"\u2193"}};
    for (const auto& [name, label] : arrows)
        if (auto* button = dynamic_cast<wxButton*>(FindWindow(XRCID(name))))
            button->SetLabel(label);
    m_pPeriod = dynamic_cast<wxChoice*>(FindWindow(XRCID("cmbPeriod")));
    m_pStart = dynamic_cast<wxDatePickerCtrl*>(FindWindow(XRCID("dateStart")));
    m_pEnd = dynamic_cast<wxDatePickerCtrl*>(FindWindow(XRCID("dateEnd")));
    // These three are switched once here; New, Edit and Preview get their state from the update
    // handlers below.
    for (wxWindow* window : {static_cast<wxWindow*>(m_pPeriod), static_cast<wxWindow*>(m_pStart),
                             static_cast<wxWindow*>(m_pEnd)})
        if (window)
            window->Enable(!readOnly);
    if (m_pPeriod)
        m_pPeriod->Bind(wxEVT_CHOICE, &CReportTrendParamsCtrl::OnPeriodSelected, this);

    const std::pair<const char*, void (CReportTrendParamsCtrl::*)(wxCommandEvent&)> buttons[] = {
        {"btnNew", &CReportTrendParamsCtrl::OnNew},
        {"btnEdit", &CReportTrendParamsCtrl::OnEdit},
        {"btnDelete", &CReportTrendParamsCtrl::OnDelete},
        {"btnUp", &CReportTrendParamsCtrl::OnUp},
        {"btnDown", &CReportTrendParamsCtrl::OnDown},
        {"btnPreview", &CReportTrendParamsCtrl::OnPreview}};
    // Button clicks are command events and travel up to the parent, so they can be bound on the
    // panel by id. A button the layout lacks simply never sends one.
    for (const auto& [name, handler] : buttons)
        Bind(wxEVT_BUTTON, handler, this, XRCID(name));
    auto editable = [this](wxUpdateUIEvent& event) { event.Enable(!IsReadOnly()); };
    Bind(wxEVT_UPDATE_UI, editable, XRCID("btnNew"));
    Bind(wxEVT_UPDATE_UI, editable, XRCID("btnPreview"));
    // Edit works on a single column, so it needs exactly one selected row; none or several disable
    // it.
    Bind(
        wxEVT_UPDATE_UI,
        [this](wxUpdateUIEvent& event)
        { event.Enable(!IsReadOnly() && Selected(m_pList).size() == 1); },
        XRCID("btnEdit"));
    BindRowMoveButtons(
        *this, [this] { return IsReadOnly(); }, [this] { return Selected(m_pList); },
        [this] { return m_pList->GetItemCount(); });
    // The description column takes the width left over and must follow each resize. Skip lets the
    // window's other size handling run as well.
    Bind(wxEVT_SIZE,
         [this](wxSizeEvent& event)
         {
             SetColumnWidths();
             event.Skip();
         });
}

CReportTrendParamsCtrl::~CReportTrendParamsCtrl() = default;

CReportActionTrendParamsCtrl::CReportActionTrendParamsCtrl(wxWindow* parent,
                                                           CReposNodeFactory* factory,
                                                           bool readOnly)
    : CReportTrendParamsCtrl(parent, factory, readOnly, L"ReportWizActionTrendParamsCtrl",
                             L"Actions", true)
{
}

CReportStateDistributionParamsCtrl::CReportStateDistributionParamsCtrl(wxWindow* parent,
                                                                       CReposNodeFactory* factory,
                                                                       bool readOnly)
    : CReportTrendParamsCtrl(parent, factory, readOnly, L"ReportWizStateDistributionParamsCtrl",
                             L"States", false)
{
}

// Returns the kept lists, reading them first if no read has succeeded yet. After a failed or
// cancelled read the lists stay marked as unread, so the next call tries again; callers then work
// with whatever m_tLists holds. The reference is to the member, and a later successful read
// replaces its contents.
const TTrendIssueLists& CReportTrendParamsCtrl::Lists()
{
    if (m_tLists.m_bRead)
        return m_tLists;
    CReposNodeFactory* factory = GetReposFactory();
    VRM::IConnectionProxyBase* proxy = factory ? factory->GetConnection() : nullptr;
    if (!proxy)
        return m_tLists;
    // Filled aside and moved into the member only when complete, so a lookup broken off halfway
    // leaves no partial lists behind.
    TTrendIssueLists read;
    try
    {
        // The lists are asked for (a first use of each is a request) and walked under the
        // lookup's progress alike: no request waits outside it.
        bool listed = false;
        const bool ran = RunCancellableLookup(
            proxy, L"Reading issue types...",
            [&]
            {
                VCM::TObjectInvokeRef<VRM::CConnection> connection = proxy->GetConnectionOnline();
                if (!connection.IsOk())
                    return;
                auto types = connection->GetIssueTypeEnum().DynamicCast<VRO::CIssueTypeEnum>();
                auto actions =
                    connection->GetIssueActionEnum().DynamicCast<VRO::CIssueActionEnum>();
                auto states = connection->GetIssueStateEnum().DynamicCast<VRO::CIssueStateEnum>();
                // Only the list this kind of control walks has to be available: actions for the
                // action trend, states for the state distribution.
                if (!types.IsOk() || (m_bActions ? !actions.IsOk() : !states.IsOk()))
                    return;
                TARNIX::__POSITION* pos = nullptr;
                VRO::TIssueType type;
                for (bool more = types->GetFirst(type, pos); more; more = types->GetNext(type, pos))
                    read.m_aTypes.push_back(type);
                // Actions and states are enumerated per type, so the types are gathered first and
                // each is then walked with a position of its own.
                for (const VRO::TIssueType& each : read.m_aTypes)
                {
                    TARNIX::__POSITION* at = nullptr;
                    if (m_bActions)
                    {
                        VRO::TIssueAction action;
                        for (bool more = actions->GetFirst(each.ID, action, at); more;
                             more = actions->GetNext(each.ID, action, at))
                            read.m_aActions.push_back(action);
                    }
                    else
                    {
                        VRO::TIssueState state;
                        for (bool more = states->GetFirst(each.ID, state, at); more;
                             more = states->GetNext(each.ID, state, at))
                            read.m_aStates.push_back(state);
                    }
                }
                // Reached only after every list was walked. The early returns above leave it
                // false, so a lookup that ran but found no connection does not count as read.
                listed = true;
            });
        read.m_bRead = ran && listed;
    }
    catch (const EBaseException&)
    {
        read.m_bRead = false;
    }
    if (read.m_bRead)
        m_tLists = std::move(read);
    return m_tLists;
}

// Builds the text of the second list column from the ids. If 4 is the action Fix of type Bug and 9
// is unknown, the ids 4 and 9 give "Bug 'Fix'"; a further known entry would follow after a comma.
// An unknown id, or one whose type is not listed, is left out of the description only: the
// column's text still holds it.
std::wstring CReportTrendParamsCtrl::Describe(const std::vector<unsigned int>& ids)
{
    const TTrendIssueLists& lists = Lists();
    std::wstring description;
    for (unsigned int id : ids)
    {
        unsigned int typeID = 0;
        std::wstring name;
        bool found = false;
        if (m_bActions)
            for (const VRO::TIssueAction& action : lists.m_aActions)
                if (action.ID == id)
                {
                    found = true;
                    typeID = action.TypeID;
                    name = action.Name.c_str();
                    break;
                }
        if (!m_bActions)
            for (const VRO::TIssueState& state : lists.m_aStates)
                if (state.ID == id)
                {
                    found = true;
                    typeID = state.TypeID;
                    name = state.Name.c_str();
                    break;
                }
        if (!found)
            continue;
        for (const VRO::TIssueType& type : lists.m_aTypes)
            if (type.ID == typeID)
            {
                if (!description.empty())
                    description += L",";
                description += std::wstring(type.Name.c_str()) + L" '" + name + L"'";
                break;
            }
    }
    return description;
}

// Adds a column when row is negative, otherwise replaces the one at that row. False means there is
// no list or the text could not be read as a column, and nothing has changed then.
bool CReportTrendParamsCtrl::AddColFromParam(const std::wstring& column, long row)
{
    std::wstring heading;
    std::vector<unsigned int> ids;
    if (!m_pList || !ReadTrendColumn(column, Prefix(m_bActions), heading, ids))
        return false;
    if (row < 0)
    {
        m_aColumnTexts.push_back(column);
        row = m_pList->InsertItem(m_pList->GetItemCount(), heading,
                                  m_bActions ? kActionImage : kStateImage);
        // The item data is the index of the column's text, not the row number, and it stays with
        // the column when rows are moved or deleted. Texts of deleted rows remain in the vector,
        // because erasing one would shift the indexes held by other rows.
        m_pList->SetItemData(row, static_cast<long>(m_aColumnTexts.size() - 1));
        m_pList->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        SetColumnWidths();
    }
    else
    {
        // An edited column keeps its slot: the text is overwritten in place and the row's item
        // data stays as it was.
        const size_t index = static_cast<size_t>(m_pList->GetItemData(row));
        if (index < m_aColumnTexts.size())
            m_aColumnTexts[index] = column;
        m_pList->SetItemText(row, heading);
    }
    m_pList->SetItem(row, 1, Describe(ids));
    return true;
}

// Follows the order of the rows, not of m_aColumnTexts. With texts A, B and C, deleting B and
// moving C up leaves rows with the data 2 and 0, so the result is C, A. This is how moving and
// deleting reach the saved parameters.
std::vector<std::wstring> CReportTrendParamsCtrl::GetColumns() const
{
    std::vector<std::wstring> columns;
    for (long row = 0; m_pList && row < m_pList->GetItemCount(); ++row)
    {
        const size_t index = static_cast<size_t>(m_pList->GetItemData(row));
        if (index < m_aColumnTexts.size())
            columns.push_back(m_aColumnTexts[index]);
    }
    return columns;
}

// Positions 0 to 4 are returned as they are; no selection, a missing control or a later position
// gives 5, for which ApplyTrendDefaultDates goes back no time at all.
unsigned int CReportTrendParamsCtrl::GetPeriodType() const
{
    const int chosen = m_pPeriod ? m_pPeriod->GetSelection() : wxNOT_FOUND;
    return chosen >= 0 && chosen < 5 ? static_cast<unsigned int>(chosen) : 5;
}

// Sets the end to today and the start one period earlier: period 0 goes back two weeks, period 3
// one year. For other values than 0 to 4 both dates are today. Either picker may be null.
void ApplyTrendDefaultDates(unsigned int period, wxDatePickerCtrl* start, wxDatePickerCtrl* end)
{
    // A clock set in the hooks replaces the system date, which makes the defaults repeatable. The
    // time of day is cut off since only days matter here.
    const std::function<wxDateTime()>& clock = Services().Get<CReportTrendHooks>().m_fToday;
    const wxDateTime today = (clock ? clock() : wxDateTime::Today()).GetDateOnly();
    if (end)
        end->SetValue(today);
    wxDateTime first = today;
    switch (period)
    {
    case 0:
        first -= wxDateSpan::Weeks(2);
        break;
    case 1:
        first -= wxDateSpan::Weeks(8);
        break;
    case 2:
        first -= wxDateSpan::Weeks(16);
        break;
    case 3:
        first -= wxDateSpan::Years(1);
        break;
    case 4:
        first -= wxDateSpan::Years(5);
        break;
    default:
        break;
    }
    if (start)
        start->SetValue(first);
}

// Does nothing once stored parameters were loaded, so choosing another period does not overwrite
// the dates that came with them.
void CReportTrendParamsCtrl::SetDefaultStartAndEndDates()
{
    if (!m_bLoaded)
        ApplyTrendDefaultDates(GetPeriodType(), m_pStart, m_pEnd);
}

void CReportTrendParamsCtrl::OnPeriodSelected(wxCommandEvent&)
{
    SetDefaultStartAndEndDates();
}

void CReportTrendParamsCtrl::SetColumnWidths()
{
    if (!m_pList || m_pList->GetColumnCount() < 2)
        return;
    // The first column is sized before the rest is worked out, as its new width enters the sum: a
    // list 460 wide with a first column of 145 leaves 460 - 145 - 5 = 310. If nothing is left, the
    // second column keeps its width.
    m_pList->SetColumnWidth(0, wxLIST_AUTOSIZE_USEHEADER);
    const int rest = m_pList->GetSize().x - m_pList->GetColumnWidth(0) - 5;
    if (rest > 0)
        m_pList->SetColumnWidth(1, rest);
}

// Writes the controls' current state in the text form that CreateControls reads back. A date that
// is missing or invalid goes in as an empty string.
VCM::CString CReportTrendParamsCtrl::GetParams() const
{
    return VCM::CString(WriteTrendParams(IsoDate(m_pStart), IsoDate(m_pEnd),
                                         static_cast<int>(GetPeriodType()), GetColumns())
                            .c_str());
}

// Sets up a new report with defaults or restores a saved one from params. The report and template
// id are stored in both cases, because OnPreview needs them.
void CReportTrendParamsCtrl::CreateControls(VDB::TReportParamType, const VRO::TReport& report,
                                            unsigned int templateID, const VCM::CString& params,
                                            bool isNew)
{
    m_tReport = report;
    m_nTemplateID = templateID;
    if (isNew)
    {
        // Position 3 is the one-year period. It is chosen only if nothing is selected yet and the
        // choice has such an entry. SetSelection sends no event, so the dates are set by the call
        // that follows.
        if (m_pPeriod && m_pPeriod->GetSelection() == wxNOT_FOUND && m_pPeriod->GetCount() > 3)
            m_pPeriod->SetSelection(3);
        SetDefaultStartAndEndDates();
        if (!m_bActions)
            return;
        // Raised: the creation actions; Cleared: the actions that need a changeset.
        const TTrendIssueLists& lists = Lists();
        // Collected over all issue types into one column each. A type with creation action 3 and
        // the actions 5 and 6, of which 6 needs a change, adds 3 to raised and 6 to cleared.
        std::vector<unsigned int> raised, cleared;
        for (const VRO::TIssueType& type : lists.m_aTypes)
        {
            if (type.CreationActionID != 0)
                raised.push_back(type.CreationActionID);
            for (const VRO::TIssueAction& action : lists.m_aActions)
                if (action.TypeID == type.ID && action.RequiresChange)
                    cleared.push_back(action.ID);
        }
        // An empty group gets no column. If the lists could not be read both may be empty, and the
        // user starts with no columns.
        if (!raised.empty())
            AddColFromParam(WriteTrendColumn(L"Raised", Prefix(true), raised), -1);
        if (!cleared.empty())
            AddColFromParam(WriteTrendColumn(L"Cleared", Prefix(true), cleared), -1);
        return;
    }
    // From here on SetDefaultStartAndEndDates leaves the dates alone.
    m_bLoaded = true;
    const std::wstring text(params.c_str());
    const TTrendHead head = ReadTrendHead(text, false);
    const std::pair<const std::wstring*, wxDatePickerCtrl*> dates[] = {{&head.m_strStart, m_pStart},
                                                                       {&head.m_strEnd, m_pEnd}};
    for (const auto& [date, picker] : dates)
    {
        int year = 0, month = 0, day = 0;
        // A date that cannot be read leaves its picker as it was. Months are counted from 0 in
        // wxDateTime, so the 3 of March becomes 2; this reverses the + 1 in IsoDate.
        if (picker && ReadTrendDate(*date, year, month, day))
            picker->SetValue(wxDateTime(static_cast<wxDateTime::wxDateTime_t>(day),
                                        static_cast<wxDateTime::Month>(month - 1), year));
    }
    if (m_pPeriod && m_pPeriod->GetCount() >= 5)
        m_pPeriod->SetSelection(TrendPeriodIndex(head.m_strPeriod));
    // The columns stand in the text whatever the server says of their actions or states; a
    // column without a heading is dropped.
    for (const std::wstring& column : ReadTrendColumns(text))
        AddColFromParam(column, -1);
}

// Shows a message when the list is empty, so this is a check for the moment the user submits, not
// a silent query.
bool CReportTrendParamsCtrl::IsOk() const
{
    if (m_pList && m_pList->GetItemCount() > 0)
        return true;
    Alert(m_bActions ? L"You must select one or more actions to include in the report"
                     : L"You must select one or more states to include in the report");
    return false;
}

// The text goes in as the column to edit, empty for a new one, and comes out changed only on OK.
// The new text is fetched while the dialog object still exists.
int CReportTrendParamsCtrl::RunColumnDialog(std::wstring& text)
{
    if (m_bActions)
    {
        CReportIssueActionsColDlg dialog(this, GetReposFactory(), VCM::CString(text.c_str()));
        const int result = dialog.ShowModal();
        if (result == wxID_OK)
            text = dialog.GetParams().c_str();
        return result;
    }
    CReportIssueStatesColDlg dialog(this, GetReposFactory(), VCM::CString(text.c_str()));
    const int result = dialog.ShowModal();
    if (result == wxID_OK)
        text = dialog.GetParams().c_str();
    return result;
}

void CReportTrendParamsCtrl::OnNew(wxCommandEvent&)
{
    std::wstring text;
    if (RunColumnDialog(text) == wxID_OK)
        AddColFromParam(text, -1);
}

void CReportTrendParamsCtrl::OnEdit(wxCommandEvent&)
{
    const std::vector<long> rows = Selected(m_pList);
    if (rows.empty())
        return;
    // The item data leads from the row to its text; the row number would be wrong after a move or
    // a delete.
    const size_t index = static_cast<size_t>(m_pList->GetItemData(rows[0]));
    if (index >= m_aColumnTexts.size())
        return;
    // The dialog works on a copy, so cancelling leaves the stored column untouched.
    std::wstring text = m_aColumnTexts[index];
    if (RunColumnDialog(text) == wxID_OK)
        AddColFromParam(text, rows[0]);
}

void CReportTrendParamsCtrl::OnDelete(wxCommandEvent&)
{
    // The selection is read again after each deletion because the rows below move up: with rows 1
    // and 2 selected, deleting 1 turns the old row 2 into row 1.
    for (std::vector<long> rows = Selected(m_pList); !rows.empty(); rows = Selected(m_pList))
        m_pList->DeleteItem(rows[0]);
}

// Moves the topmost selected row by one place; a step past either end does nothing.
void CReportTrendParamsCtrl::Move(int by)
{
    const std::vector<long> rows = Selected(m_pList);
    if (rows.empty())
        return;
    const long from = rows[0];
    const long to = from + by;
    if (to < 0 || to >= m_pList->GetItemCount())
        return;
    const wxString heading = m_pList->GetItemText(from, 0);
    const wxString description = m_pList->GetItemText(from, 1);
    const long data = static_cast<long>(m_pList->GetItemData(from));
    // The row is taken out and put back at the target position, which works both ways: moving A
    // down in A, B, C leaves B, C, and inserting at 1 gives B, A, C. Everything kept in the row is
    // therefore read before this line.
    m_pList->DeleteItem(from);
    const long row = m_pList->InsertItem(to, heading, m_bActions ? kActionImage : kStateImage);
    m_pList->SetItem(row, 1, description);
    // Restores the link to the column's text; without it GetColumns would pick up the wrong one.
    m_pList->SetItemData(row, data);
    m_pList->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

void CReportTrendParamsCtrl::OnUp(wxCommandEvent&)
{
    Move(-1);
}

void CReportTrendParamsCtrl::OnDown(wxCommandEvent&)
{
    Move(1);
}

void CReportTrendParamsCtrl::OnPreview(wxCommandEvent&)
{
    // The parameters are taken from the controls as they stand, so edits not yet saved show in the
    // preview.
    PreviewReportParams(GetReposFactory(), m_tReport, m_nTemplateID, GetParams());
}

// ---- the column dialogs ----

CReportIssueColDlg::CReportIssueColDlg(wxWindow* parent, CReposNodeFactory* factory,
                                       const VCM::CString& column, bool actions)
    : m_pFactory(factory), m_bActions(actions), m_strColumn(column)
{
    // The resource depends on the kind of column. If it cannot be loaded, the constructor stops
    // here and ShowModal later reports it.
    const wchar_t* resource =
        actions ? CReportIssueActionsColDlg::PSZ_RES_ID : CReportIssueStatesColDlg::PSZ_RES_ID;
    wxXmlResource* resources = wxXmlResource::Get();
    m_bLoaded = resources->Load(VCM::CResourcePath(resource)) &&
                resources->LoadDialog(this, parent, resource);
    if (!m_bLoaded)
        return;
    // Ties the edit to m_strName. The text moves only when TransferDataToWindow or
    // TransferDataFromWindow is called.
    if (wxWindow* name = FindWindow(XRCID("edtName")))
        name->SetValidator(wxGenericValidator(&m_strName));
    CConnectionNodeFactory* connection = factory ? factory->GetConnectionFactory() : nullptr;
    wxWindow* selection = nullptr;
    // Only one of the two selection controls is made, matching m_bActions. The dialog is its wx
    // parent and destroys it.
    if (actions)
        selection = m_pActions = new CMultiTypeActionSelectionCtrl(this, connection);
    else
        selection = m_pStates = new CMultiTypeStateSelectionCtrl(this, connection);
    CWindow::AttachCtrl(actions ? L"wndActions" : L"wndStates", selection);
    SetSize(600, 400);
    Bind(wxEVT_BUTTON, &CReportIssueColDlg::OnOK, this, XRCID("btnOK"));
    Bind(wxEVT_BUTTON, &CReportIssueColDlg::OnCancel, this, XRCID("btnCancel"));
    // The buttons carry the layout's own ids: Escape is the Cancel button.
    if (FindWindow(XRCID("btnCancel")))
        SetEscapeId(XRCID("btnCancel"));
}

CReportIssueColDlg::~CReportIssueColDlg() = default;

wxWindow* CReportIssueColDlg::GetSelectionWindow() const
{
    return m_bActions ? static_cast<wxWindow*>(m_pActions) : static_cast<wxWindow*>(m_pStates);
}

// Fills the dialog from the column text and runs it. If the layout or the selection control is
// missing, it answers wxID_CANCEL after a message, so callers treat it like a cancelled edit.
int CReportIssueColDlg::ShowModal()
{
    if (!m_bLoaded || !GetSelectionWindow())
    {
        Alert(L"The column dialog could not be loaded");
        return wxID_CANCEL;
    }
    std::wstring heading;
    std::vector<unsigned int> ids;
    // An empty text means a new column: the name is not set from it and nothing is ticked.
    if (!m_strColumn.IsEmpty() &&
        ReadTrendColumn(std::wstring(m_strColumn.c_str()), Prefix(m_bActions), heading, ids))
        m_strName = heading;
    VCM::CArray<unsigned int> ticked;
    for (unsigned int id : ids)
        ticked.Add(id);
    if (m_pActions)
        m_pActions->CreateControls(ticked);
    if (m_pStates)
        m_pStates->CreateControls(ticked);
    // Comes after m_strName is set, as it copies that string into the edit.
    TransferDataToWindow();
    // Has to live until the modal loop ends, hence a named local and not a temporary.
    CDialogShowModalHelper modal(this);
    return CDialog::ShowModal();
}

// Reads the ticks from whichever selection control exists, so the result holds actions or states,
// not a mix.
std::vector<unsigned int> CReportIssueColDlg::GetIDs() const
{
    VCM::CArray<unsigned int> ids;
    if (m_pActions)
        m_pActions->GetActions(ids);
    if (m_pStates)
        m_pStates->GetStates(ids);
    std::vector<unsigned int> out;
    for (int i = 0; i < ids.GetSize(); ++i)
        out.push_back(ids[i]);
    return out;
}

// Writes the column in the form ReadTrendColumn takes apart. The ids are read live from the
// control, but the name comes from m_strName, which holds what the user typed only after OnOK has
// transferred it.
VCM::CString CReportIssueColDlg::GetParams() const
{
    return VCM::CString(
        WriteTrendColumn(std::wstring(m_strName.wc_str()), Prefix(m_bActions), GetIDs()).c_str());
}

void CReportIssueColDlg::OnOK(wxCommandEvent&)
{
    // The checks below look at m_strName, so the edit's text has to be fetched first. A failed
    // check returns without EndModal and leaves the dialog open with the input intact.
    TransferDataFromWindow();
    if (m_strName.empty())
    {
        Alert(L"You must specify a column name");
        return;
    }
    // The text joins columns and references with these: a heading holding one would be read
    // back as other columns.
    if (!IsValidTrendHeading(std::wstring(m_strName.wc_str())))
    {
        Alert(L"A column name may not contain ',', ';', '[' or ']'");
        return;
    }
    EndModal(wxID_OK);
}

void CReportIssueColDlg::OnCancel(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}

// Ties three parameter types to the controls that edit them: 32 to action trends, 64 to user
// action trends and 128 to state distributions. The makers capture nothing and create the control
// under the parent they are given, so it is destroyed along with that window.
void RegisterTrendParamsCtrls(CServices& services)
{
    services.Get<CReportParamsCtrls>().SetMaker(
        32,
        [](wxWindow* parent, CReposNodeFactory* factory, bool readOnly) -> CReportParamsCtrlBase*
        { return new CReportActionTrendParamsCtrl(parent, factory, readOnly); });
    services.Get<CReportParamsCtrls>().SetMaker(
        64,
        [](wxWindow* parent, CReposNodeFactory* factory, bool readOnly) -> CReportParamsCtrlBase*
        { return new CReportUserActionTrendParamsCtrl(parent, factory, readOnly); });
    services.Get<CReportParamsCtrls>().SetMaker(
        128,
        [](wxWindow* parent, CReposNodeFactory* factory, bool readOnly) -> CReportParamsCtrlBase*
        { return new CReportStateDistributionParamsCtrl(parent, factory, readOnly); });
}

} // namespace TARNIX::VWX
