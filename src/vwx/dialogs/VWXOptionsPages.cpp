// The pages "Preferences", "Colours", "Find" and "Window" of the client options dialog.

#include "vwx/dialogs/VWXOptionsPropSheet.h"
#include "vwx/services/VWXServices.h"

#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXTextPreviewCtrl.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwx/frame/VWXFrameBase.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/colordlg.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/valgen.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

namespace
{

// Reads the slot afresh at each call. It may hold no function, so the callers test HasSheetOpener
// before they invoke it.
TMIMEAppsSheetOpener& SheetOpener()
{
    return Services().Get<COptionsMIMEPgOpeners>().m_fSheet;
}

// Ties together the controls of one colour: the XRC name of its button, the XRC name of the
// placeholder its preview replaces, and the sample text, which also titles the colour dialog.
struct TColourCtrl
{
    const char* button;
    const wchar_t* placeholder;
    const wchar_t* sample;
};

// A row's index is the colour's position everywhere on the page: in ColourAt, in m_aPreview and in
// the search of OnSelectColour. Reordering the rows without reordering ColourAt would connect
// buttons to the wrong colours.
const TColourCtrl s_aColourCtrls[5] = {
    {"btnBeingChanged", L"wndPreviewBeingChanged", L"Files Changed by You"},
    {"btnBeingChangedByOthers", L"wndPreviewBeingChangedByOthers", L"Files Changed by Others"},
    {"btnLockedByOthers", L"wndPreviewLockedByOthers", L"Files Locked by Others"},
    {"btnConflict", L"wndPreviewConflict", L"Conflicting Files"},
    {"btnOutOfDate", L"wndPreviewOutOfDate", L"Out of Date Files"},
};

} // namespace

// ---- Preferences (file types) ----

COptionsPropSheetMIMEPg::COptionsPropSheetMIMEPg(COptionsPropSheet* sheet)
    : CPropertySheetPageBase(sheet, L"FileOptions")
{
    // Properties and Delete share one update handler, which tells them apart by the event's id.
    Bind(wxEVT_UPDATE_UI, &COptionsPropSheetMIMEPg::OnUpdateSingleSel, this,
         XRCID("btnProperties"));
    Bind(wxEVT_UPDATE_UI, &COptionsPropSheetMIMEPg::OnUpdateSingleSel, this, XRCID("btnDelete"));
    Bind(wxEVT_UPDATE_UI, &COptionsPropSheetMIMEPg::OnUpdateNew, this, XRCID("btnNew"));
    Bind(wxEVT_BUTTON, &COptionsPropSheetMIMEPg::OnNew, this, XRCID("btnNew"));
    Bind(wxEVT_BUTTON, &COptionsPropSheetMIMEPg::OnProperties, this, XRCID("btnProperties"));
    Bind(wxEVT_BUTTON, &COptionsPropSheetMIMEPg::OnDelete, this, XRCID("btnDelete"));
    // Bound without an id, so activating a row, by double click or Enter, acts like the Properties
    // button.
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &COptionsPropSheetMIMEPg::OnPropertiesLst, this);
}

bool COptionsPropSheetMIMEPg::HasSheetOpener()
{
    return static_cast<bool>(SheetOpener());
}

// The columns must exist before PopulateMIMEList sets the subtype and extension texts in columns 1
// and 2. Without the list control the page stays passive, as the other methods test m_pList or get
// -1 from GetFirstSelected.
void COptionsPropSheetMIMEPg::OnCreateControls()
{
    m_pList = dynamic_cast<wxListCtrl*>(FindWindow(XRCID("lstFileTypes")));
    if (!m_pList)
        return;
    m_pList->InsertColumn(0, _("Type"), wxLIST_FORMAT_LEFT, 100);
    m_pList->InsertColumn(1, _("Subtype"), wxLIST_FORMAT_LEFT, 200);
    m_pList->InsertColumn(2, _("Extension"), wxLIST_FORMAT_LEFT, 200);
    PopulateMIMEList();
}

// Starting the search at -1 includes row 0. The result is -1 when nothing is selected, which the
// callers treat as no row.
long COptionsPropSheetMIMEPg::GetFirstSelected() const
{
    if (!m_pList)
        return -1;
    return m_pList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

// Refills the list and m_aFilters from the stored filters, adding to both in step so that a row
// number is also the index of its filter. Editing and deleting depend on that match.
void COptionsPropSheetMIMEPg::PopulateMIMEList()
{
    if (!m_pList)
        return;
    // The selection is remembered by position and not by filter, because the rows are about to be
    // deleted.
    long selected = m_pList->GetItemCount() > 0 ? GetFirstSelected() : -1;
    m_pList->DeleteAllItems();
    m_aFilters.RemoveAll();
    VRO::CMIMEAppConfig config;
    VRO::TMIMEAppFilter filter;
    for (bool more = config.GetFirstMIMEFilter(filter); more;
         more = config.GetNextMIMEFilter(filter))
    {
        const long row = m_pList->InsertItem(m_pList->GetItemCount(), filter.m_strType);
        m_pList->SetItem(row, 1, filter.m_strSubType);
        m_pList->SetItem(row, 2, filter.m_strExtensions);
        m_aFilters.Add(filter);
    }
    const long rows = m_pList->GetItemCount();
    // Keeps the selection within the new list. If row 2 of three was deleted, two rows remain and
    // the selection falls back to row 1; an empty list gives -1 and nothing is selected.
    if (selected >= rows)
        selected = rows - 1;
    if (selected >= 0 && rows > 0)
        m_pList->SetItemState(selected, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                              wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

// Both buttons act on a single row, so they are disabled for no selection as well as for several.
void COptionsPropSheetMIMEPg::OnUpdateSingleSel(wxUpdateUIEvent& event)
{
    const bool single = m_pList && m_pList->GetSelectedItemCount() == 1;
    // Editing needs the per-file-type sheet; deleting does not.
    event.Enable(single && (event.GetId() == XRCID("btnDelete") || HasSheetOpener()));
}

void COptionsPropSheetMIMEPg::OnUpdateNew(wxUpdateUIEvent& event)
{
    event.Enable(HasSheetOpener());
}

// Hands the sheet a blank filter to start from. The list is read again only after an OK, since a
// cancelled sheet leaves it as it was.
void COptionsPropSheetMIMEPg::OnNew(wxCommandEvent&)
{
    if (!HasSheetOpener())
        return;
    if (SheetOpener()(this, VRO::TMIMEAppFilter()) == wxID_OK)
        PopulateMIMEList();
}

void COptionsPropSheetMIMEPg::OnProperties(wxCommandEvent&)
{
    const long row = GetFirstSelected();
    // The row is tested against the array as well, because it is used as an index into it. The
    // opener is tested here too, as a list activation arrives without passing through the button's
    // enabled state.
    if (row < 0 || row >= m_aFilters.GetSize() || !HasSheetOpener())
        return;
    if (SheetOpener()(this, m_aFilters[row]) == wxID_OK)
        PopulateMIMEList();
}

void COptionsPropSheetMIMEPg::OnPropertiesLst(wxListEvent&)
{
    // OnProperties ignores its event and asks the list for the selected row, so an empty event is
    // enough.
    wxCommandEvent empty;
    OnProperties(empty);
}

void COptionsPropSheetMIMEPg::OnDelete(wxCommandEvent&)
{
    const long row = GetFirstSelected();
    if (row < 0 || row >= m_aFilters.GetSize())
        return;
    // A copy, so the question and the deletion use the same filter whatever happens to m_aFilters
    // in between.
    const VRO::TMIMEAppFilter filter = m_aFilters[row];
    VCM::CString question;
    question.Format(L"Are you sure you want to delete the file type filter '%s'?",
                    filter.GetString().c_str());
    if (wxGetApp().DisplayMessage(question, wxOK | wxCANCEL | wxICON_QUESTION, nullptr,
                                  L"Delete Filter", L"MsgFileTypeFilterDelete") != wxID_OK)
        return;
    bool deleted = false;
    {
        // The block ends the life of this configuration object before PopulateMIMEList creates its
        // own to read the filters back.
        VRO::CMIMEAppConfig config;
        deleted = config.DeleteMIMEFilter(filter);
    }
    if (deleted)
        PopulateMIMEList();
    else
        wxGetApp().DisplayMessage(L"Failed to delete the file type filter.\n",
                                  wxOK | wxICON_EXCLAMATION, nullptr, L"", L"");
}

bool COptionsPropSheetMIMEPg::GetHelpLocation(VCM::CString& location)
{
    location = COptionsPropSheet::HelpLocation(7);
    return true;
}

// ---- Colours ----

COptionsPropSheetChangeColourPg::COptionsPropSheetChangeColourPg(COptionsPropSheet* sheet)
    : CPropertySheetPageBase(sheet, L"ChangeColourOptions")
{
    // The five buttons share one handler, which finds the colour from the id of the button
    // pressed.
    for (const TColourCtrl& ctrl : s_aColourCtrls)
        Bind(wxEVT_BUTTON, &COptionsPropSheetChangeColourPg::OnSelectColour, this,
             XRCID(ctrl.button));
    Bind(wxEVT_CHOICE, &COptionsPropSheetChangeColourPg::OnSelectScheme, this, XRCID("cmbSchemes"));
}

// Maps a position to its member in m_tColours, in the row order of s_aColourCtrls. The result is a
// reference, so assigning to it changes the page's working colours. The index isn't checked here:
// callers have to pass 0 to 4.
VRO::CColour& COptionsPropSheetChangeColourPg::ColourAt(int position)
{
    VRO::CColour* colours[5] = {&m_tColours.m_tBeingChanged, &m_tColours.m_tBeingChangedByOthers,
                                &m_tColours.m_tLockedByOthers, &m_tColours.m_tConflict,
                                &m_tColours.m_tOutOfDate};
    return *colours[position];
}

// Loads the working colours first, since each preview is given its colour as soon as it is
// created. Edits afterwards change only m_tColours and the previews; the settings are written by
// DoOk.
void COptionsPropSheetChangeColourPg::OnCreateControls()
{
    VRO::COptionsConfig options;
    m_tColours.m_tBeingChanged.CreateFromRGB(options.GetBeingChangedColour(false));
    m_tColours.m_tBeingChangedByOthers.CreateFromRGB(options.GetBeingChangedByOthersColour(false));
    m_tColours.m_tLockedByOthers.CreateFromRGB(options.GetLockedByOthersColour(false));
    m_tColours.m_tConflict.CreateFromRGB(options.GetConflictColour(false));
    m_tColours.m_tOutOfDate.CreateFromRGB(options.GetOutOfDateColour(false));
    for (int i = 0; i < 5; ++i)
    {
        wxWindow* placeholder = FindWindow(wxXmlResource::GetXRCID(s_aColourCtrls[i].placeholder));
        // The preview goes in the placeholder's parent, where the toolkit looks for it.
        wxWindow* parent =
            placeholder && placeholder->GetParent() ? placeholder->GetParent() : this;
        // The preview is a child of its parent window, which destroys it, so m_aPreview holds
        // plain pointers and nothing here deletes them.
        m_aPreview[i] = new CTextPreviewCtrl(parent, s_aColourCtrls[i].sample, wxDefaultPosition,
                                             wxDefaultSize);
        CWindow::AttachCtrl(s_aColourCtrls[i].placeholder, m_aPreview[i]);
        m_aPreview[i]->SetDetails(ColourAt(i));
    }
    m_pSchemes = dynamic_cast<wxChoice*>(FindWindow(XRCID("cmbSchemes")));
    if (m_pSchemes)
    {
        // The position of an entry is used directly as the scheme's value, both when selecting and
        // when saving, so the order of these texts must follow the scheme constants.
        for (const wchar_t* entry : {L"Custom", L"Default", L"Classic", L"Pastel", L"Dark"})
            m_pSchemes->Append(entry);
        m_pSchemes->SetSelection(options.GetChangeColourScheme());
    }
}

// Needed after m_tColours is replaced as a whole, because the previews are handed their colour and
// do not follow the member. Slots without a control are skipped.
void COptionsPropSheetChangeColourPg::UpdatePreviews()
{
    for (int i = 0; i < 5; ++i)
        if (m_aPreview[i])
            m_aPreview[i]->SetDetails(ColourAt(i));
}

// Setting a wxChoice selection from code sends no wxEVT_CHOICE. OnSelectScheme therefore doesn't
// run, and the working colours stay as the caller left them.
void COptionsPropSheetChangeColourPg::SwitchToScheme(VRO::TChangeColourScheme scheme)
{
    if (m_pSchemes)
        m_pSchemes->SetSelection(scheme);
}

// Takes over one colour and selects the Custom scheme, because the set may no longer match a
// predefined one. DoOk saves individual colours only under Custom, so without the switch the
// picked colour would not be stored. Positions outside 0 to 4 are ignored.
void COptionsPropSheetChangeColourPg::SetPickedColour(int position, const VRO::CColour& colour)
{
    if (position < 0 || position >= 5)
        return;
    ColourAt(position) = colour;
    if (m_aPreview[position])
        m_aPreview[position]->SetDetails(colour);
    SwitchToScheme(VRO::CHANGE_COLOUR_SCHEME_CUSTOM);
}

void COptionsPropSheetChangeColourPg::OnSelectColour(wxCommandEvent& event)
{
    int position = 0;
    // Stops at the matching row, or at 5 when the id belongs to none of the buttons.
    while (position < 5 && XRCID(s_aColourCtrls[position].button) != event.GetId())
        ++position;
    if (position == 5)
        return;
    const VRO::CColour& current = ColourAt(position);
    wxColourData data;
    // The colour dialog opens on the present colour, fully opaque; the working colour has just
    // red, green and blue, so no alpha is taken back from the choice.
    data.SetColour(wxColour(current.m_nRed, current.m_nGreen, current.m_nBlue, 255));
    wxColourDialog dialog(this, &data);
    dialog.SetTitle(s_aColourCtrls[position].sample);
    if (dialog.ShowModal() != wxID_OK)
        return;
    const wxColour chosen = dialog.GetColourData().GetColour();
    SetPickedColour(position, VRO::CColour(chosen.Red(), chosen.Green(), chosen.Blue()));
}

// Replaces all five working colours by those of the scheme chosen, then redraws the previews.
// Custom has no fixed table and is read from the options again, so colours picked on the page but
// not yet saved are replaced too.
void COptionsPropSheetChangeColourPg::OnSelectScheme(wxCommandEvent& event)
{
    int index = event.GetSelection();
    if (index == VRO::CHANGE_COLOUR_SCHEME_CUSTOM)
    {
        VRO::COptionsConfig options;
        m_tColours.m_tBeingChanged.CreateFromRGB(options.GetBeingChangedColour(true));
        m_tColours.m_tBeingChangedByOthers.CreateFromRGB(
            options.GetBeingChangedByOthersColour(true));
        m_tColours.m_tLockedByOthers.CreateFromRGB(options.GetLockedByOthersColour(true));
        m_tColours.m_tConflict.CreateFromRGB(options.GetConflictColour(true));
        m_tColours.m_tOutOfDate.CreateFromRGB(options.GetOutOfDateColour(true));
    }
    else
    {
        // An index outside the predefined schemes, such as -1 for no selection, falls back to
        // Default. The choice control is set as well, so that it shows the scheme whose colours
        // are loaded.
        if (index < VRO::CHANGE_COLOUR_SCHEME_DEFAULT || index > VRO::CHANGE_COLOUR_SCHEME_DARK)
        {
            index = VRO::CHANGE_COLOUR_SCHEME_DEFAULT;
            SwitchToScheme(VRO::CHANGE_COLOUR_SCHEME_DEFAULT);
        }
        m_tColours = VRO::GetChangeColourScheme(index);
    }
    UpdatePreviews();
}

// Saves the scheme, and the colours themselves only under Custom. Moving from Pastel to Dark
// writes just the scheme; editing a colour while already on Custom writes just the colours; moving
// from Default to Custom does both. The frame, if there is one, reloads after each write so that
// it picks up what was stored.
void COptionsPropSheetChangeColourPg::DoOk()
{
    if (!m_pSchemes)
        return;
    const int index = m_pSchemes->GetSelection();
    VRO::COptionsConfig options;
    CFrameBase* frame = wxGetApp().GetFrame();
    if (index == VRO::CHANGE_COLOUR_SCHEME_CUSTOM)
    {
        options.SetChangeColours(m_tColours);
        if (frame)
            frame->ReloadChangeColours();
    }
    // Compared with the stored scheme, so an unchanged choice causes neither a write nor a reload.
    if (options.GetChangeColourScheme() != index)
    {
        options.SetChangeColourScheme(static_cast<VRO::TChangeColourScheme>(index));
        if (frame)
            frame->ReloadChangeColours();
    }
}

bool COptionsPropSheetChangeColourPg::GetHelpLocation(VCM::CString& location)
{
    location = COptionsPropSheet::HelpLocation(7);
    return true;
}

// ---- Find ----

COptionsPropSheetFindPg::COptionsPropSheetFindPg(CPropertySheetBase* sheet)
    : CPropertySheetPageBase(sheet, L"FindOptions")
{
}

void COptionsPropSheetFindPg::OnCreateControls()
{
    {
        // The inner block limits the options object to the two reads; the check boxes need only
        // the members.
        VRO::COptionsConfig options;
        m_bUseSelected = options.FindSelected();
        m_bHideOnMatch = options.HideOnFind();
    }
    // The validators point at the page's members and carry the loaded values to the boxes at the
    // next transfer to the window. A box absent from the layout leaves its member at the loaded
    // value, which DoOk then writes back.
    if (auto* box = dynamic_cast<wxCheckBox*>(FindWindow(XRCID("chkUseSelectedText"))))
        box->SetValidator(wxGenericValidator(&m_bUseSelected));
    if (auto* box = dynamic_cast<wxCheckBox*>(FindWindow(XRCID("chkHideOnMatch"))))
        box->SetValidator(wxGenericValidator(&m_bHideOnMatch));
}

// Reads the members and not the boxes, so the transfer from the window must have happened before
// this is called for the user's changes to be saved.
void COptionsPropSheetFindPg::DoOk()
{
    VRO::COptionsConfig options;
    options.SetFindSelected(m_bUseSelected);
    options.SetHideOnFind(m_bHideOnMatch);
}

bool COptionsPropSheetFindPg::GetHelpLocation(VCM::CString& location)
{
    location = COptionsPropSheet::HelpLocation(8);
    return true;
}

// ---- Window ----

namespace
{
// The index of a name is cast to TFloatingWnd when the flags are loaded and saved, so the order
// has to follow that enumeration. With a different order a box would control another kind of
// window.
const char* const s_aFloatBoxes[10] = {"chkChangeset", "chkEditor",    "chkDiff",  "chkMerge",
                                       "chkHistory",   "chkAnnotate",  "chkIssue", "chkReport",
                                       "chkCompare",   "chkComponents"};
}

COptionsPropSheetWindowsPg::COptionsPropSheetWindowsPg(CPropertySheetBase* sheet)
    : CPropertySheetPageBase(sheet, L"WindowsOptions")
{
    Bind(wxEVT_BUTTON, &COptionsPropSheetWindowsPg::OnDeleteConfigSettings, this,
         XRCID("btnDeleteConfigSettings"));
}

// The flag is taken by reference because the validator keeps its address: it must be a lasting
// object such as an element of m_aFloat, not a local. The flag is loaded even without a box, so
// that DoOk writes the stored value back unchanged.
void COptionsPropSheetWindowsPg::InitCheckBox(VRO::COptionsConfig& config, bool& flag,
                                              VRO::COptionsConfig::TFloatingWnd kind,
                                              wxCheckBox* box)
{
    flag = config.FloatWindowByDefault(kind);
    if (box)
        box->SetValidator(wxGenericValidator(&flag));
}

void COptionsPropSheetWindowsPg::OnCreateControls()
{
    VRO::COptionsConfig options;
    for (int kind = 0; kind < 10; ++kind)
        InitCheckBox(options, m_aFloat[kind], static_cast<VRO::COptionsConfig::TFloatingWnd>(kind),
                     dynamic_cast<wxCheckBox*>(FindWindow(XRCID(s_aFloatBoxes[kind]))));
    m_pTheme = dynamic_cast<wxComboBox*>(FindWindow(XRCID("cmbColorTheme")));
    if (m_pTheme)
    {
        // The theme has no validator: its entry is set directly here and read directly in DoOk.
        // Light is entry 0, Dark is 1 and any other theme shows as entry 2; DoOk reverses this
        // mapping, so the two must be changed together.
        const VCM::TGUITheme theme = options.GetGUITheme();
        m_pTheme->SetSelection(theme == VCM::GUI_THEME_LIGHT  ? 0
                               : theme == VCM::GUI_THEME_DARK ? 1
                                                              : 2);
    }
}

// The window flags are written unconditionally, while the theme is written only if it differs from
// the stored one. That difference also decides whether the user is told to restart.
void COptionsPropSheetWindowsPg::DoOk()
{
    bool changed = false;
    {
        VRO::COptionsConfig options;
        for (int kind = 0; kind < 10; ++kind)
            options.SetFloatWindowByDefault(static_cast<VRO::COptionsConfig::TFloatingWnd>(kind),
                                            m_aFloat[kind]);
        const int entry = m_pTheme ? m_pTheme->GetSelection() : -1;
        // The reverse of the mapping in OnCreateControls: entry 0 is Light, 1 is Dark and
        // everything else is Classic.
        const VCM::TGUITheme theme = entry == 0   ? VCM::GUI_THEME_LIGHT
                                     : entry == 1 ? VCM::GUI_THEME_DARK
                                                  : VCM::GUI_THEME_CLASSIC;
        if (theme != options.GetGUITheme())
        {
            options.SetGUITheme(theme);
            changed = true;
        }
    }
    // Shown after the block above has ended, so the options object is already destroyed while the
    // message waits for the user.
    if (changed)
        wxGetApp().DisplayMessage(L"You will need to restart the Tarnix GUI for the theme changes "
                                  L"to take effect.",
                                  wxOK, nullptr, L"", L"");
}

// Takes effect at once and does not wait for DoOk, so cancelling the options afterwards does not
// bring the dialog settings back.
void COptionsPropSheetWindowsPg::OnDeleteConfigSettings(wxCommandEvent&)
{
    CDlgConfig::DeleteAll();
}

bool COptionsPropSheetWindowsPg::GetHelpLocation(VCM::CString& location)
{
    location = COptionsPropSheet::HelpLocation(9);
    return true;
}

} // namespace TARNIX::VWX
