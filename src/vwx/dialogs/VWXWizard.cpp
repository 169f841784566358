#include "vwx/dialogs/VWXWizard.h"

#include "vcm/VCMResources.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXWindowPlace.h"
#include "vwx/frame/VWXFrameBase.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

namespace
{
const wchar_t* const PSZ_WIZARD_RES = L"WizardBase";

// Whether the window's contents fit in it as it is now: a window manager hands a window it maps
// a few sizes of its own first (a few pixels, then part of the size asked for) before the one
// asked for, and a layout at those gives the buttons a few pixels each, which GTK reports.
bool HasRoom(wxWindow* window)
{
    wxSizer* sizer = window->GetSizer();
    if (!sizer || !window->IsShown())
        return true;
    const wxSize room = window->GetClientSize();
    const wxSize least = sizer->GetMinSize();
    return room.x >= least.x && room.y >= least.y;
}
} // namespace

CWizard::CWizard(wxWindow* parent, const VCM::CString& title, const wchar_t* helpLocation,
                 const VCM::CString& configName, int icon, CDlgConfig::TSize size)
    : m_strHelpLocation(helpLocation ? helpLocation : L""), m_oConfig(configName, 0, 0),
      m_eSize(size)
{
    wxXmlResource* resources = wxXmlResource::Get();
    m_bLoaded = resources->Load(VCM::CResourcePath(PSZ_WIZARD_RES)) &&
                resources->LoadDialog(this, parent, PSZ_WIZARD_RES);
    if (!m_bLoaded)
    {
        // No layout: a bare dialog with a sizer of its own, so that pages still have a place.
        Create(parent, wxID_ANY, title);
        SetSizer(new wxBoxSizer(wxVERTICAL));
    }
    CFrameBase* frame = wxGetApp().GetFrame();
    if (frame)
    {
        const wxIconBundle icons = frame->GetIconFromID(icon);
        if (!icons.IsEmpty())
            SetIcons(icons);
    }
    m_pTitle = dynamic_cast<wxStaticText*>(FindWindow(XRCID("lblTitle")));
    m_pQuestion = dynamic_cast<wxStaticText*>(FindWindow(XRCID("lblQuestion")));
    m_pBack = dynamic_cast<wxButton*>(FindWindow(XRCID("btnBack")));
    m_pNext = dynamic_cast<wxButton*>(FindWindow(XRCID("btnNext")));
    m_pFinish = dynamic_cast<wxButton*>(FindWindow(XRCID("btnFinish")));
    m_pCancel = dynamic_cast<wxButton*>(FindWindow(XRCID("btnCancel")));
    if (auto* header = dynamic_cast<wxStaticBitmap*>(FindWindow(XRCID("bmpHeader"))))
        if (frame)
        {
            const wxBitmap logo = frame->GetWizardLogoBitmap();
            if (logo.IsOk())
                header->SetBitmap(logo);
        }
    if (m_pTitle)
    {
        wxFont bold = m_pTitle->GetFont();
        bold.SetWeight(wxFONTWEIGHT_BOLD);
        m_pTitle->SetFont(bold);
    }
    SetTitle(title);
    SetFocus();
    if (m_pCancel)
        SetEscapeId(m_pCancel->GetId());

    // The wizard is laid out only at a size its contents fit in (HasRoom); the size it was
    // given comes a moment later.
    Bind(wxEVT_SIZE,
         [this](wxSizeEvent& event)
         {
             if (HasRoom(this))
                 event.Skip();
         });
    Bind(wxEVT_BUTTON, &CWizard::OnNext, this, XRCID("btnNext"));
    Bind(wxEVT_BUTTON, &CWizard::OnBack, this, XRCID("btnBack"));
    Bind(wxEVT_BUTTON, &CWizard::OnFinish, this, XRCID("btnFinish"));
    Bind(wxEVT_BUTTON, &CWizard::OnCancel, this, XRCID("btnCancel"));
    Bind(wxEVT_BUTTON, &CWizard::OnCancel, this, wxID_CANCEL);
    Bind(wxEVT_BUTTON, &CWizard::OnHelp, this, XRCID("btnHelp"));
    Bind(wxEVT_CHAR_HOOK, &CWizard::OnTabFromPage, this);
    // Help takes the keyboard only from the user, by Tab from a control of the wizard. The
    // toolkit hands it to Help whenever the focus fell away (the window disabled during a
    // server call, then enabled, a panel focused): it goes back to the page, so that Return
    // never asks for help unasked.
    if (wxWindow* help = FindWindow(XRCID("btnHelp")))
        help->Bind(wxEVT_SET_FOCUS,
                   [this, help](wxFocusEvent& event)
                   {
                       event.Skip();
                       wxWindow* from = event.GetWindow();
                       if (from && from != help && dynamic_cast<wxControl*>(from) &&
                           IsDescendant(from))
                           return;
                       CallAfter(
                           [this, help]
                           {
                               if (wxWindow::FindFocus() == help)
                                   FocusPage();
                           });
                   });
}

namespace
{

// The last control of the page that Tab stops at; a list or tree counts as one stop.
wxWindow* LastTabStop(wxWindow* parent)
{
    wxWindow* last = nullptr;
    for (wxWindow* child : parent->GetChildren())
    {
        if (!child->IsShown() || !child->IsEnabled() || child->IsTopLevel())
            continue;
        if (dynamic_cast<wxListCtrl*>(child) || dynamic_cast<wxTreeCtrl*>(child) ||
            (dynamic_cast<wxControl*>(child) && child->CanAcceptFocus()))
            last = child;
        else if (dynamic_cast<wxPanel*>(child))
            if (wxWindow* inner = LastTabStop(child))
                last = inner;
    }
    return last;
}

} // namespace

void CWizard::OnTabFromPage(wxKeyEvent& event)
{
    // Tab from a list or tree the toolkit draws, the page's last stop, finds no control after
    // it and would stay there: it goes on to the first button that works the wizard.
    wxWindow* focus = wxWindow::FindFocus();
    wxWindow* last = m_pCurrent ? LastTabStop(m_pCurrent) : nullptr;
    if (event.GetKeyCode() == WXK_TAB && !event.ShiftDown() && !event.ControlDown() &&
        !event.AltDown() && focus && last && (focus == last || last->IsDescendant(focus)) &&
        (dynamic_cast<wxListCtrl*>(last) || dynamic_cast<wxTreeCtrl*>(last)))
        for (wxButton* button : {m_pBack, m_pNext, m_pFinish, m_pCancel})
            if (button && button->IsEnabled() && button->IsShown())
            {
                button->SetFocus();
                return;
            }
    event.Skip();
}

CWizard::~CWizard()
{
    wxXmlResource::Get()->Unload(VCM::CResourcePath(PSZ_WIZARD_RES));
}

VCM::CString CWizard::GetFarewellText()
{
    return VCM::CString(L"Press Finish to complete the wizard.");
}

void CWizard::AddPage(CWizardPage* page)
{
    wxSizer* sizer = GetSizer();
    if (!sizer)
        return;
    const size_t position = sizer->GetItemCount() >= 2 ? 2 : sizer->GetItemCount();
    sizer->Insert(position, page, 1, wxEXPAND | wxALL, 10);
}

bool CWizard::Run(CWizardPage* first)
{
    if (!NavigateToPage(first, DIRECTION_FORWARD) || !m_pCurrent)
        return false;
    if (!m_pCurrent->GetNext() && !m_pCurrent->GetPrev())
    {
        if (m_pBack)
            m_pBack->Hide();
        if (m_pNext)
            m_pNext->Hide();
        if (m_pFinish)
            m_pFinish->SetLabel(_("OK"));
    }
    // Sized before anything is laid out: a layout at the window's first tiny size gives the
    // buttons a few pixels, which GTK reports once a window manager maps the window.
    Fit();
    Layout();
    const wxSize fitted = GetSize();
    m_oConfig.Initialise(static_cast<wxTopLevelWindow*>(this), m_eSize);
    GrowToFit(this, fitted);
    wxGetApp().EnableWindowsAfterYield(false);
    // Shown, the toolkit gives the focus to the first button it finds (Help): the page's own
    // choice comes back once the window is up.
    CallAfter([this] { FocusPage(); });
    const int result = CDialog::ShowModal();
    m_oConfig.Finalise(static_cast<wxTopLevelWindow*>(this));
    return result == wxID_OK;
}

bool CWizard::NavigateToPage(CWizardPage* page, TDirection direction)
{
    if (page)
    {
        if (!page->HaveCreatedCtrls())
        {
            page->OnCreateControls();
            page->SetHaveCreatedCtrls(true);
        }
        if (!page->TransferDataToWindow() || !page->OnEnter(direction))
            return false;
        if (m_pCurrent)
            m_pCurrent->Hide();
        page->Show();
        m_pCurrent = page;
        if (m_pTitle)
            m_pTitle->SetLabel(page->GetPageTitle());
        if (m_pQuestion)
            m_pQuestion->SetLabel(page->GetPageQuestion());
        UpdateWizardButtons();
        // Before the first showing Run sizes the window first and lays it out then. A page
        // that needs more room than the window has (or a window manager's first size, still
        // in place) grows the window, whose new size lays it out.
        if (IsShown())
        {
            if (HasRoom(this))
                Layout();
            else if (wxSizer* sizer = GetSizer())
            {
                wxSize room = GetClientSize();
                room.IncTo(sizer->GetMinSize());
                SetClientSize(room);
                KeepGrownOnDisplay(this);
            }
        }
        // The page's own enabling, at once: the program's idle time (its duties, the
        // connections) never runs inside a page change.
        UpdateWindowUI(wxUPDATE_UI_RECURSE);
        FocusPage();
    }
    else
        EnsureFocus();
    return true;
}

void CWizard::FocusPage()
{
    // Until the window has the focus, the toolkit names the window focused before it: the
    // page's own control must not be overridden on that account.
    if (m_pCurrent && m_pCurrent->IsShown())
    {
        m_pCurrent->SelectFirstCtrl();
        if (m_pCurrent->FindFirstCtrl())
            return;
    }
    EnsureFocus();
}

void CWizard::EnsureFocus()
{
    // A page without a control to start on (an empty list, only text) starts on the button
    // that goes forward, so that Enter does; never on Help, never on a window left behind.
    // The wizard itself (focused as it was made) is no control the keyboard can work.
    wxWindow* focus = wxWindow::FindFocus();
    if (focus && focus != this && IsDescendant(focus) && focus != FindWindow(XRCID("btnHelp")))
        return;
    SetButtonFocus();
}

void CWizard::SettleFocusLater()
{
    CallAfter([this] { EnsureFocus(); });
}

void CWizard::UpdateWizardButtons()
{
    if (!m_pCurrent)
        return;
    const bool next = m_pCurrent->HasNext();
    const bool prev = m_pCurrent->HasPrev();
    if (m_pBack)
        m_pBack->Enable(prev);
    if (m_pNext)
        m_pNext->Enable(next);
    if (m_pFinish)
        m_pFinish->Enable(!next);
    // Enter goes forward: Next while there is a next page, else Finish; never Back.
    wxButton* preferred = next ? m_pNext : m_pFinish;
    if (preferred)
    {
        preferred->SetDefault();
        SetAffirmativeId(preferred->GetId());
    }
}

void CWizard::SetButtonFocus()
{
    for (wxButton* button : {m_pFinish, m_pNext, m_pBack})
        if (button && button->IsEnabled() && button->IsShown())
        {
            button->SetFocus();
            return;
        }
}

void CWizard::GetHelp()
{
    if (CFrameBase* frame = wxGetApp().GetFrame())
        frame->LaunchHelp(m_strHelpLocation);
}

bool CWizard::LeavePage(TDirection direction)
{
    return m_pCurrent && m_pCurrent->Validate() && m_pCurrent->TransferDataFromWindow() &&
           m_pCurrent->OnExit(direction);
}

void CWizard::DoNext()
{
    if (m_pCurrent && m_pCurrent->HasNext() && LeavePage(DIRECTION_FORWARD))
        NavigateToPage(m_pCurrent->GetNext(), DIRECTION_FORWARD);
    SettleFocusLater();
}

void CWizard::DoBack()
{
    if (m_pCurrent && m_pCurrent->HasPrev() && LeavePage(DIRECTION_BACKWARD))
        NavigateToPage(m_pCurrent->GetPrev(), DIRECTION_BACKWARD);
    SettleFocusLater();
}

void CWizard::DoFinish()
{
    if (!m_pCurrent || m_pCurrent->HasNext() || !LeavePage(DIRECTION_FINISH))
    {
        SettleFocusLater();
        return;
    }
    NavigateToPage(nullptr, DIRECTION_FINISH);
    if (OnFinished())
        EndModal(wxID_OK);
    else
        SettleFocusLater();
}

void CWizard::OnNext(wxCommandEvent&)
{
    DoNext();
}

void CWizard::OnBack(wxCommandEvent&)
{
    DoBack();
}

void CWizard::OnFinish(wxCommandEvent&)
{
    DoFinish();
}

void CWizard::OnCancel(wxCommandEvent&)
{
    // A click that reaches the wizard after its end (queued behind its Finish) ends nothing.
    if (IsModal())
        EndModal(wxID_CANCEL);
}

void CWizard::OnHelp(wxCommandEvent&)
{
    if (m_pCurrent)
        m_pCurrent->GetHelp();
    else
        GetHelp();
}

// ---- pages ----

CWizardPage::CWizardPage(CWizard* wizard, const VCM::CString& title, const VCM::CString& question)
    : CPageBase(wizard, wxSize(100, 100)), m_pWizard(wizard), m_strTitle(title),
      m_strQuestion(question)
{
    SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    Hide();
    wizard->AddPage(this);
}

CWizardPage::CWizardPage(CWizard* wizard, const VCM::CString& resourceName,
                         const VCM::CString& title, const VCM::CString& question)
    : CPageBase(resourceName), m_pWizard(wizard), m_strTitle(title), m_strQuestion(question)
{
    if (!LoadFromResource(wizard))
        Create(wizard, wxID_ANY); // an empty page rather than none
    Hide();
    wizard->AddPage(this);
}

void CWizardPage::Chain(CWizardPage* first, CWizardPage* second)
{
    first->m_pNext = second;
    second->m_pPrev = first;
}

CWizardFarewellPage::CWizardFarewellPage(CWizard* wizard, const VCM::CString& title,
                                         const VCM::CString& question)
    : CWizardPage(wizard, title, question)
{
    m_pText = new wxTextCtrl(this, wxID_ANY, L"", wxDefaultPosition, wxDefaultSize,
                             wxTE_READONLY | wxTE_MULTILINE | wxTE_PROCESS_TAB | wxTE_RICH);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pText, 1, wxEXPAND, 0);
    SetSizer(sizer);
    Layout();
}

bool CWizardFarewellPage::OnEnter(CWizard::TDirection)
{
    m_pText->SetValue(GetWizard()->GetFarewellText());
    GetWizard()->SetButtonFocus();
    return true;
}

} // namespace TARNIX::VWX
