/*
 * Builds and runs two wizards, one for an issue view and one for an issue view folder, and turns
 * what was typed into a TIssueView record. Each Run creates the pages and enters CWizard::Run with
 * the name page first. A page's OnExit returns false to refuse a step whose input is not
 * acceptable, and OnFinished gathers the pages into the record. Both wizards end in
 * AddNewIssueView, whose result OnFinished passes on. The filter pages call back into their wizard
 * for the one rule that spans them: at least one issue type must stay included.
 */
#include "vwxissues/VWXIssueViewWizards.h"

#include "vcm/VCMUtils.h"
#include "vrm/VRMConnection.h"
#include "vro/VROIssueRecords.h"
#include "vro/VROIssueTypeEnum.h"
#include "vro/VROIssueViewEnum.h"
#include "vro/VROReposView.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/issuecontrols/VWXIssueExpressionsGrid.h"
#include "vwxissues/VWXIssuesCommon.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>
#include <wx/valtext.h>

#include <vector>

namespace TARNIX::VWX
{

namespace
{

constexpr int kWizViewImage = 57;
constexpr int kWizFolderImage = 19;
// These IDs join the filter page's controls to its event table, so the constructor and the table
// must go on using the same ones.
constexpr int kWizCmdNew = 20118;
constexpr int kWizCmdEdit = 20169;
constexpr int kWizCmdDelete = 20166;
constexpr int kWizCmdExclude = 20116;
// Digits, letters, blanks inside and every other character but the few a path or a
// condition cannot hold.
constexpr unsigned int kViewNameFlags = 15;

// Returns by value: the wizard constructors take wc_str() of the temporary, and that pointer is
// valid only until the base constructor call ends.
VCM::CString WizardHelp()
{
    return CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::ADMIN_CHAPTER_ISSUE_TRACKING, 1, L"");
}

// The name page of either wizard: "Name:" over an ASCII-only text field.
void LayOutNamePage(CWizardPage* page, wxString* name, const wxSize& size)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(page, wxID_ANY, L"Name:"), 0, wxBOTTOM, 5);
    // The validator writes the typed text through the name pointer when the window's data is
    // transferred, so the string must live as long as the control. Both callers pass a member of
    // the page that holds the field.
    sizer->Add(new wxTextCtrl(page, wxID_ANY, wxEmptyString, wxDefaultPosition, size, 0,
                              wxTextValidator(wxFILTER_ASCII, name), L"edtName"),
               0, wxEXPAND | wxBOTTOM, 40);
    page->SetSizer(sizer);
    page->Layout();
}

} // namespace

bool AddNewIssueView(CReposNodeFactory* factory, VRO::TIssueView& record)
{
    // Starts as a failure. Only a zero from Add counts as success, so a call that never reaches
    // Add (no connection, no view list) ends in the error message as well.
    unsigned char result = 1;
    bool cancelled = false;
    RunIssueCall(
        factory, L"Adding the issue view...",
        [&](VRO::CReposView& view, VRM::CConnection&)
        {
            if (VRO::CIssueViewEnum* list = view.GetIssueViewEnum())
                result = list->Add(record);
        },
        nullptr, &cancelled);
    // Tested ahead of the cancel flag: a record that was added is reported as added even if the
    // flag is set too.
    if (result == 0)
        return true;
    if (cancelled)
        return false; // the user's choice: nothing to report
    VCM::CString text;
    text.Format(L"An unexpected error occurred when attempting to add issue view '%s'.\nPlease "
                L"consult your issue setup manager.",
                record.Name.c_str());
    IssueMessage(text);
    return false;
}

// ---- the view wizard's pages ----------------------------------------------------------------

CNewIssueViewNamePg::CNewIssueViewNamePg(CNewIssueViewWizard* wizard)
    : CWizardPage(wizard, L"Select Name", L"What would you like the issue view to be called?")
{
    LayOutNamePage(this, &m_strName, wxSize(300, 21));
}

// Checks the name on a forward step only, since Run never starts this wizard without a filter page
// behind this one. The folder wizard has a single page and checks on Finish instead.
bool CNewIssueViewNamePg::OnExit(CWizard::TDirection direction)
{
    if (direction != CWizard::DIRECTION_FORWARD ||
        VCM::IsValidFieldName(VCM::CString(m_strName), kViewNameFlags))
        return true;
    IssueMessage(L"You must specify a valid name for the Issue View", ISSUE_MSG_WARNING,
                 GetWizard());
    return false;
}

// New depends on the check box alone, while Edit and Delete share one update handler because both
// also need a selected row.
wxBEGIN_EVENT_TABLE(CNewIssueViewFilterPg, CWizardPage)
    EVT_BUTTON(kWizCmdNew, CNewIssueViewFilterPg::OnNew)
        EVT_BUTTON(kWizCmdEdit, CNewIssueViewFilterPg::OnAmend)
            EVT_BUTTON(kWizCmdDelete, CNewIssueViewFilterPg::OnDelete)
                EVT_CHECKBOX(kWizCmdExclude, CNewIssueViewFilterPg::OnExclude)
                    EVT_UPDATE_UI(kWizCmdNew, CNewIssueViewFilterPg::OnUpdateNew)
                        EVT_UPDATE_UI(kWizCmdEdit, CNewIssueViewFilterPg::OnUpdateSelected)
                            EVT_UPDATE_UI(kWizCmdDelete, CNewIssueViewFilterPg::OnUpdateSelected)
                                wxEND_EVENT_TABLE()

                                    CNewIssueViewFilterPg::CNewIssueViewFilterPg(
                                        CNewIssueViewWizard* wizard, const VRO::TIssueType& type,
                                        TConnectionRef connection)
    : CWizardPage(
          wizard, VCM::CString(wxString::Format(L"Select '%s' Issues", type.Name.c_str())),
          VCM::CString(wxString::Format(L"Which '%s' issues would you like the View to Contain?",
                                        type.Name.c_str()))),
      m_pWizard(wizard)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // The connection parameter is this page's own copy, so moving it into the grid leaves the one
    // Run hands to the next page intact. The type ID ties the grid to the issue type of this page.
    m_pGrid = new CIssueExpressionsGrid(this, std::move(connection), type.ID, wxDefaultPosition,
                                        wxDefaultSize, VCM::CString());
    // Room for a few conditions: the grid's own best size is that of its rows, none for a new
    // view, and the wizard fitted to that showed a single row.
    m_pGrid->SetMinSize(
        wxSize(360, m_pGrid->GetColLabelSize() + 4 * m_pGrid->GetDefaultRowSize() + 4));
    // Proportion 1 gives the grid the spare height; the button row below keeps its natural size.
    sizer->Add(m_pGrid, 1, wxEXPAND | wxBOTTOM, 10);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxButton(this, kWizCmdNew, L"New"));
    row->Add(new wxButton(this, kWizCmdEdit, L"Edit"));
    row->Add(new wxButton(this, kWizCmdDelete, L"&Delete"));
    row->Add(new wxCheckBox(this, kWizCmdExclude, L"Exclude all issues of this type from the view",
                            wxDefaultPosition, wxDefaultSize, 0, wxGenericValidator(&m_bExclude)),
             0, wxALIGN_CENTER_VERTICAL | wxLEFT, 10);
    sizer->Add(row, 0, wxEXPAND);
    SetSizer(sizer);
    Layout();
}

void CNewIssueViewFilterPg::OnNew(wxCommandEvent&)
{
    m_pGrid->DoNew();
}

void CNewIssueViewFilterPg::OnAmend(wxCommandEvent&)
{
    m_pGrid->DoAmend();
}

// Any answer but Yes leaves the conditions as they are.
void CNewIssueViewFilterPg::OnDelete(wxCommandEvent&)
{
    if (IssueMessage(L"Are you sure you want to delete the selected filter(s)?", ISSUE_MSG_DELETE,
                     GetWizard(), L"Delete Filters", L"MsgIssueViewDeleteNewFilter") == wxID_YES)
        m_pGrid->DoDelete();
}

// Sets the member at once, without waiting for the check box's validator to transfer it, because
// the update handlers read it while the page is still shown. Disabling the grid keeps its
// conditions, so they are back when the box is cleared.
void CNewIssueViewFilterPg::OnExclude(wxCommandEvent& event)
{
    m_bExclude = event.IsChecked();
    m_pGrid->Enable(!m_bExclude);
}

void CNewIssueViewFilterPg::OnUpdateNew(wxUpdateUIEvent& event)
{
    event.Enable(!m_bExclude);
}

// wxWidgets sends update events again and again, so the buttons follow the selection without this
// page handling selection changes.
void CNewIssueViewFilterPg::OnUpdateSelected(wxUpdateUIEvent& event)
{
    event.Enable(!m_bExclude && m_pGrid->IsSelection());
}

// Going back checks and stores nothing. Any other direction first turns the grid's conditions into
// text, and Finish then also checks the wizard as a whole.
bool CNewIssueViewFilterPg::OnExit(CWizard::TDirection direction)
{
    if (direction == CWizard::DIRECTION_BACKWARD)
        return true;
    // An excluded page skips the grid and keeps whatever filter it stored before; OnFinished
    // leaves such a page out, so that text is not used.
    if (!m_bExclude)
    {
        // Read into a local first: when GetFilter refuses, the page stays and m_strFilter still
        // holds the last accepted filter.
        VCM::CString text;
        if (!m_pGrid->GetFilter(text, true))
            return false;
        m_strFilter = text;
    }
    // Asked only on Finish, as a later page may still include its type. With three types, two
    // excluded pages are accepted; with all three excluded the wizard stays open.
    if (direction == CWizard::DIRECTION_FINISH && !m_pWizard->CheckTypeIncluded())
    {
        IssueMessage(L"The issue view must include at least one issue type.", ISSUE_MSG_WARNING,
                     GetWizard());
        return false;
    }
    return true;
}

// ---- the view wizard ------------------------------------------------------------------------

CNewIssueViewWizard::CNewIssueViewWizard(wxWindow* parent, CReposNodeFactory* factory,
                                         unsigned int userID, unsigned int parentID)
    : CWizard(parent, L"Issue View Wizard", WizardHelp().wc_str(), L"WizIssueView", kWizViewImage,
              CDlgConfig::SIZE_MEDIUM),
      m_pFactory(factory), m_nUserID(userID), m_nParentID(parentID)
{
}

CNewIssueViewWizard::~CNewIssueViewWizard() = default;

// Without pages the answer is false too, though Run gives up before the wizard is shown in that
// case.
bool CNewIssueViewWizard::CheckTypeIncluded() const
{
    for (const auto& entry : m_mFilterPgs)
        if (!entry.second->Exclude())
            return true;
    return false;
}

// Meant to be called once for each wizard object: m_mFilterPgs and m_aOrder are filled here and
// never emptied.
bool CNewIssueViewWizard::Run()
{
    m_pNamePg = new CNewIssueViewNamePg(this);
    TIssueConnection connection = IssuesConnectionNow(m_pFactory);
    // Stays empty when there is no connection, when the read fails or when the list is incomplete.
    // An empty list ends the run below with a message instead of showing a wizard.
    std::vector<VRO::TIssueType> types;
    if (connection.IsOk())
        RunIssueCall(m_pFactory, L"Reading the issue types...",
                     [&](VRO::CReposView&, VRM::CConnection& online)
                     {
                         auto list = online.GetIssueTypeEnum().DynamicCast<VRO::CIssueTypeEnum>();
                         if (!list.IsOk())
                             return;
                         // One record is reused for the whole walk, so each type is copied into
                         // the vector before the next step overwrites it.
                         VRO::TIssueType type;
                         TARNIX::__POSITION* pos = nullptr;
                         for (bool more = list->GetFirst(type, pos); more;
                              more = list->GetNext(type, pos))
                             types.push_back(type);
                         if (!list->IsComplete())
                             types.clear(); // a list cut short offers no types
                     });
    CWizardPage* previous = m_pNamePg;
    // The pages are made from the copied types once the call has returned, not inside its
    // callback.
    for (const VRO::TIssueType& type : types)
    {
        // A type listed twice gets one page: IDs 9, 4, 9 give two pages, 9 and then 4.
        if (m_mFilterPgs.count(type.ID))
            continue;
        auto* page = new CNewIssueViewFilterPg(this, type, connection);
        CWizardPage::Chain(previous, page);
        previous = page;
        // The map sorts by ID and so loses the order of the chain; m_aOrder keeps it. For types
        // listed as 9, 4 the map yields 4, 9 and the vector 9, 4.
        m_mFilterPgs[type.ID] = page;
        m_aOrder.push_back(page);
    }
    if (m_mFilterPgs.empty())
    {
        IssueMessage(L"You must create an issue type before creating an issue view.");
        return false;
    }
    return CWizard::Run(m_pNamePg);
}

bool CNewIssueViewWizard::OnFinished()
{
    VRO::TIssueView record;
    record.ID = 0;
    record.ParentID = m_nParentID;
    record.Name = m_pNamePg->GetViewName();
    record.IsView = true;
    // Walks the map, so the record is filled by ascending type ID and not in page order. TypeIDs
    // and Filters are parallel: entry i of one belongs to entry i of the other, so they must grow
    // together. With types 4, 7 and 9 and 7 excluded, TypeIDs is 4, 9 and Filters holds the texts
    // of pages 4 and 9.
    for (const auto& [typeID, page] : m_mFilterPgs)
        if (!page->Exclude())
        {
            record.TypeIDs.Add(typeID);
            record.Filters.Add(page->GetViewFilter());
        }
    (void)m_nUserID;
    return AddNewIssueView(m_pFactory, record);
}

// ---- the folder wizard ----------------------------------------------------------------------

CNewIssueViewFolderNamePg::CNewIssueViewFolderNamePg(CNewIssueViewFolderWizard* wizard)
    : CWizardPage(wizard, L"Select Name",
                  L"What would you like the Issue View Folder to be called?")
{
    LayOutNamePage(this, &m_strName, wxDefaultSize);
}

// This is the wizard's only page, so the name is checked on Finish; any other direction passes
// unchecked.
bool CNewIssueViewFolderNamePg::OnExit(CWizard::TDirection direction)
{
    if (direction != CWizard::DIRECTION_FINISH ||
        VCM::IsValidFieldName(VCM::CString(m_strName), kViewNameFlags))
        return true;
    IssueMessage(L"You must specify a valid issue folder name", ISSUE_MSG_WARNING, GetWizard());
    return false;
}

CNewIssueViewFolderWizard::CNewIssueViewFolderWizard(wxWindow* parent, CReposNodeFactory* factory,
                                                     unsigned int userID, unsigned int parentID)
    : CWizard(parent, L"Issue View Folder Wizard", WizardHelp().wc_str(), L"WizIssueViewFolder",
              kWizFolderImage, CDlgConfig::SIZE_MEDIUM),
      m_pFactory(factory), m_nUserID(userID), m_nParentID(parentID)
{
}

CNewIssueViewFolderWizard::~CNewIssueViewFolderWizard() = default;

// Needs no connection to start. An offline repository is noticed only when Finish tries to add the
// record.
bool CNewIssueViewFolderWizard::Run()
{
    m_pNamePg = new CNewIssueViewFolderNamePg(this);
    return CWizard::Run(m_pNamePg);
}

bool CNewIssueViewFolderWizard::OnFinished()
{
    VRO::TIssueView record;
    record.ID = 0;
    record.ParentID = m_nParentID;
    record.Name = m_pNamePg->GetFolderName();
    // Marks the record as a folder, which is how the tree's listing tells it from a view. TypeIDs
    // and Filters are left unset, as a folder has neither.
    record.IsView = false;
    (void)m_nUserID;
    return AddNewIssueView(m_pFactory, record);
}

} // namespace TARNIX::VWX
