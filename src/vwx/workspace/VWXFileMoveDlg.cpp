#include "vwxworkspace/VWXFileMoveDlg.h"

#include "vcm/VCMFilePath.h"
#include "vcm/VCMResources.h"

#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

namespace
{
const wchar_t* const PSZ_FOLDER_RES = L"WorkspaceFolderDlg";
}

CFileMoveDlg::CFileMoveDlg(wxWindow* parent, const VCM::CString& sourceFolder,
                           const VCM::CString& name, bool folder)
    : m_strSourceFolder(sourceFolder), m_strName(name), m_bFolder(folder)
{
    wxXmlResource* resources = wxXmlResource::Get();
    if (!resources->Load(VCM::CResourcePath(PSZ_FOLDER_RES)) ||
        !resources->LoadDialog(this, parent, PSZ_FOLDER_RES))
        return;
    Fit();
    CentreOnParent();
    // Without the folder tree's maker the path field alone chooses the destination.
    if (wxWindow* tree = FindWindow(XRCID("lstFolders")))
        tree->Hide();
    m_pOK = dynamic_cast<wxButton*>(FindWindow(XRCID("btnOK")));
    m_pDirectory = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID("edtDirectory")));
    if (wxWindow* select = FindWindow(XRCID("btnSelectDir")))
        select->Hide();
    // The buttons of the layout carry ids of their own: the dialog ends with OK and Cancel,
    // whichever way they are pressed (Enter presses OK, Escape Cancel).
    if (m_pOK)
    {
        m_pOK->SetDefault();
        SetAffirmativeId(m_pOK->GetId());
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_OK); }, m_pOK->GetId());
    }
    if (wxWindow* cancel = FindWindow(XRCID("btnCancel")))
    {
        SetEscapeId(cancel->GetId());
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); }, cancel->GetId());
    }
    SetPath(true);
    if (m_pDirectory)
        m_pDirectory->SetFocus();
    (void)m_bFolder;
}

CFileMoveDlg::~CFileMoveDlg()
{
    wxXmlResource::Get()->Unload(VCM::CResourcePath(PSZ_FOLDER_RES));
}

VCM::CString CFileMoveDlg::GetValue() const
{
    return m_pDirectory ? VCM::CString(m_pDirectory->GetValue()) : VCM::CString();
}

void CFileMoveDlg::SetPath(bool fromSource)
{
    if (!m_pDirectory || !fromSource)
        return;
    VCM::CFilePath path;
    path.Parse(m_strSourceFolder.wc_str(), -1, false);
    if (!m_strName.IsEmpty())
        path.Add(m_strName);
    VCM::CString text = path.GeneratePath();
    text.Replace(L"//", L"/");
    m_pDirectory->SetValue(text);
}

} // namespace TARNIX::VWX
