/*
 * Loads a question with four buttons from an XML resource and turns each way of ending it into one
 * of the answers. The constructor sets m_bLoaded once the dialog exists, and ShowModal checks it
 * first, because without a layout there is no window to show. OnButton and OnEscape end the modal
 * loop with an answer, and ShowModal maps a foreign result to No.
 */
#include "vwxworkspace/VWXYesToAllDlg.h"

#include "vcm/VCMResources.h"

#include <wx/button.h>
#include <wx/log.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

namespace
{
const wchar_t* const PSZ_RES = L"YesToAllDlg";
}

CYesToAllDlg::CYesToAllDlg(wxWindow* parent, const VCM::CString& title, const VCM::CString& message)
{
    wxXmlResource* resources = wxXmlResource::Get();
    if (!resources->Load(VCM::CResourcePath(PSZ_RES)) ||
        !resources->LoadDialog(this, parent, PSZ_RES))
        return;
    m_bLoaded = true;
    SetTitle(title);
    if (auto* text = dynamic_cast<wxStaticText*>(FindWindow(XRCID("txtMsg"))))
        text->SetLabel(message);
    // A layout may lack some of the buttons; those missing are passed over.
    for (const char* name : {"btnYes", "btnYesToAll", "btnNo", "btnNoToAll"})
        if (wxWindow* button = FindWindow(wxXmlResource::GetXRCID(name)))
            button->Bind(wxEVT_BUTTON, &CYesToAllDlg::OnButton, this);
    if (wxWindow* yes = FindWindow(XRCID("btnYes")))
    {
        if (auto* button = dynamic_cast<wxButton*>(yes))
            button->SetDefault();
        yes->SetFocus();
    }
    // Escape and the close box answer No: they press No when the layout has it, else the
    // dialog ends with Cancel, which ShowModal counts as No.
    if (wxWindow* no = FindWindow(XRCID("btnNo")))
        SetEscapeId(no->GetId());
    else
        SetEscapeId(wxID_NONE);
    Bind(wxEVT_CHAR_HOOK, &CYesToAllDlg::OnEscape, this);
    Layout();
    Fit();
    CentreOnParent();
}

CYesToAllDlg::~CYesToAllDlg()
{
    wxXmlResource::Get()->Unload(VCM::CResourcePath(PSZ_RES));
}

int CYesToAllDlg::ShowModal()
{
    if (!m_bLoaded)
    {
        wxLogError(L"The layout \"%s\" could not be loaded; the question was answered No.",
                   PSZ_RES);
        return ANSWER_NO;
    }
    const int result = CDialog::ShowModal();
    // wxID_CANCEL is 5101 and so becomes ANSWER_NO, while 1 passes through as ANSWER_YES_TO_ALL.
    return result >= ANSWER_YES && result <= ANSWER_NO_TO_ALL ? result : ANSWER_NO;
}

void CYesToAllDlg::OnPreModal()
{
    Layout();
    Fit();
}

void CYesToAllDlg::OnButton(wxCommandEvent& event)
{
    const int id = event.GetId();
    // XRCID values are made at run time, so they cannot be the labels of a switch.
    if (id == XRCID("btnYes"))
        EndModal(ANSWER_YES);
    else if (id == XRCID("btnYesToAll"))
        EndModal(ANSWER_YES_TO_ALL);
    else if (id == XRCID("btnNoToAll"))
        EndModal(ANSWER_NO_TO_ALL);
    else
        EndModal(ANSWER_NO);
}

void CYesToAllDlg::OnEscape(wxKeyEvent& event)
{
    // Acts when the layout has no No button; with one, the key goes on to the escape id set in the
    // constructor.
    if (event.GetKeyCode() == WXK_ESCAPE && GetEscapeId() == wxID_NONE && IsModal())
        EndModal(ANSWER_NO);
    else
        event.Skip();
}

} // namespace TARNIX::VWX
