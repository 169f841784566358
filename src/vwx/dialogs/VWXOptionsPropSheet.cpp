/*
 * Builds the options sheet and implements its Workspace, Submit, Update, Adding Files and Fetch
 * Counts pages. Each page copies settings from a VRO::COptionsConfig into its members and attaches
 * validators that point at those members, so the validators carry values between controls and
 * members. OnOk and DoOk work mainly on the members: OnOk may refuse a value, and DoOk writes the
 * members through a fresh COptionsConfig. The values must therefore have been transferred from the
 * window before either runs, and DoOk relies on the checks OnOk has made. The Workspace radio
 * buttons are the exception, being read directly from the controls.
 */
#include "vwx/dialogs/VWXOptionsPropSheet.h"

#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/frame/VWXFrameBase.h"

#include <wx/checkbox.h>
#include <wx/dirdlg.h>
#include <wx/filename.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treebook.h>
#include <wx/valgen.h>
#include <wx/valtext.h>
#include <wx/xrc/xmlres.h>

#include <cwchar>
#include <unistd.h>

namespace TARNIX::VWX
{

namespace
{
// Digits a fetch count may have.
constexpr int kFetchCountDigits = 5;
} // namespace

namespace
{

constexpr int OPTIONS_IMAGE = 46;
constexpr long STYLE_WARNING = wxOK | wxICON_EXCLAMATION;

// Returns the answer of DisplayMessage, which matters only where a caller offers a choice: the
// database directory prompt compares it with wxID_OK, while the plain warnings ignore it.
int ShowMessage(const wxString& text, long style = STYLE_WARNING, const wchar_t* caption = L"",
                const wchar_t* key = L"")
{
    return wxGetApp().DisplayMessage(VCM::CString(text), style, nullptr, caption, key);
}

// The window of that name among the page's children, when it is of that kind.
template <typename T>
T* FindCtrl(wxWindow* page, const char* name)
{
    // A name that is not found and a control of another class both end as null, so callers test
    // the result before using it.
    return dynamic_cast<T*>(page->FindWindow(XRCID(name)));
}

// The validator keeps the pointer, not a copy of the flag, so the flag must outlive the check box;
// callers pass members of the page. If the box is not found, the flag keeps its loaded value and
// DoOk writes that value back.
void BindFlag(wxWindow* page, const char* name, bool* flag)
{
    if (auto* box = FindCtrl<wxCheckBox>(page, name))
        box->SetValidator(wxGenericValidator(flag));
}

// The leading decimal number of a text, as the C library reads it: optional sign and digits;
// anything else ends it, no digits give 0.
long ToNumber(const wxString& text)
{
    // For example, "12x" gives 12 and "-5" gives -5. A number too large for long is clamped to the
    // largest long, so an upper limit tested by the caller still catches it.
    return std::wcstol(text.wc_str(), nullptr, 10);
}

// A folder this user can list and create files in.
bool IsUsableFolder(const wxString& folder)
{
    // The directory test comes first because access alone would also accept an ordinary file with
    // these permissions. On a folder, X_OK is the right to reach the entries inside it.
    return wxFileName::DirExists(folder) && ::access(folder.fn_str(), R_OK | W_OK | X_OK) == 0;
}

} // namespace

// ---- the sheet ----

COptionsPropSheet::COptionsPropSheet(wxWindow* parent)
    : CTreeBookPropertySheet(parent, L"Tarnix Options", HelpLocation(1).c_str(),
                             L"OptionsPropSheet", OPTIONS_IMAGE, CDlgConfig::SIZE_LARGE)
{
    // The order of these calls is the order in the tree, and the last argument selects Workspace
    // as the page shown first. The node number expanded below depends on this order.
    AddPage(new COptionsPropSheetGenPg(this), _("Workspace"), true);
    AddPage(new COptionsPropSheetSubmitPg(this), _("Submit"), false);
    AddPage(new COptionsPropSheetIntegrationPg(this), _("Update"), false);
    AddPage(new COptionsPropSheetAddingFilesPg(this), _("Adding Files"), false);
    AddPage(new COptionsPropSheetFetchCountPg(this), _("Fetch Counts"), false);
    StartCategory(_("File"));
    AddSubPage(new COptionsPropSheetMIMEPg(this), _("Preferences"), false);
    AddSubPage(new COptionsPropSheetChangeColourPg(this), _("Colours"), false);
    AddPage(new COptionsPropSheetFindPg(this), _("Find"), false);
    AddPage(new COptionsPropSheetWindowsPg(this), _("Window"), false);
    // Nodes count from 0: Workspace, Submit, Update, Adding Files and Fetch Counts take 0 to 4, so
    // the File category is 5. Adding or removing a page ahead of it means changing this number.
    if (wxTreebook* book = GetTreebook())
        book->ExpandNode(5);
}

COptionsPropSheet::~COptionsPropSheet() = default;

// Static, so that the sheet's constructor can call it for a base class argument, before the object
// itself exists.
VCM::CString COptionsPropSheet::HelpLocation(int section)
{
    return CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::CHAPTER_OPTIONS, section,
                                            VCM::CString());
}

// ---- Workspace ----

COptionsPropSheetGenPg::COptionsPropSheetGenPg(COptionsPropSheet* sheet)
    : CPropertySheetPageBase(sheet, L"GeneralOptions"), m_pSheet(sheet)
{
    // Command events travel from a control up to its parents, so binding on the page is enough and
    // can be done before the controls exist. The radio handler takes no id and serves both
    // workspace buttons; the two browse buttons are told apart by id.
    Bind(wxEVT_RADIOBUTTON, &COptionsPropSheetGenPg::OnRadioButton, this);
    Bind(wxEVT_BUTTON, &COptionsPropSheetGenPg::OnSelectWorkspaceDir, this,
         XRCID("btnSelWorkspaceDir"));
    Bind(wxEVT_BUTTON, &COptionsPropSheetGenPg::OnSelectDatabaseDir, this,
         XRCID("btnSelDatabaseDir"));
}

// Loads the options, then attaches the validators. The radio buttons have no validator, so their
// state is set here by hand and read back through UseWorkspaceDir.
void COptionsPropSheetGenPg::OnCreateControls()
{
    VRO::COptionsConfig options;
    m_bShowChanges = options.ShowChangesCountInWS();
    m_bShowDeletes = options.ShowDeletedMappingItems();
    m_bUpdatePreviews = options.GetUpdatePreviews();
    m_bWSMonAutoConnect = options.GetWSMonAutoConnect();
    BindFlag(this, "chkShowChanges", &m_bShowChanges);
    BindFlag(this, "chkShowDeletes", &m_bShowDeletes);
    BindFlag(this, "chkUpdatePreviews", &m_bUpdatePreviews);
    BindFlag(this, "chkWSMon", &m_bWSMonAutoConnect);
    m_pHome = FindCtrl<wxRadioButton>(this, "btnWorkspaceHome");
    m_pFolder = FindCtrl<wxRadioButton>(this, "btnWorkspaceDir");
    m_strWorkspaceDir = options.GetDefaultWorkspaceDir();
    if (auto* field = FindCtrl<wxTextCtrl>(this, "edtWorkspaceDir"))
        field->SetValidator(wxGenericValidator(&m_strWorkspaceDir));
    // A stored directory means the folder choice was in use; with none stored the buttons stay as
    // they were created. This has to happen before EnableDisableCtrls, which reads the home button
    // to decide whether the directory field is usable.
    if (m_pHome && m_pFolder && !m_strWorkspaceDir.empty())
    {
        m_pHome->SetValue(false);
        m_pFolder->SetValue(true);
    }
    m_strDatabaseDir = options.GetBaseDatabaseDir();
    m_strDatabaseDirOld = m_strDatabaseDir;
    if (auto* field = FindCtrl<wxTextCtrl>(this, "edtDatabaseDir"))
    {
        field->SetValidator(wxGenericValidator(&m_strDatabaseDir));
        field->AutoCompleteDirectories();
    }
    EnableDisableCtrls();
    CheckWSMonCtrls();
}

// Without the folder button the answer is false, so OnOk does not ask for a directory and DoOk
// stores an empty one.
bool COptionsPropSheetGenPg::UseWorkspaceDir() const
{
    return m_pFolder && m_pFolder->GetValue();
}

void COptionsPropSheetGenPg::EnableDisableCtrls()
{
    // Tests for "not home" rather than for "folder", so the field and its browse button stay
    // usable when the home button is not found.
    const bool folder = !(m_pHome && m_pHome->GetValue());
    if (auto* field = FindCtrl<wxTextCtrl>(this, "edtWorkspaceDir"))
    {
        field->Enable(folder);
        field->AutoCompleteDirectories();
    }
    if (wxWindow* button = FindWindow(XRCID("btnSelWorkspaceDir")))
        button->Enable(folder);
}

// Disables the box whatever the settings are. The user cannot change it here, so DoOk writes back
// the value that was loaded.
void COptionsPropSheetGenPg::CheckWSMonCtrls()
{
    if (wxWindow* box = FindWindow(XRCID("chkWSMon")))
        box->Disable();
}

// Skip lets the event go on to further handlers after the fields have been updated.
void COptionsPropSheetGenPg::OnRadioButton(wxCommandEvent& event)
{
    EnableDisableCtrls();
    event.Skip();
}

// Starts the dialog from the text now in the field, since the member may lag behind what was
// typed. That text is copied to the member before the dialog opens, so it stays there even after
// Cancel; a picked path then replaces both member and text. Without the text control, the member
// alone supplies the start and takes the result.
void COptionsPropSheetGenPg::SelectFolder(wxString& folder, const wchar_t* field)
{
    auto* text = dynamic_cast<wxTextCtrl*>(FindWindow(wxXmlResource::GetXRCID(field)));
    if (text)
        folder = text->GetValue();
    wxDirDialog dialog(this, _("Choose a directory"), folder, 0);
    if (dialog.ShowModal() != wxID_OK)
        return;
    folder = dialog.GetPath();
    // ChangeValue sets the text without sending a text event, which SetValue would do.
    if (text)
        text->ChangeValue(folder);
}

void COptionsPropSheetGenPg::OnSelectWorkspaceDir(wxCommandEvent&)
{
    SelectFolder(m_strWorkspaceDir, L"edtWorkspaceDir");
}

void COptionsPropSheetGenPg::OnSelectDatabaseDir(wxCommandEvent&)
{
    SelectFolder(m_strDatabaseDir, L"edtDatabaseDir");
}

// Stops at the first failed check, so the user sees one message at a time. The workspace directory
// is required only while the folder button is chosen. The folder test and the restart prompt apply
// only to a database directory that differs from the one loaded.
bool COptionsPropSheetGenPg::OnOk()
{
    if (m_strDatabaseDir.empty())
    {
        ShowMessage(_("You must provide a workspace database directory"));
        return false;
    }
    if (UseWorkspaceDir() && m_strWorkspaceDir.empty())
    {
        ShowMessage(_("You must provide a default directory"));
        return false;
    }
    if (m_strDatabaseDir != m_strDatabaseDirOld)
    {
        // The connection database moves with this folder: a folder that is not there (a
        // typing slip) would make every registered server seem gone at the next start.
        if (!IsUsableFolder(m_strDatabaseDir))
        {
            ShowMessage(wxString::Format(_("The workspace database directory '%s' is not a "
                                           "folder you can write to"),
                                         m_strDatabaseDir));
            return false;
        }
        // This prompt is part of the check: any answer but OK refuses the sheet just as a bad
        // value does, so the new path is not written.
        if (ShowMessage(_("You will need to restart all Tarnix Clients for the workspace "
                          "database changes to take effect."),
                        wxOK | wxCANCEL | wxICON_EXCLAMATION, L"Changing Connection Database Path",
                        L"ConDBPathChanged") != wxID_OK)
            return false;
    }
    return true;
}

void COptionsPropSheetGenPg::DoOk()
{
    VRO::COptionsConfig options;
    options.SetShowChangesCountInWS(m_bShowChanges);
    options.SetShowDeletedMappingItems(m_bShowDeletes);
    options.SetUpdatePreviews(m_bUpdatePreviews);
    // An empty directory is how the home choice is stored: OnCreateControls selects the folder
    // button only for a non-empty one. Text left in the field while home is chosen is therefore
    // dropped.
    options.SetDefaultWorkspaceDir(UseWorkspaceDir() ? VCM::CString(m_strWorkspaceDir)
                                                     : VCM::CString());
    options.SetBaseDatabaseDir(VCM::CString(m_strDatabaseDir));
    options.SetWSMonAutoConnect(m_bWSMonAutoConnect);
}

bool COptionsPropSheetGenPg::GetHelpLocation(VCM::CString& location)
{
    location = COptionsPropSheet::HelpLocation(1);
    return true;
}

// ---- Submit ----

COptionsPropSheetSubmitPg::COptionsPropSheetSubmitPg(COptionsPropSheet* sheet)
    : CPropertySheetPageBase(sheet, L"SubmitOptions")
{
    // The flags are read when the page is constructed, so OnCreateControls only has to bind them
    // and show them.
    VRO::COptionsConfig options;
    m_bConsistency = options.GetAutoCheckConsistency();
    m_bUpdateBefore = options.GetPreSubmitUpdate();
    m_bRevertUnchanged = options.GetRevertUnchanged();
    m_bUpdateAfter = options.GetPostSubmitUpdate();
    m_bCheckAllItems = options.CheckItemsInChangesetDlg();
}

void COptionsPropSheetSubmitPg::OnCreateControls()
{
    BindFlag(this, "chkConsistency", &m_bConsistency);
    BindFlag(this, "chkUpdateBefore", &m_bUpdateBefore);
    BindFlag(this, "chkRevertUnchanged", &m_bRevertUnchanged);
    BindFlag(this, "chkUpdateAfter", &m_bUpdateAfter);
    BindFlag(this, "chkCheckAllItems", &m_bCheckAllItems);
    // Attaching a validator does not set its control. This call copies the flags into the boxes,
    // so it must follow the bindings.
    TransferDataToWindow();
}

// All five flags are written, changed or not. The page has no OnOk of its own because every
// combination of check boxes is acceptable.
void COptionsPropSheetSubmitPg::DoOk()
{
    VRO::COptionsConfig options;
    options.SetAutoCheckConsistency(m_bConsistency);
    options.SetPreSubmitUpdate(m_bUpdateBefore);
    options.SetRevertUnchanged(m_bRevertUnchanged);
    options.SetPostSubmitUpdate(m_bUpdateAfter);
    options.SetCheckItemsInChangesetDlg(m_bCheckAllItems);
}

bool COptionsPropSheetSubmitPg::GetHelpLocation(VCM::CString& location)
{
    location = COptionsPropSheet::HelpLocation(2);
    return true;
}

// ---- Update ----

COptionsPropSheetIntegrationPg::COptionsPropSheetIntegrationPg(COptionsPropSheet* sheet)
    : CPropertySheetPageBase(sheet, L"IntegrationOptions")
{
    VRO::COptionsConfig options;
    m_bMerge = options.GetAutoMerge();
    m_bNewChangeset = options.GetCreateNewChangeset();
}

void COptionsPropSheetIntegrationPg::OnCreateControls()
{
    BindFlag(this, "chkMerge", &m_bMerge);
    BindFlag(this, "chkNewChangeset", &m_bNewChangeset);
    // Shows the flags loaded by the constructor; as on the Submit page, it has to come after the
    // bindings.
    TransferDataToWindow();
}

void COptionsPropSheetIntegrationPg::DoOk()
{
    VRO::COptionsConfig options;
    options.SetAutoMerge(m_bMerge);
    options.SetCreateNewChangeset(m_bNewChangeset);
}

bool COptionsPropSheetIntegrationPg::GetHelpLocation(VCM::CString& location)
{
    location = COptionsPropSheet::HelpLocation(3);
    return true;
}

// ---- Adding Files ----

COptionsPropSheetAddingFilesPg::COptionsPropSheetAddingFilesPg(COptionsPropSheet* sheet)
    : CPropertySheetPageBase(sheet, L"AddingFilesOptions")
{
}

void COptionsPropSheetAddingFilesPg::OnCreateControls()
{
    {
        VRO::COptionsConfig options;
        m_bReadAll = options.ReadEntireFileOnAdd();
        // The text validator works on a string, so the number is held as text while the page is
        // open and OnOk turns it back into a number.
        m_strTolerance.Printf(L"%d", static_cast<int>(options.FileAddBinaryTolerance()));
    }
    BindFlag(this, "chkReadAllOnAdd", &m_bReadAll);
    // The numeric filter limits which characters can be typed, not the value, and it lets a sign
    // through. The range is left to OnOk.
    if (auto* field = FindCtrl<wxTextCtrl>(this, "edtBinaryTolerance"))
        field->SetValidator(wxTextValidator(wxFILTER_NUMERIC, &m_strTolerance));
}

bool COptionsPropSheetAddingFilesPg::OnOk()
{
    // The parsed number is kept for DoOk, so the text is read only once. An empty field gives 0
    // and is refused, as are "-3" and "101"; "100" passes.
    m_nTolerance = ToNumber(m_strTolerance);
    if (m_nTolerance < 1 || m_nTolerance > 100)
    {
        ShowMessage(_("The tolerance value must be between 1-100"));
        return false;
    }
    return true;
}

void COptionsPropSheetAddingFilesPg::DoOk()
{
    VRO::COptionsConfig options;
    options.SetReadEntireFileOnAdd(m_bReadAll);
    // The cast to unsigned loses nothing because OnOk has limited the value to 1 to 100, so DoOk
    // must not run without it.
    options.SetFileAddBinaryTolerance(static_cast<uint32_t>(m_nTolerance));
}

bool COptionsPropSheetAddingFilesPg::GetHelpLocation(VCM::CString& location)
{
    location = COptionsPropSheet::HelpLocation(4);
    return true;
}

// ---- Fetch Counts ----

COptionsPropSheetFetchCountPg::COptionsPropSheetFetchCountPg(COptionsPropSheet* sheet)
    : CPropertySheetPageBase(sheet), m_pSheet(sheet)
{
    // The controls sit in a scrolled window: validators reach them too.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY);
    // Events from the buttons inside the scrolled window climb to the page, so one binding serves
    // the buttons of all groups.
    Bind(wxEVT_RADIOBUTTON, &COptionsPropSheetFetchCountPg::EnableControls, this);
}

// Unlike the other pages here, this one builds its controls in code and so takes the sizer to
// fill. The members are loaded first because the validators and EnableFields depend on them.
void COptionsPropSheetFetchCountPg::OnCreateControls(wxSizer* sizer)
{
    {
        VRO::COptionsConfig options;
        // Both arrays are indexed by the KIND_ values, so their entries must stay in the order of
        // that enum: changesets, issues, events, messages, changes. A new kind needs an entry in
        // each.
        const bool all[KIND_COUNT] = {options.IsFetchAllChangesets(), options.IsFetchAllIssues(),
                                      options.IsFetchAllEvents(), options.IsFetchAllMessages(),
                                      options.IsFetchAllChanges()};
        const uint32_t counts[KIND_COUNT] = {
            options.FetchChangesetCount(), options.FetchIssueCount(), options.FetchEventCount(),
            options.FetchMessageCount(), options.FetchChangeCount()};
        for (int kind = 0; kind < KIND_COUNT; ++kind)
        {
            // The two flags are opposites, one for each radio button of a group. With "fetch all"
            // off and a count of 50, m_aAll is false, m_aLimited is true and the text is "50",
            // which leaves the count field enabled.
            m_aAll[kind] = all[kind];
            m_aLimited[kind] = !all[kind];
            m_aCount[kind].Printf(L"%d", static_cast<int>(counts[kind]));
        }
    }
    auto* scrolled = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                          wxHSCROLL | wxVSCROLL | wxBORDER_NONE);
    scrolled->SetScrollRate(1, 1);
    scrolled->SetExtraStyle(scrolled->GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY);
    m_pScrolled = scrolled;
    sizer->Add(scrolled, 1, wxEXPAND);
    auto* column = new wxBoxSizer(wxVERTICAL);
    scrolled->SetSizer(column);
    column->Add(new wxStaticText(scrolled, wxID_ANY,
                                 _("You can limit the number of items displayed by changing the "
                                   "fetch counts below.\nThis will increase performance when "
                                   "there are many items, especially when the\nitems are being "
                                   "retrieved from the server on a slow connection.")),
                0, 0);
    // Three columns, with gaps of 5 between rows and 10 between columns: the five groups fill one
    // row of three and one of two.
    auto* grid = new wxFlexGridSizer(3, 5, 10);
    struct TGroup
    {
        int kind;
        const wchar_t *caption, *all, *limited;
    };
    // This is the order on screen, which may differ from the enum: changes come before messages
    // here. The kind in each row picks the array slots, so rows can be moved freely as long as the
    // kind moves with its labels.
    const TGroup groups[] = {
        {KIND_CHANGESETS, L"Submitted Changesets", L"Fetch All Changesets", L"Fetch Last"},
        {KIND_ISSUES, L"Issues", L"Fetch All Issues", L"Fetch First"},
        {KIND_EVENTS, L"Event Log", L"Fetch All Events", L"Fetch Last"},
        {KIND_CHANGES, L"Changeset Content", L"Fetch All Changes", L"Fetch Only"},
        {KIND_MESSAGES, L"File Sync Msgs", L"Show all messages", L"Show only"},
    };
    for (const TGroup& group : groups)
        grid->Add(CreateFetchCtrls(scrolled, group.caption, group.all, group.limited,
                                   &m_aAll[group.kind], &m_aLimited[group.kind],
                                   &m_aCount[group.kind], m_aField[group.kind]),
                  0, wxEXPAND, 0);
    column->Add(grid, 1, wxTOP, 20);
    // Works out the scrollable area from the sizer, so it must come after all groups have been
    // added.
    scrolled->FitInside();
    EnableFields();
}

// Builds one group: a "fetch all" button, and below it a "limited" button with its count field.
// The pointers go into validators that keep them, so they must outlive the controls; the caller
// passes page members. The new text control is handed back through the reference so that
// EnableFields can reach it later.
wxSizer* COptionsPropSheetFetchCountPg::CreateFetchCtrls(wxWindow* parent, const wchar_t* caption,
                                                         const wchar_t* allLabel,
                                                         const wchar_t* limitLabel, bool* all,
                                                         bool* limited, wxString* count,
                                                         wxTextCtrl*& field)
{
    auto* box = new wxStaticBoxSizer(new wxStaticBox(parent, wxID_ANY, caption), wxVERTICAL);
    // wxRB_GROUP starts a new radio group, and the next button, created without it, joins. Keep
    // the two creations in this order with no other radio button between them; without the style,
    // choices in different groups would switch each other off.
    auto* allButton = new wxRadioButton(parent, wxID_ANY, allLabel, wxDefaultPosition,
                                        wxDefaultSize, wxRB_GROUP, wxGenericValidator(all));
    box->Add(allButton, 0, wxTOP, 5);
    allButton->SetFocus();
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxRadioButton(parent, wxID_ANY, limitLabel, wxDefaultPosition, wxDefaultSize, 0,
                               wxGenericValidator(limited)),
             0, wxALIGN_CENTER_VERTICAL);
    field = new wxTextCtrl(parent, wxID_ANY, L"", wxDefaultPosition, wxDefaultSize, 0,
                           wxTextValidator(wxFILTER_NUMERIC, count));
    // Limits typing to five characters, so the largest count that can be entered is 99999.
    field->SetMaxLength(kFetchCountDigits);
    // The toolkit's own size for a text box holds the largest count it takes with its frame;
    // a fixed width cut the last digit under larger fonts and themes.
    row->Add(field, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 10);
    box->Add(row, 0, wxTOP, 10);
    return box;
}

// Reads the members, not the buttons, so m_aLimited must be up to date before the call.
void COptionsPropSheetFetchCountPg::EnableFields()
{
    for (int kind = 0; kind < KIND_COUNT; ++kind)
        if (m_aField[kind])
            m_aField[kind]->Enable(m_aLimited[kind]);
}

void COptionsPropSheetFetchCountPg::EnableControls(wxCommandEvent& event)
{
    // Must come before EnableFields: it brings the click into m_aLimited. Choosing "Fetch Last"
    // turns that flag on and m_aAll off, and the field is then enabled. It also copies the counts
    // typed so far, but nothing is stored until DoOk.
    TransferDataFromWindow();
    EnableFields();
    event.Skip();
}

// Goes through the kinds in enum order and stops at the first bad one, giving its field the focus.
// Lists that fetch everything are not tested, since their field is disabled and the user could not
// correct it.
bool COptionsPropSheetFetchCountPg::OnOk()
{
    // An empty or zero count of a limited list would read as "fetch everything" in some
    // lists: refused.
    for (int kind = 0; kind < KIND_COUNT; ++kind)
        if (m_aLimited[kind] && ToNumber(m_aCount[kind]) < 1)
        {
            ShowMessage(_("A fetch count must be a number of at least 1"));
            if (m_aField[kind])
                m_aField[kind]->SetFocus();
            return false;
        }
    return true;
}

void COptionsPropSheetFetchCountPg::DoOk()
{
    {
        VRO::COptionsConfig options;
        options.SetFetchAllChangesets(m_aAll[KIND_CHANGESETS]);
        options.SetFetchAllIssues(m_aAll[KIND_ISSUES]);
        options.SetFetchAllEvents(m_aAll[KIND_EVENTS]);
        options.SetFetchAllMessages(m_aAll[KIND_MESSAGES]);
        options.SetFetchAllChanges(m_aAll[KIND_CHANGES]);
        // Every count is written as typed, also for a list that fetches everything (an emptied
        // field stores 0); a limited list's count was checked above. A minus sign gives 0.
        auto count = [this](int kind)
        {
            const long value = ToNumber(m_aCount[kind]);
            // Values below 1 are caught before the cast, because a negative number would wrap: -5
            // would become 4294967291.
            return value < 1 ? 0u : static_cast<uint32_t>(value);
        };
        options.SetFetchChangesetCount(count(KIND_CHANGESETS));
        options.SetFetchIssueCount(count(KIND_ISSUES));
        options.SetFetchEventCount(count(KIND_EVENTS));
        options.SetFetchMessageCount(count(KIND_MESSAGES));
        options.SetFetchChangeCount(count(KIND_CHANGES));
    }
    // Asks the main window to repaint once the settings are written. Either pointer may be null,
    // in which case the repaint is left out.
    if (CFrameBase* frame = wxGetApp().GetFrame())
        if (wxWindow* window = frame->GetFrameWindow())
            window->Refresh(true);
}

bool COptionsPropSheetFetchCountPg::GetHelpLocation(VCM::CString& location)
{
    // The section number does not follow the position in the tree: this is the fifth page, yet its
    // help is section 6.
    location = COptionsPropSheet::HelpLocation(6);
    return true;
}

} // namespace TARNIX::VWX
