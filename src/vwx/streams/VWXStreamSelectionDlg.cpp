/*
 * Runs two modal choosers, one for a stream and one for a folder inside a stream, on one shared
 * layout. Each constructor loads the layout, puts its own control in the place of lstStreams,
 * binds the buttons and sets up the placement; when loading fails it stops at once and the
 * control's pointer stays null, which the later methods test. The controls are filled in
 * OnPreModal, not on construction. Buttons, keys and double clicks meet in OnOkCmd or OnCancel,
 * which end the dialog.
 */
#include "vwxstreams/VWXStreamSelectionDlg.h"

#include "vcm/VCMFilePath.h"
#include "vcm/VCMResources.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwxstreams/VWXStreamFolderTreeCtrl.h"
#include "vwxstreams/VWXStreamSelectionPanel.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/treectrl.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

namespace
{
const wchar_t* const PSZ_RES = L"StreamSelectionDlg";
// Results for EndModal, not button ids: the buttons keep the ids the layout gives them.
constexpr int ID_OK = 5100;
constexpr int ID_CANCEL = 5101;

// Loads the shared layout onto the dialog; false (and the dialog left without a window) when
// it does not load.
bool LoadLayout(wxDialog* dialog, wxWindow* parent)
{
    // LoadDialog creates the window of an already constructed dialog object, so nothing may use
    // the dialog as a window before this succeeds.
    wxXmlResource* resources = wxXmlResource::Get();
    return resources->Load(VCM::CResourcePath(PSZ_RES)) &&
           resources->LoadDialog(dialog, parent, PSZ_RES);
}

// OK and Cancel of the layout end the dialog through the handlers; Enter presses OK and
// Escape Cancel.
template <class TDialog>
void BindButtons(TDialog* dialog)
{
    if (auto* ok = dynamic_cast<wxButton*>(dialog->FindWindow(XRCID("btnOK"))))
    {
        ok->SetDefault();
        dialog->SetAffirmativeId(ok->GetId());
        // OnOkCmd does not skip the event, so wxDialog's own button handling, which would end the
        // dialog with the button's id as result, is not reached.
        dialog->Bind(wxEVT_BUTTON, &TDialog::OnOkCmd, dialog, ok->GetId());
    }
    if (wxWindow* cancel = dialog->FindWindow(XRCID("btnCancel")))
    {
        dialog->SetEscapeId(cancel->GetId());
        dialog->Bind(wxEVT_BUTTON, &TDialog::OnCancel, dialog, cancel->GetId());
    }
    // Activation events travel up from the control to the dialog, so one binding serves whichever
    // tree is attached. They go through OnOkCmd, so activating an item that OnOk refuses leaves
    // the dialog open.
    dialog->Bind(wxEVT_TREE_ITEM_ACTIVATED,
                 [dialog](wxTreeEvent&)
                 {
                     wxCommandEvent event;
                     dialog->OnOkCmd(event);
                 });
    // The My Tasks tab's list passes its chosen row on as well.
    dialog->Bind(wxEVT_LIST_ITEM_ACTIVATED,
                 [dialog](wxListEvent&)
                 {
                     wxCommandEvent event;
                     dialog->OnOkCmd(event);
                 });
}

int ReportMissingLayout()
{
    wxLogError(L"The layout \"%s\" could not be loaded.", PSZ_RES);
    return ID_CANCEL;
}
} // namespace

// ---- one stream ----

CStreamSelectionDlg::CStreamSelectionDlg(wxWindow* parent, CReposNodeFactory* factory,
                                         unsigned int streamID)
    : m_nStreamID(streamID), m_pConfig(std::make_unique<CDlgConfig>(L"StreamSelection", 0, 0))
{
    m_bLoaded = LoadLayout(this, parent);
    if (!m_bLoaded)
        return;
    m_pPanel = new CStreamSelectionPanel(this, CPerspectivePtr(), factory, FLAGS);
    CWindow::AttachCtrl(L"lstStreams", m_pPanel);
    BindButtons(this);
    m_pConfig->Initialise(static_cast<wxTopLevelWindow*>(this), CDlgConfig::SIZE_MEDIUM);
}

CStreamSelectionDlg::~CStreamSelectionDlg()
{
    // Finalise pairs with the Initialise at the end of the constructor, which a failed load never
    // reaches.
    if (m_bLoaded)
        m_pConfig->Finalise(static_cast<wxTopLevelWindow*>(this));
}

int CStreamSelectionDlg::ShowModal()
{
    if (!m_bLoaded)
        return ReportMissingLayout();
    return CDialog::ShowModal();
}

void CStreamSelectionDlg::OnPreModal()
{
    if (!m_pPanel)
        return;
    m_pPanel->Initialise();
    // Comes after Initialise, which may itself switch tabs, and before the focus is set, since
    // this call decides which page is in front.
    m_pPanel->SetSelection(m_nStreamID, VCM::CFilePath());
    if (wxWindow* page = m_pPanel->GetCurrentPage())
        page->SetFocus();
}

bool CStreamSelectionDlg::OnOk()
{
    if (!m_pPanel)
        return false;
    unsigned int streamID = 0;
    unsigned int itemID = 0;
    // The answer goes into locals first, so a refused choice leaves the member alone: opened on
    // stream 7 and then cancelled, the dialog still gives 7.
    if (!m_pPanel->GetSelectedStream(streamID, itemID))
        return false;
    m_nStreamID = streamID;
    return true;
}

void CStreamSelectionDlg::OnOkCmd(wxCommandEvent&)
{
    if (OnOk())
        EndModal(ID_OK);
}

void CStreamSelectionDlg::OnCancel(wxCommandEvent&)
{
    EndModal(ID_CANCEL);
}

// ---- one folder of a stream ----

CStreamFolderSelectionDlg::CStreamFolderSelectionDlg(wxWindow* parent,
                                                     VRO::CReposViewProxy* repository,
                                                     unsigned int streamID, VCM::CString rootText,
                                                     VCM::CString folderPath)
    : m_nStreamID(streamID), m_strRootText(std::move(rootText)),
      m_strFolderPath(std::move(folderPath)),
      m_pConfig(std::make_unique<CDlgConfig>(L"StreamFolderSelection", 0, 0))
{
    m_bLoaded = LoadLayout(this, parent);
    if (!m_bLoaded)
        return;
    // Replaces the title of the shared layout, so it has to follow the load.
    SetTitle(L"Select Folder");
    m_pTree = new CStreamFolderTreeCtrl(this, repository, true, false);
    CWindow::AttachCtrl(L"lstStreams", m_pTree);
    BindButtons(this);
    m_pConfig->Initialise(static_cast<wxTopLevelWindow*>(this), CDlgConfig::SIZE_MEDIUM);
}

CStreamFolderSelectionDlg::~CStreamFolderSelectionDlg()
{
    if (m_bLoaded)
        m_pConfig->Finalise(static_cast<wxTopLevelWindow*>(this));
}

int CStreamFolderSelectionDlg::ShowModal()
{
    if (!m_bLoaded)
        return ReportMissingLayout();
    return CDialog::ShowModal();
}

void CStreamFolderSelectionDlg::OnPreModal()
{
    if (!m_pTree)
        return;
    m_pTree->RefreshFolders(m_nStreamID, m_strRootText, VCM::CString());
    // The keyboard starts on the root, which stands for the stream's top folder.
    if (!m_pTree->GetSelection().IsOk() && m_pTree->GetRootItem().IsOk())
        m_pTree->SelectItem(m_pTree->GetRootItem());
    m_pTree->SetFocus();
}

VCM::CString CStreamFolderSelectionDlg::GetStreamFolderPath() const
{
    // Empty also stands for the root, so only the result of ShowModal tells a chosen top folder
    // from a cancelled dialog.
    return m_pTree ? m_pTree->GetSelectedPath() : VCM::CString();
}

void CStreamFolderSelectionDlg::OnOkCmd(wxCommandEvent&)
{
    if (OnOk())
        EndModal(ID_OK);
}

void CStreamFolderSelectionDlg::OnCancel(wxCommandEvent&)
{
    EndModal(ID_CANCEL);
}

} // namespace TARNIX::VWX
