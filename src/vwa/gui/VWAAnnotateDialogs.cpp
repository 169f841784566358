/*
 * Implements a legend of colour swatches with names, refilled from the annotate window, and a
 * details dialog loaded from an XRC layout and filled from one change at a time. Both keep a plain
 * pointer to the annotate window and report their end through it, unless it was cleared before.
 * The details dialog comes from Create, because its control pointers are null until Build has
 * succeeded.
 */
#include "vwagui/VWAAnnotateDialogs.h"

#include "vcm/VCMResources.h"
#include "vwa/VWAFileData.h"
#include "vwagui/VWAAnnotateWnd.h"
#include "vwagui/VWADataInterpreter.h"
#include "vwx/app/VWXApplication.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWA
{

CLegendDlg::CLegendDlg(CAnnotateWnd* window)
    : VWX::CDialog(window, wxID_ANY, L"Legend", wxDefaultPosition, wxDefaultSize,
                   wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER, L"dialogBox"),
      m_pWindow(window)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 10, 10);
    grid->AddGrowableCol(0);
    // Rows are made once for the largest possible number of chunks; SetLabels later just shows,
    // hides and fills them.
    for (unsigned i = 0; i < CAnnotateWnd::GetMaxNoChunks(); ++i)
    {
        auto* swatch = new wxWindow(this, wxID_ANY);
        swatch->SetMinSize(wxSize(20, -1));
        grid->Add(swatch, 1, wxEXPAND);
        auto* label = new wxStaticText(this, wxID_ANY, wxEmptyString);
        grid->Add(label, 0);
        m_aSwatches.Add(swatch);
        m_aLabels.Add(label);
    }
    sizer->Add(grid, 1, wxEXPAND | wxALL, 10);
    SetSizer(sizer);
    SetLabels();
}

CLegendDlg::~CLegendDlg()
{
    if (m_pWindow)
        m_pWindow->OnLegendDlgDeleted();
}

void CLegendDlg::SetLabels()
{
    CDataInterpreter* interpreter = m_pWindow ? m_pWindow->GetDataInterpreter() : nullptr;
    for (int i = 0; i < m_aSwatches.GetCount(); ++i)
    {
        // An empty name hides the row, so without a window or interpreter every row is hidden. A
        // shown row therefore implies that m_pWindow is set, which the palette access below relies
        // on.
        const VCM::CString name =
            interpreter ? interpreter->GetChunkName(static_cast<unsigned>(i)) : VCM::CString();
        const bool shown = !name.empty();
        m_aSwatches[i]->Show(shown);
        m_aLabels[i]->Show(shown);
        if (!shown)
            continue;
        const VCM::CArray<wxBrush>& brushes = m_pWindow->GetBrushes();
        // The palette may hold fewer brushes than there are rows; such a swatch keeps its colour.
        if (i < brushes.GetCount())
            m_aSwatches[i]->SetBackgroundColour(brushes[i].GetColour());
        // The name as it stands: '&' is no mnemonic here.
        m_aLabels[i]->SetLabelText(name);
    }
    // Hidden rows take no space in the sizer, so the dialog is resized to the rows now shown.
    GetSizer()->Fit(this);
    Refresh();
}

int CLegendDlg::GetShownRows() const
{
    int shown = 0;
    for (int i = 0; i < m_aLabels.GetCount(); ++i)
        shown += m_aLabels[i]->IsShown() ? 1 : 0;
    return shown;
}

// ---------------------------------------------------------------------------------------------

const wchar_t* const CChangesetDlg::PSZ_RES_ID = L"AnnotationsChangesetDlg";

CChangesetDlg::CChangesetDlg(CAnnotateWnd* window)
    : m_pWindow(window), m_oConfig(L"Annotate Wnd\\Changeset", 0, 0)
{
}

CChangesetDlg* CChangesetDlg::Create(CAnnotateWnd* window)
{
    auto* dialog = new CChangesetDlg(window);
    if (dialog->Build())
        return dialog;
    // The window never received this dialog, so the destructor must not report its deletion.
    dialog->m_pWindow = nullptr;
    // The layout goes now, not when the dialog is deleted at idle time: the next try loads it
    // anew.
    dialog->UnloadLayout();
    // Once a native window exists it has to go through Destroy; before that the object is simply
    // deleted.
    if (dialog->GetHandle())
        dialog->Destroy();
    else
        delete dialog;
    wxGetApp().DisplayMessage(L"The changeset information dialog could not be loaded.",
                              wxOK | wxICON_ERROR, window, L"", L"");
    return nullptr;
}

bool CChangesetDlg::Build()
{
    wxXmlResource* resources = wxXmlResource::Get();
    m_strLayout = VCM::CResourcePath(PSZ_RES_ID);
    m_bLoaded = resources->Load(m_strLayout);
    // Creates the native window for this existing object and fills it from the layout.
    if (!m_bLoaded || !resources->LoadDialog(this, m_pWindow, PSZ_RES_ID))
        return false;
    // A missing control and one of another type both give null here, and the test below rejects
    // either.
    m_pChange = dynamic_cast<wxStaticText*>(FindWindow(XRCID("stcChangeText")));
    m_pClient = dynamic_cast<wxStaticText*>(FindWindow(XRCID("stcClientText")));
    m_pStream = dynamic_cast<wxStaticText*>(FindWindow(XRCID("stcStream")));
    m_pDate = dynamic_cast<wxStaticText*>(FindWindow(XRCID("stcDateText")));
    m_pDescriptionCtrl = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID("edtAnnoDescription")));
    wxWindow* close = FindWindow(XRCID("btnClose"));
    if (!m_pChange || !m_pClient || !m_pStream || !m_pDate || !m_pDescriptionCtrl || !close)
        return false;
    // Ties the field to m_strDescription: setting the string changes nothing on screen until
    // TransferDataToWindow runs.
    m_pDescriptionCtrl->SetValidator(wxTextValidator(wxFILTER_NONE, &m_strDescription));
    Bind(wxEVT_CLOSE_WINDOW, &CChangesetDlg::OnCloseWindow, this);
    Bind(wxEVT_BUTTON, &CChangesetDlg::OnCloseButton, this, close->GetId());
    SetEscapeId(close->GetId());
    m_oConfig.Initialise(static_cast<wxTopLevelWindow*>(this), VWX::CDlgConfig::SIZE_MEDIUM);
    return true;
}

CChangesetDlg::~CChangesetDlg()
{
    // Still set when the dialog is deleted without a close event, for example together with its
    // parent.
    if (m_pWindow)
        m_pWindow->OnChangesetDlgDeleted();
    UnloadLayout();
}

void CChangesetDlg::UnloadLayout()
{
    if (m_bLoaded)
        wxXmlResource::Get()->Unload(m_strLayout);
    // Makes a second call harmless. After a failed Create the destructor runs later, when another
    // dialog may have loaded the same layout again.
    m_bLoaded = false;
}

void CChangesetDlg::SetLabels(const TChange& change)
{
    // Server texts as they stand: SetLabelText keeps '&' from becoming a mnemonic.
    m_pChange->SetLabelText(VCM::CString(change.m_strName));
    m_pClient->SetLabelText(VCM::CString(change.m_strClient));
    m_pStream->SetLabelText(VCM::CString(change.m_strStream));
    // The time is shown in the user's local time zone.
    m_pDate->SetLabelText(change.m_oTime.Format(wxDateTime::Local));
    m_strDescription = VCM::CString(change.m_strDescription);
    TransferDataToWindow();
}

void CChangesetDlg::ResetLabels()
{
    m_pChange->SetLabelText(wxEmptyString);
    m_pClient->SetLabelText(wxEmptyString);
    m_pStream->SetLabelText(wxEmptyString);
    m_pDate->SetLabelText(wxEmptyString);
    m_strDescription.clear();
    TransferDataToWindow();
}

void CChangesetDlg::OnCloseWindow(wxCloseEvent& event)
{
    // The geometry is taken while the window still exists.
    m_oConfig.Finalise(static_cast<wxTopLevelWindow*>(this));
    if (m_pWindow)
        m_pWindow->OnChangesetDlgDeleted();
    // Destroy may delete the dialog later, so the annotate window is told at once and the cleared
    // pointer keeps the destructor from reporting a second time.
    m_pWindow = nullptr;
    Destroy();
    event.Skip(false);
}

void CChangesetDlg::OnCloseButton(wxCommandEvent&)
{
    // Goes through the close event, so the button, Escape and the title bar all end in
    // OnCloseWindow.
    Close();
}

} // namespace TARNIX::VWA
