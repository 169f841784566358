/*
 * Lets the user edit the applications tied to a file type: list pages for editors, diff tools and
 * merge tools, and a small sheet for one application. A list page loads its entries into m_aApps
 * when its controls are made, and New, Properties, Delete and the move buttons change that array,
 * set m_bDirty and refill the list from it. Row i shows entry i, and entry 0 is the one the
 * application sheet presents as the default. The sheet works on its own copy, which the page takes
 * back after OK. Nothing here writes to the settings.
 */
#include "vwxadmin/VWXMIMEAppPages.h"

#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/controls/VWXImageFactory.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwxadmin/VWXMIMEAppsPropSheet.h"
#include "vwxadmin/VWXMIMEServer.h"

#include <wx/artprov.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>
#include <wx/valtext.h>

namespace TARNIX::VWX
{

namespace
{

// These tie the buttons made in the OnCreateControls methods to the event tables, so both sides
// must use the same constant.
constexpr int kIdProperties = 5000;
constexpr int kIdNew = 5002;
constexpr int kIdDelete = 5034;
constexpr int kIdFind = 5035;
constexpr int kIdUp = 5106;
constexpr int kIdDown = 5107;
constexpr int kAppSheetIcon = 46;

// Entries that the user may move but not delete. The list shows no path for them, the Properties
// button is disabled, and the application sheet does not ask them for a name or path.
bool IsFixed(const VRO::TMIMEApp& app)
{
    return app.IsTarnix() || app.IsDefaultApp();
}

// Prefers the program's own image, but the frame or its image factory may be missing and the image
// may not load; the stock art then takes its place, so the button is not left blank for those
// reasons.
wxBitmap ButtonImage(int image, const wxArtID& fallback)
{
    wxBitmap bitmap;
    if (CFrameBase* frame = wxGetApp().GetFrame())
        if (CImageFactory* images = frame->GetImageFactory())
            bitmap = images->GetButtonBitmap(image);
    if (!bitmap.IsOk())
        bitmap = wxArtProvider::GetBitmap(fallback, wxART_BUTTON);
    return bitmap;
}

// The lists a new filter starts with, as the settings make them for a filter created there.
VCM::CArray<VRO::TMIMEApp> InitialEditors()
{
    // The order counts: the first entry stands at index 0 and so starts as the default.
    VCM::CArray<VRO::TMIMEApp> apps;
    apps.Add(VRO::TMIMEApp(L"Tarnix Editor", L"", L"", true));
    apps.Add(VRO::TMIMEApp(L"Default Application", L"@", L"", true));
    return apps;
}

VCM::CArray<VRO::TMIMEApp> InitialTool(const wchar_t* name)
{
    VCM::CArray<VRO::TMIMEApp> apps;
    apps.Add(VRO::TMIMEApp(name, L"", L"", true));
    return apps;
}

} // namespace

// ---- the list pages ----

wxBEGIN_EVENT_TABLE(CMIMEAppsPropSheetAppPgBase, CPropertySheetPageBase)
    EVT_UPDATE_UI(kIdProperties, CMIMEAppsPropSheetAppPgBase::OnUpdateProperties)
        EVT_UPDATE_UI(kIdDelete, CMIMEAppsPropSheetAppPgBase::OnUpdateDelete)
            EVT_BUTTON(kIdNew, CMIMEAppsPropSheetAppPgBase::OnNew)
                EVT_BUTTON(kIdProperties, CMIMEAppsPropSheetAppPgBase::OnPropertiesBtn)
                    EVT_BUTTON(kIdDelete, CMIMEAppsPropSheetAppPgBase::OnDelete)
                        EVT_BUTTON(kIdUp, CMIMEAppsPropSheetAppPgBase::OnUp)
                            EVT_BUTTON(kIdDown, CMIMEAppsPropSheetAppPgBase::OnDown)
                                EVT_LIST_ITEM_ACTIVATED(
                                    wxID_ANY, CMIMEAppsPropSheetAppPgBase::OnPropertiesLst)
                                    wxEND_EVENT_TABLE()

                                        CMIMEAppsPropSheetAppPgBase::CMIMEAppsPropSheetAppPgBase(
                                            CMIMEAppsPropSheet* sheet, const VCM::CString& label,
                                            const VCM::CString& defaultParams)
    : CPropertySheetPageBase(sheet), m_pSheet(sheet), m_strLabel(label),
      m_strDefaultParams(defaultParams)
{
}

void CMIMEAppsPropSheetAppPgBase::OnCreateControls(wxSizer* sizer)
{
    sizer->Add(new wxStaticText(this, wxID_ANY, m_strLabel));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_pList = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxSize(300, 170),
                             wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN);
    m_pList->InsertColumn(0, L"Name", wxLIST_FORMAT_LEFT, 100);
    m_pList->InsertColumn(1, L"Path", wxLIST_FORMAT_LEFT, 300);
    row->Add(m_pList, 1, wxEXPAND);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    buttons->Add(new wxButton(this, kIdNew, L"&New..."), 0, wxEXPAND);
    buttons->Add(new wxButton(this, kIdProperties, L"&Properties..."), 0, wxEXPAND | wxTOP, 10);
    buttons->Add(new wxButton(this, kIdDelete, L"&Delete"), 0, wxEXPAND | wxTOP, 10);
    auto* up = new wxBitmapButton(this, kIdUp, ButtonImage(0, wxART_GO_UP));
    up->SetToolTip(L"Move Up");
    auto* down = new wxBitmapButton(this, kIdDown, ButtonImage(1, wxART_GO_DOWN));
    down->SetToolTip(L"Move Down");
    buttons->Add(up, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, 10);
    buttons->Add(down, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, 10);
    row->Add(buttons, 0, wxLEFT, 20);
    sizer->Add(row, 1, wxEXPAND | wxTOP, 10);
    // Called here and not from the base constructor, because the derived page chooses which list
    // to load and its override cannot be reached while the base is being built. The array must be
    // filled before PopulateList reads it.
    InitialiseApps();
    PopulateList();
}

// Fills m_aApps afresh and clears the dirty flag. The member pointer picks the kind of application
// to start from, so the three pages share this one loop. A filter without a type is a new one and
// gets the initial entries; for any other filter those are ignored, even if the settings return
// nothing.
void CMIMEAppsPropSheetAppPgBase::LoadApps(
    bool (VRO::CMIMEAppConfig::*first)(const VRO::TMIMEAppFilter&, VRO::TMIMEApp&),
    const VCM::CArray<VRO::TMIMEApp>& initial)
{
    m_aApps.RemoveAll();
    m_bDirty = false;
    const VRO::TMIMEAppFilter filter = m_pSheet->GetFilter();
    if (filter.m_strType.empty())
    {
        // Built here, not written: nothing reaches the settings before OK.
        for (int i = 0; i < initial.GetCount(); ++i)
            m_aApps.Add(initial[i]);
        return;
    }
    // One object serves the whole loop: GetNextMIMEApp carries on from the first call made on it.
    // If that first call returns false, the list stays empty.
    VRO::CMIMEAppConfig config;
    VRO::TMIMEApp app;
    for (bool more = (config.*first)(filter, app); more; more = config.GetNextMIMEApp(app))
        m_aApps.Add(app);
}

// Gives -1 when nothing is selected or the list has not been created, so callers check the range
// before indexing m_aApps.
long CMIMEAppsPropSheetAppPgBase::GetSelection() const
{
    return m_pList ? m_pList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) : -1;
}

// Rebuilds the rows from m_aApps and finds the selection again by name, because an index would be
// wrong after a move: an entry moved up from row 2 is selected again at row 1. An entry that was
// deleted or renamed is no longer found under its old name, so the selection is lost unless
// another entry has that name.
void CMIMEAppsPropSheetAppPgBase::PopulateList()
{
    if (!m_pList)
        return;
    wxString selected;
    if (m_pList->GetItemCount() > 0)
    {
        const long row = GetSelection();
        if (row >= 0)
            selected = m_pList->GetItemText(row);
        m_pList->DeleteAllItems();
    }
    for (int i = 0; i < m_aApps.GetCount(); ++i)
    {
        const VRO::TMIMEApp& app = m_aApps[i];
        const long row = m_pList->InsertItem(i, app.m_strName);
        m_pList->SetItem(row, 1, IsFixed(app) ? VCM::CString() : app.m_strCommand);
    }
    if (selected.empty())
        return;
    for (long i = 0; i < m_pList->GetItemCount(); ++i)
        if (m_pList->GetItemText(i) == selected)
            m_pList->SetItemState(i, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                  wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

// The row is checked against the array as well as the list before it is used as an index, since
// this runs whenever wx updates the interface.
void CMIMEAppsPropSheetAppPgBase::OnUpdateProperties(wxUpdateUIEvent& event)
{
    const long row = GetSelection();
    event.Enable(m_pList && m_pList->GetSelectedItemCount() == 1 && row >= 0 &&
                 row < m_aApps.GetCount() && !IsFixed(m_aApps[static_cast<int>(row)]));
}

void CMIMEAppsPropSheetAppPgBase::OnUpdateDelete(wxUpdateUIEvent& event)
{
    const long row = GetSelection();
    event.Enable(row >= 0 && row < m_aApps.GetCount() && !IsFixed(m_aApps[static_cast<int>(row)]));
}

void CMIMEAppsPropSheetAppPgBase::OnNew(wxCommandEvent&)
{
    // A new entry starts with no name or path, just the page's default parameters, and the sheet
    // insists on the first two before it accepts OK.
    const VRO::TMIMEApp app(VCM::CString(), VCM::CString(), m_strDefaultParams, true);
    CMIMEAppPropSheet sheet(this, app, false, false, false);
    if (sheet.RunPropertySheet() != wxID_OK)
        return;
    // Ticking Default puts the entry at index 0 and moves the others down by one; otherwise it
    // goes to the end. With three entries the new one gets index 0 or index 3.
    if (sheet.IsTop())
        m_aApps.InsertAt(0, sheet.GetApp());
    else
        m_aApps.Add(sheet.GetApp());
    m_bDirty = true;
    PopulateList();
}

// Edits the selected entry through the sheet, telling it whether the entry is fixed and whether it
// is the first. Cancel leaves the array alone, as the sheet changes its own copy.
void CMIMEAppsPropSheetAppPgBase::OnPropertiesBtn(wxCommandEvent&)
{
    const long row = GetSelection();
    if (row < 0 || row >= m_aApps.GetCount())
        return;
    const int i = static_cast<int>(row);
    CMIMEAppPropSheet sheet(this, m_aApps[i], IsFixed(m_aApps[i]), i == 0, false);
    if (sheet.RunPropertySheet() != wxID_OK)
        return;
    // Removing comes first, since inserting at 0 would push the old entry on to i + 1. With A, B,
    // C, making C the default removes index 2 and gives C, A, B. An entry already at 0 is replaced
    // where it stands, whatever the box says.
    if (i > 0 && sheet.IsTop())
    {
        m_aApps.RemoveAt(i);
        m_aApps.InsertAt(0, sheet.GetApp());
    }
    else
        m_aApps[i] = sheet.GetApp();
    m_bDirty = true;
    PopulateList();
}

// Activating a row does not go through the button's enable test, so a fixed entry opens as well,
// with the fixed flag passed to the sheet. The event made here is empty because the button handler
// does not look at it.
void CMIMEAppsPropSheetAppPgBase::OnPropertiesLst(wxListEvent&)
{
    wxCommandEvent event;
    OnPropertiesBtn(event);
}

void CMIMEAppsPropSheetAppPgBase::OnDelete(wxCommandEvent&)
{
    const long row = GetSelection();
    // The same condition as in OnUpdateDelete, repeated so that a call that does not come from an
    // enabled button cannot remove a fixed entry or index outside the array.
    if (row < 0 || row >= m_aApps.GetCount() || IsFixed(m_aApps[static_cast<int>(row)]))
        return;
    const int answer = wxGetApp().DisplayMessage(
        L"Are you sure you want to delete this application association?",
        wxOK | wxCANCEL | wxICON_QUESTION, nullptr, L"Delete Application Association",
        L"FileTypeAppAssociationDelete");
    if (answer != wxID_OK)
        return;
    m_aApps.RemoveAt(static_cast<int>(row));
    m_bDirty = true;
    PopulateList();
}

// Both indexes must be valid; OnUp and OnDown see to that. The moved entry is kept selected by
// PopulateList, which looks for its name. Fixed entries can be moved too, so any entry can become
// the first.
void CMIMEAppsPropSheetAppPgBase::Swap(long first, long second)
{
    const VRO::TMIMEApp kept = m_aApps[static_cast<int>(first)];
    m_aApps[static_cast<int>(first)] = m_aApps[static_cast<int>(second)];
    m_aApps[static_cast<int>(second)] = kept;
    m_bDirty = true;
    PopulateList();
}

void CMIMEAppsPropSheetAppPgBase::OnUp(wxCommandEvent&)
{
    const long row = GetSelection();
    // Below 1 covers two cases at once: no selection, which is -1, and the first row, which has
    // nothing above it.
    if (row < 1 || row >= m_aApps.GetCount())
        return;
    Swap(row, row - 1);
}

void CMIMEAppsPropSheetAppPgBase::OnDown(wxCommandEvent&)
{
    const long row = GetSelection();
    // The last row has nothing below it: with three entries, rows 0 and 1 can move down and row 2
    // cannot.
    if (row < 0 || row >= m_aApps.GetCount() - 1)
        return;
    Swap(row, row + 1);
}

// The last argument is the parameter text OnNew gives a new entry: one placeholder for editors,
// two on the diff page and three on the merge page.
CMIMEAppsPropSheetEditorPg::CMIMEAppsPropSheetEditorPg(CMIMEAppsPropSheet* sheet)
    : CMIMEAppsPropSheetAppPgBase(sheet, L"Editors", L"%1")
{
}

void CMIMEAppsPropSheetEditorPg::InitialiseApps()
{
    LoadApps(&VRO::CMIMEAppConfig::GetFirstMIMEEditorApp, InitialEditors());
}

CMIMEAppsPropSheetDiffPg::CMIMEAppsPropSheetDiffPg(CMIMEAppsPropSheet* sheet)
    : CMIMEAppsPropSheetAppPgBase(sheet, L"Diff Applications", L"%1 %2")
{
}

void CMIMEAppsPropSheetDiffPg::InitialiseApps()
{
    LoadApps(&VRO::CMIMEAppConfig::GetFirstMIMEDiffApp, InitialTool(PSZ_TARNIX_DIFF_NAME));
}

CMIMEAppsPropSheetMergePg::CMIMEAppsPropSheetMergePg(CMIMEAppsPropSheet* sheet)
    : CMIMEAppsPropSheetAppPgBase(sheet, L"Merge Applications", L"%1 %2 %3")
{
}

void CMIMEAppsPropSheetMergePg::InitialiseApps()
{
    LoadApps(&VRO::CMIMEAppConfig::GetFirstMIMEMergeApp, InitialTool(L"Tarnix Merge"));
}

// ---- the application sheet ----

CMIMEAppPropSheet::CMIMEAppPropSheet(wxWindow* parent, const VRO::TMIMEApp& app, bool fixed,
                                     bool top, bool alwaysTop)
    : CPropertySheetBase(parent, L"File Type Application",
                         CHelpDefsHelper::GetHelpFilePath(
                             static_cast<CHelpDefsHelper::TUserGuideChapter>(14), 7, VCM::CString())
                             .wc_str(),
                         L"MimeAppPropSheet", kAppSheetIcon, CDlgConfig::SIZE_SMALL),
      m_tApp(app), m_bTop(top), m_bAlwaysTop(alwaysTop), m_bFixed(fixed)
{
    // The page's constructor reads the name, path, parameters and both flags from this sheet, so
    // it may be created only after the members above are set.
    m_pGenPg = new CMIMEAppPropSheetGenPg(this);
    AddPage(m_pGenPg, L"General", true);
}

// Takes the page's values into m_tApp and checks them. They are stored even when a check fails,
// which does no harm to the list page, since it reads GetApp only after wxID_OK. Empty parameters
// are accepted.
bool CMIMEAppPropSheet::OnOk()
{
    m_tApp.m_strName = m_pGenPg->GetAppName();
    m_tApp.m_strCommand = m_pGenPg->GetAppPath();
    m_tApp.m_strArguments = m_pGenPg->GetAppParams();
    m_bTop = m_pGenPg->IsTop();
    m_tApp.m_bQuote = m_pGenPg->NeedQuotes();
    // The result is collected instead of returning at the first failure, so a missing name and a
    // missing path are both reported. The base OnOk runs only if neither is missing.
    bool ok = true;
    // A fixed entry's name and path cannot be edited: a built-in tool has no path to give.
    if (!m_bFixed)
    {
        if (m_tApp.m_strName.empty())
        {
            WarnFileType(L"You must specify the application name");
            ok = false;
        }
        if (m_tApp.m_strCommand.empty())
        {
            WarnFileType(L"You must specify the application path");
            ok = false;
        }
    }
    return ok && CPropertySheetBase::OnOk();
}

wxBEGIN_EVENT_TABLE(CMIMEAppPropSheetGenPg, CPropertySheetPageBase)
    EVT_BUTTON(kIdFind, CMIMEAppPropSheetGenPg::OnFind) wxEND_EVENT_TABLE()

        CMIMEAppPropSheetGenPg::CMIMEAppPropSheetGenPg(CMIMEAppPropSheet* sheet)
    : CPropertySheetPageBase(sheet), m_pSheet(sheet), m_strName(sheet->GetAppName()),
      m_strPath(sheet->GetAppPath()), m_strParams(sheet->GetAppParams()), m_bTop(sheet->IsTop()),
      m_bQuotes(sheet->NeedQuotes())
{
}

// The controls are created empty and tied by validators to this page's members, which the transfer
// functions copy to and from the window. The members must therefore live as long as the controls.
// For an entry that is not editable the fields are disabled but still show their values.
void CMIMEAppPropSheetGenPg::OnCreateControls(wxSizer* sizer)
{
    const bool editable = !m_pSheet->IsDefault();
    auto* grid = new wxFlexGridSizer(2, 10, 20);
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(this, wxID_ANY, L"Name:"), 0, wxALIGN_CENTER_VERTICAL);
    auto* name = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(200, -1),
                                0, wxTextValidator(wxFILTER_ASCII, &m_strName));
    name->SetName(L"edtName");
    name->Enable(editable);
    grid->Add(name, 0, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, L"Path:"), 0, wxALIGN_CENTER_VERTICAL);
    auto* pathRow = new wxBoxSizer(wxHORIZONTAL);
    auto* path = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(200, -1),
                                0, wxTextValidator(wxFILTER_ASCII, &m_strPath));
    path->SetName(L"edtPath");
    path->Enable(editable);
    pathRow->Add(path, 1, wxEXPAND);
    auto* find =
        new wxButton(this, kIdFind, L"...", wxDefaultPosition, wxSize(32, -1), wxBU_EXACTFIT);
    find->Enable(editable);
    pathRow->Add(find, 0, wxLEFT, 10);
    grid->Add(pathRow, 0, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, L"Params:"), 0, wxALIGN_CENTER_VERTICAL);
    auto* params = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(150, -1),
                                  0, wxTextValidator(wxFILTER_ASCII, &m_strParams));
    params->SetName(L"edtParams");
    params->Enable(editable);
    grid->Add(params, 0);
    // Without the box nothing changes m_bTop through the window, so it keeps the value the sheet
    // gave it.
    if (!m_pSheet->AlwaysTop())
    {
        grid->Add(new wxStaticText(this, wxID_ANY, L"Default:"), 0, wxALIGN_CENTER_VERTICAL);
        // Unlike the other inputs this one is not disabled for a fixed entry, because a built-in
        // tool may also be made the default.
        auto* top = new wxCheckBox(this, wxID_ANY, L" ", wxDefaultPosition, wxDefaultSize, 0,
                                   wxGenericValidator(&m_bTop));
        top->SetName(L"chkDefault");
        grid->Add(top, 0);
    }
    grid->Add(new wxStaticText(this, wxID_ANY, L"Quotes:"), 0, wxALIGN_CENTER_VERTICAL);
    auto* quotes = new wxCheckBox(this, wxID_ANY, L" ", wxDefaultPosition, wxDefaultSize, 0,
                                  wxGenericValidator(&m_bQuotes));
    quotes->SetName(L"chkQuotes");
    quotes->SetToolTip(L"Paramaters are expanded with quotes around them");
    quotes->Enable(editable);
    grid->Add(quotes, 0);
    sizer->Add(grid, 1, wxEXPAND | wxBOTTOM, 15);
}

// The first transfer saves what has been typed in the other fields. Without it, the second would
// put the old member values back: a name typed just before browsing would be lost when the new
// path is shown.
void CMIMEAppPropSheetGenPg::TakeBrowsedPath(const wxString& path)
{
    TransferDataFromWindow();
    m_strPath = path;
    TransferDataToWindow();
}

void CMIMEAppPropSheetGenPg::OnFind(wxCommandEvent&)
{
    // Brings the typed path into m_strPath, so the dialog is given the current text and not the
    // value from when the page was opened. Cancelling leaves the controls as they are.
    TransferDataFromWindow();
    wxFileDialog dialog(this, L"Select an application", m_strPath, wxEmptyString,
                        L"Execuable Files (*.exe)|*.exe|All Files (*.*)|*.*",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return;
    TakeBrowsedPath(dialog.GetPath());
}

} // namespace TARNIX::VWX
