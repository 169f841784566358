#include "vwxissues/VWXIssueFormSheet.h"

#include "vcm/VCMResources.h"
#include "vwx/controls/VWXNotebook.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwx/frame/VWXLocationBar.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXNotebookPsp.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/views/VWXTreeView.h"
#include "vwxissues/VWXIssueForm.h"
#include "vwxissues/VWXIssueNodes.h"

#include <wx/accel.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <functional>

namespace TARNIX::VWX
{

CUserIssueXRCPropSheet::CUserIssueXRCPropSheet(wxWindow* parent, CPerspectivePtr perspective,
                                               const VCM::CString& title,
                                               CReposNodeFactory* factory, unsigned int typeID,
                                               unsigned int userID, unsigned int issueID,
                                               bool readOnly, unsigned int parentIssueID,
                                               CIssueDlgFunctor* functor)
    : IWndDetail(perspective, WND_ISSUE, false), m_strTitle(title), m_pFactory(factory),
      m_nTypeID(typeID), m_nUserID(userID), m_nIssueID(issueID), m_bReadOnly(readOnly),
      m_nParentIssueID(parentIssueID), m_pFunctor(functor)
{
    wxXmlResource* resources = wxXmlResource::Get();
    const bool loaded = resources->Load(VCM::CResourcePath(PSZ_RES_ID)) &&
                        resources->LoadPanel(this, parent, PSZ_RES_ID);
    if (!loaded && !GetHandle())
        Create(parent, wxID_ANY);
    Hide();
    wxAcceleratorEntry escape(wxACCEL_NORMAL, WXK_ESCAPE, XRCID("btnCancel"));
    SetAcceleratorTable(wxAcceleratorTable(1, &escape));
    Bind(wxEVT_BUTTON, &CUserIssueXRCPropSheet::OnOK, this, XRCID("btnOK"));
    Bind(wxEVT_BUTTON, &CUserIssueXRCPropSheet::OnCancel, this, XRCID("btnCancel"));
    // The accelerator sends a menu command.
    Bind(wxEVT_MENU, &CUserIssueXRCPropSheet::OnCancel, this, XRCID("btnCancel"));
    if (loaded)
        SetId(wxWindow::NewControlId());
}

CUserIssueXRCPropSheet::~CUserIssueXRCPropSheet()
{
    // A window never populated still owns the completion functor.
    if (!m_pPanel)
        delete m_pFunctor;
}

void CUserIssueXRCPropSheet::Populate()
{
    if (m_pPanel)
        return;
    // A form larger than the window scrolls instead of squeezing its controls.
    auto* scroller = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                          wxVSCROLL | wxHSCROLL | wxTAB_TRAVERSAL);
    m_pPanel =
        new CUserIssueXRCPanel(scroller, GetPerspective(), m_strTitle, m_pFactory, m_nTypeID,
                               m_nUserID, m_nIssueID, m_bReadOnly, m_nParentIssueID, m_pFunctor);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_pPanel, 1, wxEXPAND);
    scroller->SetSizer(sizer);
    scroller->SetScrollRate(10, 10);
    scroller->FitInside();
    CWindow::AttachCtrl(L"fgnPanel", scroller);
    // Enter in a one-line field of the form is OK, as in a dialog; text of several lines, lists
    // and buttons keep their own Enter.
    std::function<void(wxWindow*)> hookEnter = [&](wxWindow* parent)
    {
        for (wxWindow* child : parent->GetChildren())
        {
            auto* text = dynamic_cast<wxTextCtrl*>(child);
            if (text && !text->IsMultiLine())
                text->Bind(wxEVT_KEY_DOWN,
                           [this](wxKeyEvent& event)
                           {
                               const int key = event.GetKeyCode();
                               wxWindow* ok = FindWindow(XRCID("btnOK"));
                               if ((key != WXK_RETURN && key != WXK_NUMPAD_ENTER) ||
                                   event.HasAnyModifiers() || !ok || !ok->IsEnabled())
                               {
                                   event.Skip();
                                   return;
                               }
                               // After the key's own handling: OK may close the window. A
                               // window gone first drops the call with its other events.
                               CallAfter(
                                   [this]
                                   {
                                       wxWindow* button = FindWindow(XRCID("btnOK"));
                                       if (!button || !button->IsEnabled())
                                           return;
                                       wxCommandEvent click(wxEVT_BUTTON, button->GetId());
                                       click.SetEventObject(button);
                                       GetEventHandler()->ProcessEvent(click);
                                   });
                           });
            hookEnter(child);
        }
    };
    hookEnter(m_pPanel);
    Layout();
    // A new issue is what the user just asked for: once the page is in front, the keyboard goes
    // into its form (a form without fields: on OK, so that Return creates and Escape cancels).
    // So does the form of an issue just created in its place (see OnOK).
    if ((m_nIssueID == 0 && !m_bReadOnly) || m_bTakeKeyboard)
        CallAfter([this] { TakeKeyboard(false); });
    // A page of the form brought to the front by the keyboard (Ctrl+PageDown, Ctrl+PageUp)
    // leaves the keyboard on the page itself where the page has no field the form puts it on:
    // it goes on to the page's first control, or to OK.
    Bind(wxEVT_NOTEBOOK_PAGE_CHANGED,
         [this](wxBookCtrlEvent& event)
         {
             event.Skip();
             CallAfter([this] { TakeKeyboard(true); });
         });
    // Ctrl+PageDown and Ctrl+PageUp turn the form's pages from anywhere in the window, OK and
    // Cancel included, not only from within the form's notebook.
    Bind(wxEVT_CHAR_HOOK, &CUserIssueXRCPropSheet::OnCharHook, this);
}

namespace
{

// The form's notebook: the first below the window, depth first; null for a form of one page.
wxBookCtrlBase* FormNotebook(wxWindow* window)
{
    for (wxWindow* child : window->GetChildren())
    {
        if (auto* book = dynamic_cast<wxBookCtrlBase*>(child))
            return book;
        if (wxBookCtrlBase* book = FormNotebook(child))
            return book;
    }
    return nullptr;
}

} // namespace

void CUserIssueXRCPropSheet::OnCharHook(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    const bool page = key == WXK_PAGEDOWN || key == WXK_PAGEUP || key == WXK_NUMPAD_PAGEDOWN ||
                      key == WXK_NUMPAD_PAGEUP;
    wxBookCtrlBase* book = m_pPanel && page && event.GetModifiers() == wxMOD_CONTROL
                               ? FormNotebook(m_pPanel)
                               : nullptr;
    if (!book || book->GetPageCount() < 2)
    {
        event.Skip();
        return;
    }
    book->AdvanceSelection(key == WXK_PAGEDOWN || key == WXK_NUMPAD_PAGEDOWN);
}

namespace
{

// A control the user types into or presses: not a label, not a notebook's own window.
bool IsKeyboardControl(wxWindow* window)
{
    return window && dynamic_cast<wxControl*>(window) && !dynamic_cast<wxBookCtrlBase*>(window) &&
           window->IsShownOnScreen() && window->IsEnabled() && window->AcceptsFocusFromKeyboard();
}

} // namespace

void CUserIssueXRCPropSheet::TakeKeyboard(bool withinForm)
{
    wxWindow* focus = wxWindow::FindFocus();
    if (!IsShownOnScreen() || (focus && IsDescendant(focus) && IsKeyboardControl(focus)))
        return;
    // After a change of page, the keyboard elsewhere in the program stays where it is.
    if (withinForm && focus && !IsDescendant(focus))
        return;
    std::function<wxWindow*(wxWindow*)> first = [&](wxWindow* parent) -> wxWindow*
    {
        for (wxWindow* child : parent->GetChildren())
        {
            if (!child->IsShownOnScreen() || !child->IsEnabled())
                continue;
            if (dynamic_cast<wxControl*>(child) && !dynamic_cast<wxBookCtrlBase*>(child))
            {
                if (child->AcceptsFocusFromKeyboard())
                    return child;
                continue;
            }
            if (wxWindow* found = first(child))
                return found;
        }
        return nullptr;
    };
    wxWindow* target = m_pPanel ? first(m_pPanel) : nullptr;
    if (!target)
        target = FindWindow(XRCID("btnOK"));
    if (target)
        target->SetFocus();
}

void CUserIssueXRCPropSheet::TakeKeyboardOnceShown()
{
    m_bTakeKeyboard = true;
    if (m_pPanel)
        CallAfter([this] { TakeKeyboard(false); });
}

void CUserIssueXRCPropSheet::Close()
{
    CPerspectivePtr perspective = GetPerspective();
    if (perspective.GetPerspective())
        perspective->CloseWindow(this);
}

void CUserIssueXRCPropSheet::CloseToTreeSelection()
{
    CPerspectivePtr perspective = GetPerspective();
    Close();
    // A form that had the notebook to itself (a new issue opens in the current page) would
    // leave an empty pane that still names it: the pane shows what the tree selects again.
    auto* notebook = dynamic_cast<CNotebookPsp*>(perspective.GetPerspective());
    if (!notebook || !notebook->GetNotebook() || notebook->GetNotebook()->GetPageCount() > 0)
        return;
    CPspCtrler* ctrler = notebook->GetCtrler();
    CTreeView* tree = ctrler ? ctrler->GetTreeView() : nullptr;
    CNodePtr selected = tree ? tree->GetSelectedNode() : CNodePtr();
    if (selected.IsOk())
        notebook->OpenWindow(selected, LAUNCH_CURRENT_FIXED, 0);
    else if (CLocationBar* bar = notebook->GetLocationBar())
        bar->SetCurrentNode(CNodePtr());
}

void CUserIssueXRCPropSheet::OnOK(wxCommandEvent&)
{
    if (m_bReadOnly)
    {
        CloseToTreeSelection();
        return;
    }
    if (!m_pPanel || !m_pPanel->SaveIssue())
        return;
    // A new issue, once created, takes the form's place in a notebook perspective: the page
    // would otherwise leave the pane empty where the user just created it.
    const VRO::TIssue issue = m_pPanel->GetIssue();
    CPerspectivePtr perspective = GetPerspective();
    const bool created = m_nIssueID == 0 && issue.ID != 0;
    Close();
    if (created && m_pFactory && dynamic_cast<CNotebookPsp*>(perspective.GetPerspective()))
    {
        CIssueNodePtr node = m_pFactory->GetIssueNode(issue);
        if (node.IsOk())
            perspective->OpenWindow(CNodePtr(node.GetNode()), 0, 0);
        // The keyboard was in this form, on OK: it goes on into the created issue's form, so
        // that Escape closes that one as it would have closed this.
        auto* shown = dynamic_cast<CUserIssueXRCPropSheet*>(perspective->GetDisplayIWnd());
        if (shown && shown != this && shown->m_nIssueID == issue.ID)
            shown->TakeKeyboardOnceShown();
    }
}

void CUserIssueXRCPropSheet::OnCancel(wxCommandEvent&)
{
    CloseToTreeSelection();
}

} // namespace TARNIX::VWX
