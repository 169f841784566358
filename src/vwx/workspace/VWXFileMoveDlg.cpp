#include "vwxworkspace/VWXFileMoveDlg.h"

#include "vcm/VCMFilePath.h"
#include "vcm/VCMResources.h"
#include "vrw/VRWWorkspace.h"
#include "vwx/services/VWXStreamPickers.h"

#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

namespace
{
const wchar_t* const PSZ_FOLDER_RES = L"WorkspaceFolderDlg";
}

CFileMoveDlg::CFileMoveDlg(wxWindow* parent, const VRW::CWorkspacePtr& workspace,
                           const VCM::CString& sourceFolder, const VCM::CString& name, bool folder)
    : m_strSourceFolder(sourceFolder), m_strName(name), m_bFolder(folder)
{
    wxXmlResource* resources = wxXmlResource::Get();
    if (!resources->Load(VCM::CResourcePath(PSZ_FOLDER_RES)) ||
        !resources->LoadDialog(this, parent, PSZ_FOLDER_RES))
        return;
    // The path is typed or picked in the tree, never browsed for.
    if (wxWindow* select = FindWindow(XRCID("btnSelectDir")))
        select->Hide();
    // The workspace's folders; without the tree's maker the path field alone chooses.
    m_pTree = CStreamPickers::MakeFolderTree(this, workspace, true, false);
    if (m_pTree && m_pTree->GetTreeWindow())
    {
        CWindow::AttachCtrl(L"lstFolders", m_pTree->GetTreeWindow());
        SetSize(500, 500);
    }
    else
    {
        // The path field alone, at the size it needs. The least size the layout was loaded
        // with counts the tree's place and the browse button: kept, the dialog would first
        // reach the screen at that size and shrink under the pointer as the toolkit fits it
        // again. (The loader names the place of a control it does not make "<name>_container".)
        if (wxWindow* placeholder = FindWindow(L"lstFolders_container"))
            placeholder->Hide();
        if (wxSizer* sizer = GetSizer())
            sizer->SetSizeHints(this);
    }
    CentreOnParent();
    m_pOK = dynamic_cast<wxButton*>(FindWindow(XRCID("btnOK")));
    if (m_pTree && m_pTree->GetTreeWindow())
    {
        VCM::CFilePath source;
        source.Parse(m_strSourceFolder.wc_str(), -1, false);
        VCM::CString rootText;
        if (workspace.IsOk())
            rootText = workspace->GetName();
        m_pTree->RefreshFolders(0, rootText, source.GeneratePath(L'/', false));
        Bind(wxEVT_TREE_SEL_CHANGED, &CFileMoveDlg::OnTreeSelChanged, this);
    }
    m_pDirectory = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID("edtDirectory")));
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
    if (!m_pDirectory || (!fromSource && !m_pTree))
        return;
    VCM::CFilePath path;
    const VCM::CString folder = fromSource ? m_strSourceFolder : m_pTree->GetSelectedPath();
    path.Parse(folder.wc_str(), -1, false);
    if (!m_strName.IsEmpty())
        path.Add(m_strName);
    VCM::CString text = path.GeneratePath();
    text.Replace(L"//", L"/");
    m_pDirectory->SetValue(text);
}

void CFileMoveDlg::OnTreeSelChanged(wxTreeEvent& event)
{
    event.Skip();
    if (!m_pTree)
        return;
    SetPath(false);
    if (!m_pOK)
        return;
    if (!m_bFolder || m_strName.IsEmpty())
    {
        m_pOK->Enable();
        return;
    }
    // One folder moved: never into itself or below it.
    VCM::CFilePath selected;
    selected.Parse(m_pTree->GetSelectedPath().wc_str(), -1, false);
    VCM::CFilePath moved;
    moved.Parse(m_strSourceFolder.wc_str(), -1, false);
    moved.Add(m_strName);
    m_pOK->Enable(!selected.IsSupersetOf(moved));
}

} // namespace TARNIX::VWX
