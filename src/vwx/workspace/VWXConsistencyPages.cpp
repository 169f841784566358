/*
 * Implements the wizard pages on which a user chooses which kinds of file difference to look for,
 * ticks rows among the results and moves on to the farewell page. The welcome page turns its check
 * boxes into stored option bits and starts the comparison on a forward exit. The result pages
 * share a base that owns a check list and the node behind it: SetFiles fills the node, idle time
 * updates the list, and the GetSelected methods read the ticked rows back. Page order is not fixed
 * here, since each page asks the wizard for its neighbour and falls back to the welcome or
 * farewell page.
 */
#include "vwxworkspace/VWXConsistencyWizard.h"

#include "vro/VROOptionsConfig.h"
#include "vrw/VRWWorkspace.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/dialogs/VWXWindowPlace.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/views/VWXListView.h"
#include "vwxworkspace/VWXConsistencyResults.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/valgen.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

namespace
{
constexpr int kCheckAll = 20302;
constexpr int kUncheckAll = 20167;
constexpr int kDeleteFiles = 20393;
constexpr int kGetFiles = 20394;
} // namespace

// ---- welcome ----

CConsistencyWelcomeWizPage::CConsistencyWelcomeWizPage(CConsistencyWizard* wizard,
                                                       unsigned int modes)
    : CWizardPage(wizard, L"CheckConsistencyWelcomePg", L"Welcome to the Consistency Check Wizard",
                  L"This wizard will guide you through correcting any file inconsistencies"),
      m_pWizard(wizard), m_nModes(modes)
{
    // Runs before the boxes are set up, so that the members hold their starting values and the
    // writable rule further down can still override m_bWriteable. Called later, it would overwrite
    // that rule.
    InitializeChecks(modes);
    // The cast gives null when the control is absent or is not a check box. IntegrateCheckBox
    // ignores null, so the matching member then keeps the value set by InitializeChecks.
    auto box = [this](const char* name)
    { return dynamic_cast<wxCheckBox*>(FindWindow(XRCID(name))); };
    IntegrateCheckBox(box("chkNew"), &m_bNew);
    IntegrateCheckBox(box("chkEdit"), &m_bEdited);
    IntegrateCheckBox(box("chkMissing"), &m_bMissing);
    IntegrateCheckBox(box("chkUnchanged"), &m_bUnchanged);
    IntegrateCheckBox(box("chkReadonly"), &m_bReadonly);
    IntegrateCheckBox(box("chkWritable"), &m_bWriteable);
    VCM::TObjectRef<VRW::CWorkspace> workspace = wizard->GetWorkspace();
    if (workspace.IsOk() && !workspace.GetObject()->IsReadOnly())
    {
        // Checked-in files are not kept read-only here: nothing to check, and the stored bit
        // is left as the user set it for other workspaces.
        m_bWritableAllowed = false;
        // Clears only the choice for this run. OnExit looks at m_bWritableAllowed and puts the
        // stored bit back when it saves.
        m_bWriteable = false;
        if (wxCheckBox* writable = box("chkWritable"))
            writable->Disable();
    }
    // A ticked box means m_bQuick is true, while the stored bit 0x40 has the opposite sense:
    // ticked is saved as a clear bit.
    IntegrateCheckBox(box("chkForce"), &m_bQuick);
    // The button can be used only when a filters opener has been registered with the wizard class.
    if (wxWindow* filters = FindWindow(XRCID("btnFilters")))
        filters->Enable(static_cast<bool>(CConsistencyWizard::GetFiltersOpener()));
    Bind(wxEVT_CHECKBOX, &CConsistencyWelcomeWizPage::OnNewChecked, this, XRCID("chkNew"));
    Bind(wxEVT_BUTTON, &CConsistencyWelcomeWizPage::OnBtnFilters, this, XRCID("btnFilters"));
}

// The choices come from one of two sources. With bit 0 of modes set they are fixed to new files
// plus m_bQuick and the stored options are ignored; otherwise they are decoded from the stored
// flags. For example, 0x43 turns on m_bNew and m_bEdited and, because 0x40 is set, turns m_bQuick
// off.
void CConsistencyWelcomeWizPage::InitializeChecks(unsigned int modes)
{
    if (modes & 1)
    {
        m_bNew = true;
        m_bEdited = m_bMissing = m_bUnchanged = m_bReadonly = m_bWriteable = false;
        m_bQuick = true;
    }
    else
    {
        const unsigned int flags = VRO::COptionsConfig().GetConsistencyCheckFlags();
        m_bNew = (flags & 0x01) != 0;
        m_bEdited = (flags & 0x02) != 0;
        m_bMissing = (flags & 0x04) != 0;
        m_bUnchanged = (flags & 0x08) != 0;
        m_bReadonly = (flags & 0x10) != 0;
        m_bWriteable = (flags & 0x20) != 0;
        m_bQuick = (flags & 0x40) == 0;
    }
    // Brings the filter controls in line with the starting value, as no click event has been sent
    // yet.
    DoNewChecked(m_bNew);
}

void CConsistencyWelcomeWizPage::IntegrateCheckBox(wxCheckBox* box, bool* value)
{
    // SetValidator keeps its own clone, so a temporary will do. The clone holds the pointer, which
    // must therefore stay valid as long as values are transferred between the box and the member.
    if (box && value)
        box->SetValidator(wxGenericValidator(value));
}

// Shows or hides the filter controls, then enlarges the page and the wizard by the same amounts if
// the contents no longer fit. It never shrinks them: with a best size of 420x300 and a current
// size of 400x310, dx is 20 and dy is 0, so both only get 20 wider.
void CConsistencyWelcomeWizPage::DoNewChecked(bool show)
{
    for (const char* name : {"stcFilters", "btnFilters"})
        if (wxWindow* window = FindWindow(XRCID(name)))
            window->Show(show);
    Layout();
    const wxSize best = GetBestSize();
    const wxSize now = GetSize();
    const int dx = std::max(0, best.x - now.x);
    const int dy = std::max(0, best.y - now.y);
    if (dx > 0 || dy > 0)
    {
        SetSize(now.x + dx, now.y + dy);
        CWizard* wizard = GetWizard();
        const wxSize outer = wizard->GetSize();
        wizard->SetSize(outer.x + dx, outer.y + dy);
        // The constructor also comes through here, when the wizard may not be on screen yet; its
        // position is adjusted only once it is visible.
        if (wizard->IsShown())
            KeepGrownOnDisplay(wizard);
    }
}

void CConsistencyWelcomeWizPage::OnNewChecked(wxCommandEvent& event)
{
    // Uses the state carried by the event, because a click alone does not write m_bNew; the
    // validator does that on a later transfer.
    DoNewChecked(event.IsChecked());
    event.Skip();
}

void CConsistencyWelcomeWizPage::OnBtnFilters(wxCommandEvent&)
{
    if (const auto& opener = CConsistencyWizard::GetFiltersOpener())
        opener(this, m_pWizard->GetWorkspaceID());
}

// The reverse of the decoding in InitializeChecks, and the two must use the same bits. New and
// missing with m_bQuick off give 0x01 | 0x04 | 0x40 = 0x45. The value starts at zero, so a bit not
// named here is not carried over when the flags are saved.
unsigned int CConsistencyWelcomeWizPage::GetStoredFlags() const
{
    unsigned int flags = 0;
    if (m_bNew)
        flags |= 0x01;
    if (m_bEdited)
        flags |= 0x02;
    if (m_bMissing)
        flags |= 0x04;
    if (m_bUnchanged)
        flags |= 0x08;
    if (m_bReadonly)
        flags |= 0x10;
    if (m_bWriteable)
        flags |= 0x20;
    if (!m_bQuick)
        flags |= 0x40;
    return flags;
}

CWizardPage* CConsistencyWelcomeWizPage::GetNext()
{
    // Result pages pass their own index here; -1 stands for the place before index 0. If no result
    // page is to be shown, the farewell page follows directly.
    CWizardPage* next = m_pWizard->NextResultPage(-1);
    return next ? next : m_pWizard->GetFwellPage();
}

bool CConsistencyWelcomeWizPage::OnEnter(CWizard::TDirection direction)
{
    // With the fixed choices there is nothing to ask, so a forward entry acts at once as if the
    // user had moved on. Coming back to the page does not trigger this. The result of OnExit is
    // not used, and the page is entered either way.
    if ((m_nModes & 1) && direction == CWizard::DIRECTION_FORWARD)
        OnExit(direction);
    return true;
}

// Saves the choices whatever the direction, then lets a forward exit pass only if the wizard has
// already checked this very choice. Otherwise it starts the check and returns false.
bool CConsistencyWelcomeWizPage::OnExit(CWizard::TDirection direction)
{
    Validate();
    // The fixed choices of mode bit 0 are not the user's own, so they must not replace the stored
    // ones.
    if ((m_nModes & 1) == 0)
    {
        unsigned int flags = GetStoredFlags();
        if (!m_bWritableAllowed)
        {
            // A disabled box keeps the stored bit.
            flags &= ~0x20u;
            // Example: with 0x21 stored and only new, missing and m_bQuick chosen, the boxes give
            // 0x05 and the saved value becomes 0x25.
            flags |= VRO::COptionsConfig().GetConsistencyCheckFlags() & 0x20u;
        }
        VRO::COptionsConfig().SetConsistencyCheckFlags(flags);
    }
    if (direction != CWizard::DIRECTION_FORWARD)
        return true;
    // A changed choice compares again: the lists shown are those of what is asked.
    if (m_pWizard->HasCheckedTheChoice())
        return true;
    m_pWizard->Start();
    return false;
}

// ---- the result pages ----

CConsistencyWizPageBase::CConsistencyWizPageBase(CConsistencyWizard* wizard, int index,
                                                 const wchar_t* title, const wchar_t* question,
                                                 const wchar_t* description, bool header,
                                                 int helpSection)
    : CWizardPage(wizard, title, question), m_pWizard(wizard), m_nIndex(index),
      m_nHelpSection(helpSection), m_strDescription(description)
{
    // The list and buttons are created here but put into a sizer only in OnCreateControls, which
    // lets a derived page arrange them in its own way.
    m_pList = new CListView(this, CPerspectivePtr(), 0, wxID_ANY,
                            header ? wxLC_REPORT : (wxLC_REPORT | wxLC_NO_HEADER), 1);
    if (!header)
        m_pList->SetShowHeaderIfNecessary(false);
    m_pList->EnableChecks(true);
    m_pList->Initialise();
    m_pCheckAll = new wxButton(this, kCheckAll, L"Check All");
    m_pUncheckAll = new wxButton(this, kUncheckAll, L"Uncheck All");
    // Button clicks travel up to the parent window, so the page can bind them by id. Capturing
    // this is sound because the binding belongs to the page itself.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { m_pList->CheckAllItems(true); }, kCheckAll);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { m_pList->CheckAllItems(false); }, kUncheckAll);
    Bind(wxEVT_IDLE, &CConsistencyWizPageBase::OnIdle, this);
}

CConsistencyWizPageBase::~CConsistencyWizPageBase()
{
    // The list is told to leave while the node it shows still exists; only then is the node, which
    // the page owns, given up.
    if (m_pList)
        m_pList->OnNavigateAway(true);
    if (m_pNode)
        m_pNode->Delete();
}

CConsistencyResultsNode* CConsistencyWizPageBase::GetResultsNode() const
{
    // Null means either that no node has been set or that the node is of another class, as on the
    // renamed page. Callers must test for both with the one check.
    return dynamic_cast<CConsistencyResultsNode*>(m_pNode);
}

// Takes ownership of the node. Passing the current node again must do nothing, or the node in use
// would be deleted.
void CConsistencyWizPageBase::SetNode(CNode* node)
{
    if (node == m_pNode)
        return;
    // The list switches to the new node before the old one is deleted, so that it is not left
    // showing a deleted node.
    m_pList->SetNode(CNodePtr(node));
    if (m_pNode)
        m_pNode->Delete();
    m_pNode = node;
}

void CConsistencyWizPageBase::AddListAndButtons(wxSizer* sizer, int buttonBorder)
{
    if (!m_strDescription.empty())
        sizer->Add(new wxStaticText(this, wxID_ANY, m_strDescription), 0, wxBOTTOM, 10);
    sizer->Add(m_pList, 1, wxEXPAND);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    // The border is applied to the facing sides of both buttons, so the gap between them is twice
    // buttonBorder: 20 pixels for 10, none for 0.
    buttons->Add(m_pCheckAll, 0, wxTOP | wxRIGHT, buttonBorder);
    buttons->Add(m_pUncheckAll, 0, wxTOP | wxLEFT, buttonBorder);
    sizer->Add(buttons, 0, wxBOTTOM, 2);
}

void CConsistencyWizPageBase::OnCreateControls()
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    AddListAndButtons(sizer, 10);
    SetSizer(sizer);
    Layout();
}

CWizardPage* CConsistencyWizPageBase::GetNext()
{
    CWizardPage* next = m_pWizard->NextResultPage(m_nIndex);
    return next ? next : m_pWizard->GetFwellPage();
}

CWizardPage* CConsistencyWizPageBase::GetPrev()
{
    CWizardPage* prev = m_pWizard->PrevResultPage(m_nIndex);
    return prev ? prev : m_pWizard->GetWelcomePage();
}

void CConsistencyWizPageBase::GetHelp()
{
    if (CFrameBase* frame = wxGetApp().GetFrame())
        frame->LaunchHelp(CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::CHAPTER_CONSISTENCY,
                                                           m_nHelpSection, VCM::CString()));
}

void CConsistencyWizPageBase::SetFiles(const VCM::CArray<VCM::CFilePath>& files, unsigned int type,
                                       bool fileTypes)
{
    SetFiles(files, VCM::CArray<VCM::CFilePath>(), type, fileTypes);
}

// The node is created on the first call and reused afterwards, so fileTypes counts only that first
// time; later calls replace the rows but not the number of columns.
void CConsistencyWizPageBase::SetFiles(const VCM::CArray<VCM::CFilePath>& files,
                                       const VCM::CArray<VCM::CFilePath>& folders,
                                       unsigned int type, bool fileTypes,
                                       const VCM::CArray<VCM::CString>* types)
{
    CConsistencyResultsNode* results = GetResultsNode();
    if (!results)
    {
        results = new CConsistencyResultsNode(m_pWizard->GetWorkspace(), fileTypes);
        SetNode(results);
    }
    results->SetResults(files, folders, type, types);
    // SetResults only fills the node's own arrays. The refresh has to follow it so that the new
    // rows become the node's children.
    results->Refresh(-1, true, false);
    PopulateList();
}

// Updates the list at idle time, so several requests made before then cost a single update.
void CConsistencyWizPageBase::OnIdle(wxIdleEvent& event)
{
    event.Skip();
    if (!m_bListNeedsRefresh)
        return;
    // Cleared before the work starts, so that a request made during the update is kept for the
    // next idle event.
    m_bListNeedsRefresh = false;
    if (m_pList->HasBeenPopulated())
        m_pList->DoRefresh();
    else
        m_pList->PopulateIfNecessary(true);
}

// True only if at least one row is ticked; a list whose rows are all unticked counts as having
// none. It reads the generic children, so it works for the renamed page's node as well.
bool CConsistencyWizPageBase::HasItems() const
{
    if (!m_pNode)
        return false;
    const VCM::CArray<CNodePtr>& children = m_pNode->GetChildren();
    for (int i = 0; i < children.GetSize(); ++i)
        if (children[i].IsOk() && children[i]->IsChecked())
            return true;
    return false;
}

// Without a results node the array is left as the caller passed it, not emptied.
void CConsistencyWizPageBase::GetSelectedFiles(VCM::CArray<VCM::CFilePath>& files)
{
    if (CConsistencyResultsNode* results = GetResultsNode())
        results->GetSelectedFiles(files);
}

void CConsistencyWizPageBase::GetSelectedFiles(VCM::CArray<VCM::CFilePath>& files,
                                               VCM::CArray<VCM::CString>& types)
{
    CConsistencyResultsNode* results = GetResultsNode();
    if (!results)
        return;
    // Both calls walk the same rows with the same test, so entry i of types belongs to entry i of
    // files.
    results->GetSelectedFiles(files);
    results->GetSelectedFileTypes(types);
}

void CConsistencyWizPageBase::GetSelectedFolders(VCM::CArray<VCM::CFilePath>& folders)
{
    if (CConsistencyResultsNode* results = GetResultsNode())
        results->GetSelectedFolders(folders);
}

// ---- missing ----

CConsistencyMissingWizPage::CConsistencyMissingWizPage(CConsistencyWizard* wizard)
    : CConsistencyWizPageBase(wizard, CConsistencyWizard::PAGE_MISSING, L"Missing Files",
                              L"The following files are missing but have not been deleted.",
                              L"Check the files you want to mark as deleted or get from the "
                              L"server.",
                              false, 6)
{
}

void CConsistencyMissingWizPage::OnCreateControls()
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    AddListAndButtons(sizer, 0);
    sizer->Add(new wxStaticText(this, wxID_ANY,
                                L"Do you want to mark these files as deleted or get the files "
                                L"from the server?"),
               0, wxTOP, 10);
    auto* radios = new wxBoxSizer(wxHORIZONTAL);
    // wxRB_GROUP starts a new group that the next radio button joins, which makes the two exclude
    // each other.
    auto* remove = new wxRadioButton(this, kDeleteFiles, L"&Delete Files", wxDefaultPosition,
                                     wxDefaultSize, wxRB_GROUP);
    remove->SetValidator(wxGenericValidator(&m_bDeleteFiles));
    auto* get = new wxRadioButton(this, kGetFiles, L"&Get Files");
    get->SetValidator(wxGenericValidator(&m_bGetFiles));
    radios->Add(remove, 0, wxTOP | wxRIGHT, 10);
    radios->Add(get, 0, wxTOP | wxLEFT, 10);
    sizer->Add(radios, 0);
    SetSizer(sizer);
    Layout();
    // A stored 0 selects getting the files and any other value selects deleting. The member is set
    // before TransferDataToWindow, which copies it into the radio buttons.
    if (VRO::COptionsConfig().GetConsistencyWizResOpt(1) == 0)
        m_bGetFiles = true;
    else
        m_bDeleteFiles = true;
    TransferDataToWindow();
}

bool CConsistencyMissingWizPage::OnExit(CWizard::TDirection direction)
{
    // Going back stores nothing. Getting is saved as 0 and deleting as 1, matching what
    // OnCreateControls reads; if neither is set, 0 is saved.
    if (direction == CWizard::DIRECTION_FORWARD || direction == CWizard::DIRECTION_FINISH)
        VRO::COptionsConfig().SetConsistencyWizResOpt(1,
                                                      m_bGetFiles ? 0 : (m_bDeleteFiles ? 1 : 0));
    return true;
}

// ---- renamed ----

CConsistencyRenamedWizPage::CConsistencyRenamedWizPage(CConsistencyWizard* wizard)
    : CConsistencyWizPageBase(wizard, CConsistencyWizard::PAGE_RENAMED, L"Renamed Files",
                              L"The following files have been renamed or moved to a different "
                              L"folder.",
                              L"Check the files you want to move.", true, 6)
{
}

CConsistencyRenamedResultsNodePtr CConsistencyRenamedWizPage::GetRenamedResultsNode() const
{
    return CConsistencyRenamedResultsNodePtr(CNodePtr(GetNode()));
}

void CConsistencyRenamedWizPage::SetFiles(const VCM::CArray<VCM::CFilePath>& newPaths,
                                          const VCM::CArray<VCM::CFilePath>& oldPaths)
{
    CConsistencyRenamedResultsNodePtr results = GetRenamedResultsNode();
    if (!results.IsOk())
    {
        results = new CConsistencyRenamedResultsNode();
        // Hands the new node to the page, which owns it from here on and reuses it for later
        // calls.
        SetNode(results.GetNode());
    }
    results->SetResults(newPaths, oldPaths);
    results->Refresh(-1, true, false);
    PopulateList();
}

void CConsistencyRenamedWizPage::GetSelectedFiles(VCM::CArray<VCM::CFilePath>& newPaths,
                                                  VCM::CArray<VCM::CFilePath>& oldPaths) const
{
    CConsistencyRenamedResultsNodePtr results = GetRenamedResultsNode();
    if (results.IsOk())
        results->GetSelectedFiles(newPaths, oldPaths);
    else
    {
        // Unlike the base page's version, this empties both arrays when there is no node, so the
        // caller does not read old pairs.
        newPaths.RemoveAll();
        oldPaths.RemoveAll();
    }
}

// ---- farewell ----

CConsistencyFwellWizPage::CConsistencyFwellWizPage(CConsistencyWizard* wizard)
    : CWizardFarewellPage(wizard, L"Completing the Consistency Check Wizard",
                          L"The details are shown below"),
      m_pWizard(wizard)
{
}

CWizardPage* CConsistencyFwellWizPage::GetPrev()
{
    // PAGE_COUNT takes the place of a page index, so the search runs back from the end, as the
    // welcome page's -1 starts it from the front.
    CWizardPage* prev = m_pWizard->PrevResultPage(CConsistencyWizard::PAGE_COUNT);
    return prev ? prev : m_pWizard->GetWelcomePage();
}

} // namespace TARNIX::VWX
