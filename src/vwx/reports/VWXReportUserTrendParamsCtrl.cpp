/*
 * Lets the user edit the period, the dates, the users or groups and the issue actions of a user
 * action trend report, and exchanges them as one parameter text. The constructor builds the panel
 * and binds its events, then CreateControls fills it from a text or with default dates, and
 * GetParams writes the current state back. The list rows hold the chosen users and groups, with
 * the ID as item data, while the actions have no control of their own and live in m_aActions.
 * Names and descriptions are not part of the text, so they are looked up on the server by ID.
 */
#include "vwxreports/VWXReportUserTrendParamsCtrl.h"

#include "vcm/VCMResources.h"
#include "vdb/VDBReportParamDtls.h"
#include "vro/VROUserEnum.h"
#include "vwx/controls/VWXUserPickers.h"
#include "vwx/issuecontrols/VWXIssueCheckCtrls.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxreports/VWXReportPreview.h"
#include "vwxreports/VWXReportServerCalls.h"
#include "vwxreports/VWXReportTrendParamsCtrl.h"
#include "vwxreports/VWXReportTrendTexts.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/listctrl.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

namespace
{

// Indexes into the frame's image list, which the constructor attaches to the list. The row's image
// is what tells a group from a user, since the item data is just an ID.
constexpr int kUserImage = 33;
constexpr int kGroupImage = 32;

std::vector<long> SelectedUserRows(const wxListCtrl* list)
{
    std::vector<long> rows;
    // The search starts after the given item, so -1 begins at the first row. Without a list the
    // result is empty, which the callers treat as no selection.
    for (long item = list ? list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) : -1;
         item != -1; item = list->GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        rows.push_back(item);
    return rows;
}

// Gives an empty text when there is no picker or no valid date. ReadTrendDate refuses such a text,
// so on loading the picker keeps the date it has.
std::wstring PickerDate(const wxDatePickerCtrl* picker)
{
    const wxDateTime day = picker ? picker->GetValue() : wxDateTime();
    // wxDateTime counts months from 0 and the text from 1. CreateControls takes the 1 off again.
    return day.IsValid() ? WriteTrendDate(day.GetYear(), day.GetMonth() + 1, day.GetDay())
                         : std::wstring();
}

} // namespace

CReportUserActionTrendParamsCtrl::CReportUserActionTrendParamsCtrl(wxWindow* parent,
                                                                   CReposNodeFactory* factory,
                                                                   bool readOnly)
    : CReportParamsCtrlBase(factory, readOnly)
{
    const wchar_t* panel = L"ReportWizUserActionTrendParamsCtrl";
    wxXmlResource* resources = wxXmlResource::Get();
    m_bLayout =
        resources->Load(VCM::CResourcePath(panel)) && resources->LoadPanel(this, parent, panel);
    if (!m_bLayout)
    {
        // The panel still has to exist as a window when its layout cannot be loaded. The return
        // skips the control lookup and the event bindings, as there are no controls to serve.
        Create(parent, wxID_ANY);
        return;
    }
    m_pList = dynamic_cast<wxListCtrl*>(FindWindow(XRCID("lstUsers")));
    if (m_pList)
    {
        m_pList->InsertColumn(0, L"User Name", wxLIST_FORMAT_LEFT, 145);
        m_pList->InsertColumn(1, L"User Description", wxLIST_FORMAT_LEFT, 300);
        // SetImageList, unlike AssignImageList, leaves the ownership of the images with the frame.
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
    for (wxWindow* window : {static_cast<wxWindow*>(m_pPeriod), static_cast<wxWindow*>(m_pStart),
                             static_cast<wxWindow*>(m_pEnd)})
        if (window)
            window->Enable(!readOnly);
    if (m_pPeriod)
        m_pPeriod->Bind(wxEVT_CHOICE,
                        [this](wxCommandEvent&)
                        {
                            // In a new report each choice of a period moves the dates to match it.
                            // In a loaded report the dates come from its text and a change of
                            // period must not overwrite them.
                            if (!m_bLoaded)
                                ApplyTrendDefaultDates(GetPeriodType(), m_pStart, m_pEnd);
                        });
    Bind(wxEVT_BUTTON, &CReportUserActionTrendParamsCtrl::OnNew, this, XRCID("btnNew"));
    Bind(wxEVT_BUTTON, &CReportUserActionTrendParamsCtrl::OnDelete, this, XRCID("btnDelete"));
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { Move(-1); }, XRCID("btnUp"));
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { Move(1); }, XRCID("btnDown"));
    Bind(wxEVT_BUTTON, &CReportUserActionTrendParamsCtrl::OnSelectActions, this,
         XRCID("btnActions"));
    Bind(wxEVT_BUTTON, &CReportUserActionTrendParamsCtrl::OnPreview, this, XRCID("btnPreview"));
    // Asked again at each UI update. The delete and arrow buttons are not in this loop because
    // their state also depends on the selection and the row count, which BindRowMoveButtons gets
    // as functions below.
    auto editable = [this](wxUpdateUIEvent& event) { event.Enable(!IsReadOnly()); };
    for (const char* name : {"btnNew", "btnActions", "btnPreview"})
        Bind(wxEVT_UPDATE_UI, editable, XRCID(name));
    BindRowMoveButtons(
        *this, [this] { return IsReadOnly(); }, [this] { return SelectedUserRows(m_pList); },
        [this] { return m_pList->GetItemCount(); });
    Bind(wxEVT_SIZE,
         [this](wxSizeEvent& event)
         {
             // The description column fills what the name column leaves, so it has to be fitted
             // again at each new size. Skip lets the panel's own size handling, including its
             // sizer layout, still run.
             SetColumnWidths();
             event.Skip();
         });
}

CReportUserActionTrendParamsCtrl::~CReportUserActionTrendParamsCtrl() = default;

void CReportUserActionTrendParamsCtrl::SetColumnWidths()
{
    if (!m_pList || m_pList->GetColumnCount() < 2)
        return;
    m_pList->SetColumnWidth(0, wxLIST_AUTOSIZE_USEHEADER);
    // A list 500 wide with a name column of 145 leaves 350 for the description. When nothing is
    // left the old width stays.
    const int rest = m_pList->GetSize().x - m_pList->GetColumnWidth(0) - 5;
    if (rest > 0)
        m_pList->SetColumnWidth(1, rest);
}

unsigned int CReportUserActionTrendParamsCtrl::GetPeriodType() const
{
    const int chosen = m_pPeriod ? m_pPeriod->GetSelection() : wxNOT_FOUND;
    // 5 means no choice. ApplyTrendDefaultDates then has no span to subtract, and GetParams writes
    // "month".
    return chosen >= 0 && chosen < 5 ? static_cast<unsigned int>(chosen) : 5;
}

// Returns the IDs in row order, those of groups among them. The text marks both as user
// references, so the kind of a row is not stored and CreateControls finds it again by looking the
// ID up.
std::vector<unsigned int> CReportUserActionTrendParamsCtrl::GetUsers() const
{
    std::vector<unsigned int> users;
    for (long row = 0; m_pList && row < m_pList->GetItemCount(); ++row)
        users.push_back(static_cast<unsigned int>(m_pList->GetItemData(row)));
    return users;
}

VCM::CString CReportUserActionTrendParamsCtrl::GetParams() const
{
    return VCM::CString(WriteUserActionTrendParams(PickerDate(m_pStart), PickerDate(m_pEnd),
                                                   static_cast<int>(GetPeriodType()), GetUsers(),
                                                   m_aActions)
                            .c_str());
}

void CReportUserActionTrendParamsCtrl::AddUser(const VRO::TUser& user)
{
    if (!m_pList)
        return;
    const long row =
        m_pList->InsertItem(m_pList->GetItemCount(), user.m_strName.c_str(), kUserImage);
    m_pList->SetItem(row, 1, user.m_strDescription.c_str());
    // GetUsers reads the ID back from here. A row without it could be shown but not written to the
    // parameters.
    m_pList->SetItemData(row, static_cast<long>(user.m_nID));
    SetColumnWidths();
}

void CReportUserActionTrendParamsCtrl::AddGroup(const VRO::TGroup& group)
{
    if (!m_pList)
        return;
    const long row =
        m_pList->InsertItem(m_pList->GetItemCount(), group.m_strName.c_str(), kGroupImage);
    m_pList->SetItem(row, 1, group.m_strDescription.c_str());
    m_pList->SetItemData(row, static_cast<long>(group.m_nID));
    SetColumnWidths();
}

// Has to run before a preview, since it stores the report and the template ID that OnPreview
// passes on. A new report returns early with m_bLoaded untouched, so its dates go on following the
// period.
void CReportUserActionTrendParamsCtrl::CreateControls(VDB::TReportParamType,
                                                      const VRO::TReport& report,
                                                      unsigned int templateID,
                                                      const VCM::CString& params, bool isNew)
{
    m_tReport = report;
    m_nTemplateID = templateID;
    if (isNew)
    {
        ApplyTrendDefaultDates(GetPeriodType(), m_pStart, m_pEnd);
        return;
    }
    m_bLoaded = true;
    const std::wstring text(params.c_str());
    const TTrendHead head = ReadTrendHead(text, true);
    const std::pair<const std::wstring*, wxDatePickerCtrl*> dates[] = {{&head.m_strStart, m_pStart},
                                                                       {&head.m_strEnd, m_pEnd}};
    for (const auto& [date, picker] : dates)
    {
        int year = 0, month = 0, day = 0;
        // ReadTrendDate accepts only real days, so the wxDateTime made from its numbers is valid.
        // A date it refuses leaves the picker as it is.
        if (picker && ReadTrendDate(*date, year, month, day))
            picker->SetValue(wxDateTime(static_cast<wxDateTime::wxDateTime_t>(day),
                                        static_cast<wxDateTime::Month>(month - 1), year));
    }
    // TrendPeriodIndex returns 0 to 4, so the choice needs all five entries. SetSelection sends no
    // choice event, so the handler bound in the constructor does not run here.
    if (m_pPeriod && m_pPeriod->GetCount() >= 5)
        m_pPeriod->SetSelection(TrendPeriodIndex(head.m_strPeriod));
    std::vector<unsigned int> ids;
    // Filled before the server is asked, so the actions are kept even when the users and groups
    // cannot be read.
    ReadUserActionTrend(text, ids, m_aActions);
    // Users first, then groups; an ID the server knows as neither is dropped.
    CReposNodeFactory* factory = GetReposFactory();
    std::vector<VRO::TUser> users;
    std::vector<VRO::TGroup> groups;
    if (ids.empty() || !factory || !ReadUsersAndGroups(factory->GetConnection(), &users, &groups))
        return;
    // Going through the IDs of the text, not the server's lists, keeps the row order that was
    // saved.
    for (unsigned int id : ids)
    {
        auto user = std::find_if(users.begin(), users.end(),
                                 [id](const VRO::TUser& one) { return one.m_nID == id; });
        if (user != users.end())
        {
            AddUser(*user);
            continue;
        }
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [id](const VRO::TGroup& one) { return one.m_nID == id; });
        if (group != groups.end())
            AddGroup(*group);
    }
}

// Not a silent test: an empty list brings up the message at each call. Rows of groups count as
// well, and the chosen actions are not looked at.
bool CReportUserActionTrendParamsCtrl::IsOk() const
{
    if (m_pList && m_pList->GetItemCount() > 0)
        return true;
    wxGetApp().DisplayMessage(L"You must select one or more users to include in the report",
                              wxOK | wxICON_EXCLAMATION, nullptr, L"", L"");
    return false;
}

void CReportUserActionTrendParamsCtrl::OnNew(wxCommandEvent&)
{
    CReposNodeFactory* factory = GetReposFactory();
    if (!factory)
        return;
    // The dialog is told which IDs are listed already, groups included.
    VCM::CArray<unsigned int> present;
    for (unsigned int id : GetUsers())
        present.Add(id);
    CUserSelectionDlg dialog(this, factory->GetConnection(), present, true, false, false, false,
                             true);
    if (dialog.ShowModal() != wxID_OK)
        return;
    VCM::CArray<unsigned int> chosen;
    dialog.GetUserIDs(chosen);
    std::vector<VRO::TUser> users;
    std::vector<VRO::TGroup> groups;
    // The dialog returns bare IDs, so the names and descriptions for the new rows are read here.
    // If that fails, the list stays unchanged.
    if (!ReadUsersAndGroups(factory->GetConnection(), &users, &groups))
        return;
    // Groups first when adding.
    for (int i = 0; i < chosen.GetSize(); ++i)
    {
        const unsigned int id = chosen[i];
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [id](const VRO::TGroup& one) { return one.m_nID == id; });
        if (group != groups.end())
        {
            AddGroup(*group);
            continue;
        }
        auto user = std::find_if(users.begin(), users.end(),
                                 [id](const VRO::TUser& one) { return one.m_nID == id; });
        if (user != users.end())
            AddUser(*user);
    }
}

void CReportUserActionTrendParamsCtrl::OnDelete(wxCommandEvent&)
{
    // Each deletion shifts the rows below it, so the selection is read again every time. With rows
    // 1 and 3 selected, deleting 1 moves the other to 2, where the next pass finds it. Each pass
    // removes one selected row, and the loop ends when none is left.
    for (std::vector<long> rows = SelectedUserRows(m_pList); !rows.empty();
         rows = SelectedUserRows(m_pList))
        m_pList->DeleteItem(rows[0]);
}

// Moves the first selected row by one place, up for -1 and down for 1, and does nothing at either
// end of the list. The row order is also the order of the references in the parameter text.
void CReportUserActionTrendParamsCtrl::Move(int by)
{
    const std::vector<long> rows = SelectedUserRows(m_pList);
    if (rows.empty())
        return;
    const long from = rows[0];
    const long to = from + by;
    if (to < 0 || to >= m_pList->GetItemCount())
        return;
    wxListItem item;
    item.SetId(from);
    // GetItem fills in just the fields named in the mask. The image has to be carried over so that
    // a group still looks like a group after the move.
    item.SetMask(wxLIST_MASK_IMAGE);
    m_pList->GetItem(item);
    const wxString name = m_pList->GetItemText(from, 0);
    const wxString description = m_pList->GetItemText(from, 1);
    const long data = static_cast<long>(m_pList->GetItemData(from));
    m_pList->DeleteItem(from);
    // The target index holds in both directions because the row is already gone. Moving row 1 of
    // three down leaves two rows, and inserting at 2 puts it last.
    const long row = m_pList->InsertItem(to, name, item.GetImage());
    m_pList->SetItem(row, 1, description);
    m_pList->SetItemData(row, data);
    // The new row starts unselected. Selecting it lets the next click on an arrow move the same
    // entry further.
    m_pList->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

void CReportUserActionTrendParamsCtrl::OnSelectActions(wxCommandEvent&)
{
    CReposNodeFactory* factory = GetReposFactory();
    VCM::CArray<unsigned int> ticked;
    for (unsigned int id : m_aActions)
        ticked.Add(id);
    CIssueAllActionCheckDlg dialog(this, factory ? factory->GetConnectionFactory() : nullptr,
                                   ticked);
    if (dialog.ShowModal() != wxID_OK)
        return;
    VCM::CArray<unsigned int> chosen;
    dialog.GetCheckedActions(chosen);
    // Replaced as a whole, and only after OK, so Cancel keeps the earlier choice. OK with nothing
    // ticked leaves no actions, which GetParams writes as "[]".
    m_aActions.clear();
    for (int i = 0; i < chosen.GetSize(); ++i)
        m_aActions.push_back(chosen[i]);
}

void CReportUserActionTrendParamsCtrl::OnPreview(wxCommandEvent&)
{
    // GetParams takes the controls as they stand now, so the preview shows changes that have not
    // been saved.
    PreviewReportParams(GetReposFactory(), m_tReport, m_nTemplateID, GetParams());
}

} // namespace TARNIX::VWX
