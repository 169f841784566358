/*
 * Builds and runs modal dialogs made of one or more pages, kept in m_aPages and shown either
 * directly or inside a book control. A page's constructor asks the sheet for its parent window,
 * AddPage then builds the page's controls and registers it, and RunPropertySheet puts the window
 * together on the first run and enters the modal loop. An index in m_aPages and a position in the
 * book control are two different numbers; GetNotebookPg and GetNotebookPosForPg translate between
 * them, and the tree and advanced sheets each have their own mapping. Page changes in the book end
 * in OnPageChanged, and OK goes through the pages twice, first to check them and then to apply
 * them.
 */
#include "vwx/dialogs/VWXPropertySheet.h"

#include "vcm/VCMResources.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXWindowPlace.h"
#include "vwx/frame/VWXFrameBase.h"

#include "vwx/app/VWXArrayRange.h"

#include <wx/aui/auibook.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/treebook.h>
#include <wx/treectrl.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>

namespace TARNIX::VWX
{

namespace
{
// OnCancelButton and Reopen find the check box again by this id; the box exists only where
// OfferNewOnOk was called before the first run.
constexpr int ID_NEW_ON_OK = 20104;
const wchar_t* const PSZ_REOPEN = L"Reopen";

// The sheet's inside holds what its pages need.
bool SheetHasRoom(wxWindow* sheet)
{
    wxSizer* sizer = sheet->GetSizer();
    // With no sizer there is no least size to fall short of.
    if (!sizer)
        return true;
    const wxSize room = sheet->GetClientSize();
    const wxSize least = sizer->GetMinSize();
    // Both directions must fit: a room of 300 by 200 against a least size of 280 by 240 fails on
    // the height.
    return room.x >= least.x && room.y >= least.y;
}

// A shown sheet whose inside became smaller than its pages need (a window manager's frame
// taken out of the size it was fitted to) grows to show them whole.
void GrowToContent(wxTopLevelWindow* sheet)
{
    wxPoint place;
    wxSizer* sizer = sheet->GetSizer();
    // FramePlace serves as a test that the window is mapped; the place it fills in is not used. A
    // maximized or iconized sheet keeps the size that state gave it.
    if (!sizer || SheetHasRoom(sheet) || sheet->IsMaximized() || sheet->IsIconized() ||
        !FramePlace(sheet, place))
        return;
    wxSize room = sheet->GetClientSize();
    // IncTo raises width and height separately, so nothing shrinks: 300 by 200 with a least size
    // of 280 by 240 becomes 300 by 240.
    room.IncTo(sizer->GetMinSize());
    // The new size raises another size event, and that one finds room and lays the pages out.
    sheet->SetClientSize(room);
}
} // namespace

// ---- CPageBase ----

CPageBase::CPageBase(const VCM::CString& resourceName) : m_strResourceName(resourceName) {}

// Leaves m_strResourceName empty, which tells the destructor that there is no layout file to
// unload.
CPageBase::CPageBase(wxWindow* parent, const wxSize& size)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
              wxPanelNameStr)
{
    SetSize(size);
}

CPageBase::~CPageBase()
{
    if (!m_strResourceName.empty())
        wxXmlResource::Get()->Unload(VCM::CResourcePath(m_strResourceName.c_str()));
}

// Fills in this panel object, which has no window until LoadPanel makes one. The file must be
// loaded before the panel can be looked up in it, hence the order of the two calls. After false
// the caller has to cope with a missing window, as CWizardPage does by calling Create.
bool CPageBase::LoadFromResource(wxWindow* parent)
{
    wxXmlResource* resources = wxXmlResource::Get();
    return resources->Load(VCM::CResourcePath(m_strResourceName.c_str())) &&
           resources->LoadPanel(this, parent, m_strResourceName);
}

namespace
{

// A tree or list with at least one row to move through (a list of ticks is a list box).
bool IsFilledView(wxWindow* window)
{
    if (auto* tree = dynamic_cast<wxTreeCtrl*>(window))
        return tree->GetCount() > 0;
    if (auto* list = dynamic_cast<wxListCtrl*>(window))
        return list->GetItemCount() > 0;
    if (auto* box = dynamic_cast<wxListBox*>(window))
        return box->GetCount() > 0;
    return false;
}

// The first control under parent, in the order Tab walks, that the keyboard starts on; the
// windows that hold controls (a placeholder panel, a tab book) are looked into.
wxWindow* FirstCtrlUnder(const wxWindow* parent)
{
    for (wxWindow* child : parent->GetChildren())
    {
        // A hidden or disabled window is passed over together with everything inside it.
        if (!child->IsEnabled() || !child->IsShown() || child->IsTopLevel())
            continue;
        if (auto* text = dynamic_cast<wxTextCtrl*>(child))
        {
            if (text->IsEditable())
                return child;
            // Read-only text ends its turn here and the search goes on with the next sibling.
            continue;
        }
        if (auto* radio = dynamic_cast<wxRadioButton*>(child))
        {
            // Of a radio group only the button that is set can be the start; the others are passed
            // over.
            if (radio->GetValue())
                return child;
            continue;
        }
        if (dynamic_cast<wxCheckBox*>(child) || dynamic_cast<wxChoice*>(child) ||
            dynamic_cast<wxComboBox*>(child) || IsFilledView(child))
            return child;
        // The search goes depth first. A container with nothing to start on, such as a panel of
        // labels, does not end it: the next sibling is tried.
        if (dynamic_cast<wxPanel*>(child) || dynamic_cast<wxBookCtrlBase*>(child) ||
            dynamic_cast<wxAuiNotebook*>(child))
            if (wxWindow* inner = FirstCtrlUnder(child))
                return inner;
    }
    return nullptr;
}

} // namespace

wxWindow* CPageBase::FindFirstCtrl() const
{
    return FirstCtrlUnder(this);
}

void CPageBase::SelectFirstCtrl()
{
    wxWindow* first = FindFirstCtrl();
    if (!first)
        return;
    // With the whole text selected, the first key typed replaces the old value.
    if (auto* text = dynamic_cast<wxTextCtrl*>(first))
        text->SelectAll();
    first->SetFocus();
}

// ---- CPropertySheetPageBase ----

CPropertySheetPageBase::CPropertySheetPageBase(CPropertySheetBase* sheet)
    : CPageBase(sheet->GetPageParent(), wxSize(100, 100)),
      m_oBoldFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT)),
      m_oNormalFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT)), m_bUseSizer(true)
{
    m_oBoldFont.SetWeight(wxFONTWEIGHT_BOLD);
}

CPropertySheetPageBase::CPropertySheetPageBase(CPropertySheetBase* sheet,
                                               const VCM::CString& resourceName)
    : CPageBase(resourceName), m_oBoldFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT)),
      m_oNormalFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT))
{
    // m_bUseSizer stays false for a loaded page, so DoLayout leaves the arrangement to the
    // resource and calls the OnCreateControls without a sizer.
    m_oBoldFont.SetWeight(wxFONTWEIGHT_BOLD);
    LoadFromResource(sheet->GetPageParent());
}

// Called when the page is added and not from the constructor, because OnCreateControls and
// TransferDataToWindow are virtual and the derived page must be fully constructed before they run.
void CPropertySheetPageBase::DoLayout()
{
    if (m_bLaidOut)
        return;
    if (UseSizer())
    {
        auto* outer = new wxBoxSizer(wxVERTICAL);
        auto* inner = new wxBoxSizer(wxVERTICAL);
        OnCreateControls(inner);
        // The controls must exist before they can be filled, and they are filled before the fit
        // below so that it measures them with their contents.
        TransferDataToWindow();
        outer->Add(inner, 1, wxEXPAND | wxALL, 10);
        SetSizer(outer);
        Layout();
        outer->Fit(this);
    }
    else
    {
        OnCreateControls();
        TransferDataToWindow();
    }
    m_bLaidOut = true;
}

// Only the first showing moves the focus; a page the user comes back to is left alone.
// SkipInitialSelection sets the same flag beforehand.
void CPropertySheetPageBase::OnSelectPage()
{
    if (m_bHasSelected)
        return;
    SelectFirstCtrl();
    m_bHasSelected = true;
}

// ---- CPropertySheetBase ----

CPropertySheetBase::CPropertySheetBase(wxWindow* parent, const wchar_t* title,
                                       const wchar_t* helpLocation, const VCM::CString& configName,
                                       int icon, CDlgConfig::TSize size)
    : CDialog(parent, wxID_ANY, VCM::CString(), wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, L"dialogBox"),
      m_eSize(size), m_strHelpLocation(helpLocation ? helpLocation : L""),
      m_oConfig(configName, 0, 0)
{
    // The base class was given an empty title because the pointer may be null; the real one is set
    // here.
    SetTitle(title ? title : L"");
    SetIcon(icon);
    Bind(wxEVT_BUTTON, &CPropertySheetBase::OnOkButton, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CPropertySheetBase::OnCancelButton, this, wxID_CANCEL);
    Bind(wxEVT_BUTTON, &CPropertySheetBase::OnHelpButton, this, wxID_HELP);
    Bind(wxEVT_BUTTON, &CPropertySheetBase::OnNavButton, this, wxID_BACKWARD);
    Bind(wxEVT_BUTTON, &CPropertySheetBase::OnNavButton, this, wxID_FORWARD);
    Bind(wxEVT_INIT_DIALOG, &CPropertySheetBase::OnInitDialog, this);
}

// Without a main window, or when it has no icon for that number, the dialog's icons stay
// unchanged.
void CPropertySheetBase::SetIcon(int icon)
{
    if (CFrameBase* frame = wxGetApp().GetFrame())
    {
        const wxIconBundle icons = frame->GetIconFromID(icon);
        if (!icons.IsEmpty())
            SetIcons(icons);
    }
}

bool CPropertySheetBase::AddPage(CPropertySheetPageBase* page, const wxString& label, bool select)
{
    if (m_aPages.GetSize() == 0)
        CreateNotebook();
    // The page is laid out before the book receives it, so the book deals with a page that already
    // has its controls and size.
    page->DoLayout();
    m_aPages.Add(page);
    if (auto* book = dynamic_cast<wxBookCtrlBase*>(m_pBookCtrl))
        return book->AddPage(page, label, select);
    // Without a book the page is only recorded; CreateDisplay places it in the sheet later.
    return true;
}

// Page constructors call this, so asking for the parent is what first creates the book. It runs
// again for later pages, so an override of CreateNotebook must do nothing once m_pBookCtrl is set.
wxWindow* CPropertySheetBase::GetPageParent()
{
    CreateNotebook();
    return m_pBookCtrl ? m_pBookCtrl : this;
}

wxSizer* CPropertySheetBase::CreateDisplay()
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // The book already contains its pages as children, so only one window goes into the sizer: the
    // book, or the first page if there is none.
    wxWindow* shown = m_pBookCtrl;
    if (!shown && m_aPages.GetSize() > 0)
        shown = m_aPages[0];
    if (shown)
        sizer->Add(shown, 1, wxEXPAND | wxBOTTOM, 6);
    return sizer;
}

CPropertySheetPageBase* CPropertySheetBase::GetNotebookPg(int position)
{
    // Without a book, position 0 means the sole page; a sheet holding none or several pages
    // answers null.
    if (!m_pBookCtrl)
        return position == 0 && m_aPages.GetSize() == 1 ? m_aPages[0] : nullptr;
    if (position >= 0 && position < m_aPages.GetSize())
        return m_aPages[position];
    return nullptr;
}

int CPropertySheetBase::RunPropertySheet()
{
    // A second run reuses the window and its controls and only refreshes the navigation buttons.
    if (!m_bLaidOut)
    {
        auto* outer = new wxBoxSizer(wxVERTICAL);
        auto* inner = new wxBoxSizer(wxVERTICAL);
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        if (m_bAllowNavButtons)
        {
            buttons->Add(new wxButton(this, wxID_BACKWARD, L"<", wxDefaultPosition, wxDefaultSize,
                                      wxBU_EXACTFIT),
                         0, wxEXPAND | wxRIGHT, 6);
            buttons->Add(new wxButton(this, wxID_FORWARD, L">", wxDefaultPosition, wxDefaultSize,
                                      wxBU_EXACTFIT),
                         0, wxEXPAND | wxLEFT, 6);
        }
        auto* ok = new wxButton(this, wxID_OK, _("OK"));
        auto* cancel = new wxButton(this, wxID_CANCEL, _("Cancel"));
        auto* help = new wxButton(this, wxID_HELP, _("Help"));
        if (m_bOfferNewOnOk)
        {
            auto* reopen = new wxCheckBox(this, ID_NEW_ON_OK, _("New on OK"));
            bool stored = false;
            // The tick comes from what the last Reopen or Cancel stored; with nothing stored it is
            // off.
            m_oConfig.Read(PSZ_REOPEN, &stored, false);
            reopen->SetValue(stored);
            buttons->Add(reopen, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 6);
        }
        // Pushes OK, Cancel and Help to the right edge, leaving the navigation buttons and the
        // check box on the left.
        buttons->AddStretchSpacer();
        buttons->Add(ok, 0, wxEXPAND | wxRIGHT, 6);
        buttons->Add(cancel, 0, wxEXPAND | wxRIGHT, 6);
        buttons->Add(help, 0, wxEXPAND, 0);
        ok->SetDefault();
        // The pages take all spare height; the button row below has proportion 0 and keeps its
        // own.
        inner->Add(CreateDisplay(), 1, wxEXPAND);
        inner->Add(buttons, 0, wxEXPAND);
        outer->Add(inner, 1, wxEXPAND | wxALL, 6);
        SetSizer(outer);
        Layout();
        outer->Fit(this);
        // The fitted size has to be noted before Initialise, which may give the window a stored or
        // default size smaller than the pages need.
        const wxSize fitted = GetSize();
        m_oConfig.Initialise(static_cast<wxTopLevelWindow*>(this), m_eSize);
        // A stored or default size never cuts the pages short.
        GrowToFit(this, fitted);
        // The pages are laid out only at a size they fit in: a smaller one (a window manager's
        // first sizes, its frame taken out of the fitted size) grows the shown sheet instead,
        // whose new size lays them out.
        Bind(wxEVT_SIZE,
             [this](wxSizeEvent& event)
             {
                 if (SheetHasRoom(this))
                 {
                     // Skipping passes the event on to the dialog's own handling, which does the
                     // layout; an event that is not skipped leaves the controls where they were.
                     event.Skip();
                     return;
                 }
                 // Put off until this event is done, so that the resize does not start a second
                 // size event inside the first.
                 CallAfter([this] { GrowToContent(this); });
             });
        m_bLaidOut = true;
    }
    if (m_bAllowNavButtons)
        EnableNavButtons();
    wxGetApp().EnableWindowsAfterYield(false);
    const int result = CDialog::ShowModal();
    // The window still exists after the modal loop, only hidden, so its geometry can be read here
    // after OK and Cancel alike.
    m_oConfig.Finalise(static_cast<wxTopLevelWindow*>(this));
    return result;
}

void CPropertySheetBase::OnInitDialog(wxInitDialogEvent&)
{
    // Not passed on: the pages loaded their controls when they were laid out.
    if (CPropertySheetPageBase* page = GetNotebookPg(0))
    {
        // The page at position 0 is prepared here without waiting for a page change event. If that
        // position is a tree category, GetNotebookPg gives null and nothing happens.
        page->OnSelectPage();
        page->OnInitialPageSelection();
    }
}

void CPropertySheetBase::OnPageChanged(int position)
{
    CPropertySheetPageBase* page = GetNotebookPg(position);
    if (!page)
        return;
    // A user walking the page tree or the tabs with the arrow keys stays there: the focus
    // moved into the page would let the next arrow change one of its settings.
    wxWindow* focus = wxWindow::FindFocus();
    // Must be worked out before OnSelectPage, which may move the focus into the page.
    const bool navigating = focus && IsBookNavigation(focus);
    // Read before OnSelectPage sets the flag; read afterwards it would be true at every showing
    // and OnInitialPageSelection would not run from here.
    const bool before = page->HasSelected();
    page->OnSelectPage();
    if (!before)
        page->OnInitialPageSelection();
    if (navigating && wxWindow::FindFocus() != focus)
        focus->SetFocus();
}

// Climbs from the window through its parents; whichever comes first, page or book, decides. A text
// field meets its page before the book and gives false, the tree of titles meets the book directly
// and gives true, and the OK button reaches the sheet itself and gives false.
bool CPropertySheetBase::IsBookNavigation(wxWindow* window) const
{
    if (!m_pBookCtrl)
        return false;
    for (wxWindow* up = window; up; up = up->GetParent())
    {
        if (up == m_pBookCtrl)
            return true;
        if (up->IsTopLevel())
            return false;
        for (int i = 0; i < m_aPages.GetSize(); ++i)
            if (up == m_aPages[i])
                return false;
    }
    return false;
}

// The first round over the pages checks and collects, and OnOk applies. A page that refuses stops
// the round before anything is applied, though the pages before it have already taken over their
// controls' values.
bool CPropertySheetBase::DoOk()
{
    for (int i = 0; i < m_aPages.GetSize(); ++i)
    {
        CPropertySheetPageBase* page = m_aPages[i];
        if (page->Validate() && page->TransferDataFromWindow() && page->OnOk())
            continue;
        if (auto* book = dynamic_cast<wxBookCtrlBase*>(m_pBookCtrl))
            book->SetSelection(GetNotebookPosForPg(i));
        return false;
    }
    if (!OnOk())
        return false;
    EndModal(wxID_OK);
    return true;
}

// Applies pages in the order they were added, including those the user never opened; their
// controls were filled by DoLayout. An override that returns false keeps the sheet open.
bool CPropertySheetBase::OnOk()
{
    for (CPropertySheetPageBase* page : Each(m_aPages))
        page->DoOk();
    return true;
}

void CPropertySheetBase::OnOkButton(wxCommandEvent&)
{
    DoOk();
}

void CPropertySheetBase::OnCancelButton(wxCommandEvent&)
{
    // Cancelling also clears the stored tick, so the next sheet starts without it. Nothing is
    // written where the box was not offered.
    if (FindWindow(ID_NEW_ON_OK))
        m_oConfig.Write(PSZ_REOPEN, false);
    EndModal(wxID_CANCEL);
}

VCM::CString CPropertySheetBase::GetHelpLocation()
{
    CPropertySheetPageBase* page = nullptr;
    if (auto* book = dynamic_cast<wxBookCtrlBase*>(m_pBookCtrl))
        page = GetNotebookPg(book->GetSelection());
    else
        page = GetNotebookPg(0);
    VCM::CString location;
    if (page && page->GetHelpLocation(location))
        return location;
    return m_strHelpLocation;
}

void CPropertySheetBase::OnHelpButton(wxCommandEvent&)
{
    if (CFrameBase* frame = wxGetApp().GetFrame())
        frame->LaunchHelp(GetHelpLocation());
}

void CPropertySheetBase::OnNavButton(wxCommandEvent& event)
{
    if (event.GetId() == wxID_FORWARD)
        OnNavForward();
    else
        OnNavBackward();
}

void CPropertySheetBase::EnableNavButtons()
{
    wxWindow* back = FindWindow(wxID_BACKWARD);
    wxWindow* forward = FindWindow(wxID_FORWARD);
    // The buttons are absent before the first run and on sheets without AllowNavButtons.
    if (!back || !forward)
        return;
    back->Enable(CanNavBackward());
    forward->Enable(CanNavForward());
}

bool CPropertySheetBase::SetSelectedPage(CPropertySheetPageBase* page)
{
    if (!page)
        return false;
    const int index = m_aPages.FindIdx(page);
    if (index < 0)
        return false;
    // SetSelection sends the page change event, so OnPageChanged runs as it does for a user's
    // click. Without a book nothing is switched, yet a known page still gives true.
    if (auto* book = dynamic_cast<wxBookCtrlBase*>(m_pBookCtrl))
        book->SetSelection(GetNotebookPosForPg(index));
    return true;
}

// Reads the check box itself, so it must be asked while the sheet still exists. Without the box
// the answer is false, and that is stored as well.
bool CPropertySheetBase::Reopen()
{
    bool reopen = false;
    if (auto* box = dynamic_cast<wxCheckBox*>(FindWindow(ID_NEW_ON_OK)))
        reopen = box->GetValue();
    m_oConfig.Write(PSZ_REOPEN, reopen);
    return reopen;
}

// ---- CTreeBookPropertySheet ----

CTreeBookPropertySheet::CTreeBookPropertySheet(wxWindow* parent, const wchar_t* title,
                                               const wchar_t* helpLocation,
                                               const VCM::CString& configName, int icon,
                                               CDlgConfig::TSize size)
    : CPropertySheetBase(parent, title, helpLocation, configName, icon, size)
{
}

void CTreeBookPropertySheet::CreateNotebook()
{
    // Page constructors and AddPage both lead here, so a second call must keep the existing book.
    // DisableTreebook has an effect only before the first call.
    if (!m_bTreebook || m_pBookCtrl)
        return;
    auto* book = new wxTreebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, L"");
    book->Bind(wxEVT_TREEBOOK_PAGE_CHANGED, &CTreeBookPropertySheet::OnTreePageChanged, this);
    m_pBookCtrl = book;
}

wxTreebook* CTreeBookPropertySheet::GetTreebook() const
{
    return dynamic_cast<wxTreebook*>(m_pBookCtrl);
}

// wxTreebook hangs the page under the last top-level entry, so a category or page must have been
// added before. If the sheet has no tree the page is still recorded in m_aPages, but the result is
// false.
bool CTreeBookPropertySheet::AddSubPage(CPropertySheetPageBase* page, const wxString& label,
                                        bool select)
{
    page->DoLayout();
    m_aPages.Add(page);
    if (wxTreebook* book = GetTreebook())
        return book->AddSubPage(page, label, select);
    return false;
}

// A category takes a position in the tree but no entry in m_aPages. It does not create the tree:
// the result is false until a page's construction or GetPageParent has made it.
bool CTreeBookPropertySheet::StartCategory(const VCM::CString& name)
{
    if (wxTreebook* book = GetTreebook())
        return book->AddPage(nullptr, name);
    return false;
}

// Category A with two pages, then category B with one, fill positions 0 to 4: position 3 is B and
// gives null, position 4 gives m_aPages[2].
CPropertySheetPageBase* CTreeBookPropertySheet::GetNotebookPg(int position)
{
    wxTreebook* book = GetTreebook();
    if (!book)
        return CPropertySheetBase::GetNotebookPg(position);
    if (position < 0 || position >= static_cast<int>(book->GetPageCount()))
        return nullptr;
    wxWindow* shown = book->GetPage(position);
    if (!shown)
        return nullptr; // a category
    const int index = m_aPages.FindIdx(static_cast<CPropertySheetPageBase*>(shown));
    return index >= 0 ? m_aPages[index] : nullptr;
}

// The reverse search: in a tree of category, two pages, category, page, index 2 is found at
// position 4. An index that is out of range or not in the tree comes back unchanged.
int CTreeBookPropertySheet::GetNotebookPosForPg(int index)
{
    wxTreebook* book = GetTreebook();
    if (!book || index < 0 || index >= m_aPages.GetSize())
        return index;
    for (size_t position = 0; position < book->GetPageCount(); ++position)
        if (book->GetPage(position) == m_aPages[index])
            return static_cast<int>(position);
    return index;
}

void CTreeBookPropertySheet::OnTreePageChanged(wxBookCtrlEvent& event)
{
    // Page change events travel up from child windows, so a book inside a page also reports here;
    // its positions mean nothing to this sheet.
    if (event.GetEventObject() == m_pBookCtrl)
        OnPageChanged(event.GetSelection());
    event.Skip();
}

// ---- CAdvancedPropertySheet ----

CAdvancedPropertySheet::CAdvancedPropertySheet(wxWindow* parent, const wchar_t* title,
                                               const wchar_t* helpLocation,
                                               const VCM::CString& configName, int icon,
                                               CDlgConfig::TSize size)
    : CPropertySheetBase(parent, title, helpLocation, configName, icon, size)
{
}

// The first page sits above the notebook and is a child of the sheet itself; later ones belong to
// the notebook. The choice rests on m_aPages, so the first page must be added before the second is
// constructed.
wxWindow* CAdvancedPropertySheet::GetPageParent()
{
    if (m_aPages.GetSize() == 0)
        return this;
    return m_pBookCtrl ? m_pBookCtrl : this;
}

void CAdvancedPropertySheet::CreateNotebook()
{
    if (m_pBookCtrl)
        return;
    // The main window's notebook follows the GUI theme (an AUI notebook in the light and dark
    // themes); without a main window the toolkit's plain one. Tabs at the top.
    wxWindow* book = nullptr;
    // The main window may return no notebook, in which case the plain one below is made.
    if (CFrameBase* frame = wxGetApp().GetFrame())
        book = frame->CreateNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, true);
    if (!book)
        book = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxNB_TOP);
    // The sheet's pages stay where they are: no close buttons, no moving or splitting of tabs.
    if (auto* aui = dynamic_cast<wxAuiNotebook*>(book))
        aui->SetWindowStyleFlag(aui->GetWindowStyleFlag() &
                                ~(wxAUI_NB_CLOSE_BUTTON | wxAUI_NB_CLOSE_ON_ACTIVE_TAB |
                                  wxAUI_NB_CLOSE_ON_ALL_TABS | wxAUI_NB_TAB_SPLIT |
                                  wxAUI_NB_TAB_MOVE | wxAUI_NB_TAB_EXTERNAL_MOVE));
    // Either kind of notebook may have been made, and each sends its own event type, so both are
    // bound to the one handler.
    book->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &CAdvancedPropertySheet::OnNotebookPageChanged, this);
    book->Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGED, &CAdvancedPropertySheet::OnNotebookPageChanged,
               this);
    m_pBookCtrl = book;
}

bool CAdvancedPropertySheet::AddPage(CPropertySheetPageBase* page, const wxString& label,
                                     bool select)
{
    page->DoLayout();
    bool result = true;
    // Tested before the page is recorded below, so a size of 0 means that this is the first page.
    // That page gets no tab, and its label and select are not used; adding it creates the notebook
    // for the others.
    if (m_aPages.GetSize() > 0)
    {
        if (auto* book = dynamic_cast<wxBookCtrlBase*>(m_pBookCtrl))
            result = book->AddPage(page, label, select);
    }
    else
        CreateNotebook();
    m_aPages.Add(page);
    return result;
}

wxSizer* CAdvancedPropertySheet::CreateDisplay()
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // The top page keeps its own height, and the notebook below takes whatever the sheet gains.
    if (m_aPages.GetSize() > 0)
        sizer->Add(m_aPages[0], 0, wxEXPAND | wxBOTTOM, 6);
    if (m_pBookCtrl)
        sizer->Add(m_pBookCtrl, 1, wxEXPAND | wxBOTTOM, 6);
    return sizer;
}

CPropertySheetPageBase* CAdvancedPropertySheet::GetNotebookPg(int position)
{
    // Tabs count from the second page: with three pages, positions 0 and 1 give m_aPages[1] and
    // [2], and position 2 gives null. The top page has no position, so OnInitDialog, OnPageChanged
    // and GetHelpLocation do not reach it.
    if (position >= 0 && position < m_aPages.GetSize() - 1)
        return m_aPages[position + 1];
    return nullptr;
}

void CAdvancedPropertySheet::OnNotebookPageChanged(wxBookCtrlEvent& event)
{
    // Lets through only this sheet's notebook and not one nested in a page.
    if (event.GetEventObject() == m_pBookCtrl)
        OnPageChanged(event.GetSelection());
    event.Skip();
}

} // namespace TARNIX::VWX
