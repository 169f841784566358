/*
 * Asks whether to delete a workspace, with two check boxes for also deleting its files and its
 * empty parent folders. The boxes start from the stored options, and the second is available only
 * while the first is ticked. ValidateOK asks once more before files are deleted, and Finalise
 * stores the choices when the dialog ends with OK.
 */
#include "vwxworkspace/VWXDeleteWorkspaceDlg.h"

#include "vro/VROOptionsConfig.h"
#include "vwx/app/VWXApplication.h"

#include <wx/defs.h>

namespace TARNIX::VWX
{

namespace
{

VCM::CString Question(const VCM::CString& name)
{
    VCM::CString text;
    text.Format(L"Are you sure you want to delete the Workspace '%s'?", name.c_str());
    return text;
}

} // namespace

CDeleteWorkspaceDlg::CDeleteWorkspaceDlg(wxWindow* parent, const VCM::CString& workspaceName,
                                         const VCM::CString& deleteFilesLabel)
    : CMessageBoxBase(parent, L"Delete Workspace", Question(workspaceName),
                      wxOK | wxCANCEL | wxICON_EXCLAMATION, VCM::CString(), VCM::CString(),
                      VCM::CString()),
      m_strDeleteFilesLabel(deleteFilesLabel)
{
    VRO::COptionsConfig options;
    m_bDeleteFiles = options.GetDeleteWSFiles();
    m_bDeleteParentFolders = options.GetDeleteWSParentFolders();
}

bool CDeleteWorkspaceDlg::Initialise(int&)
{
    AddCheckbox(ID_DELETE_FILES, m_strDeleteFilesLabel, m_bDeleteFiles);
    // A stored parent-folder option shows as ticked only together with the files option: stored as
    // no and yes, both boxes start clear.
    AddCheckbox(ID_DELETE_PARENTS, L"Delete &empty parent folders?",
                m_bDeleteFiles && m_bDeleteParentFolders);
    EnableCheckbox(ID_DELETE_PARENTS, m_bDeleteFiles);
    return false;
}

void CDeleteWorkspaceDlg::CheckboxClicked(const int& id, bool checked)
{
    if (id != ID_DELETE_FILES)
        return;
    m_bDeleteFiles = checked;
    EnableCheckbox(ID_DELETE_PARENTS, checked);
    if (!checked)
    {
        // Disabling a box does not clear it, so its value is reset too. Ticking the files box
        // again enables this one but leaves it clear.
        SetCheckboxValue(ID_DELETE_PARENTS, false);
        m_bDeleteParentFolders = false;
    }
}

bool CDeleteWorkspaceDlg::ValidateOK()
{
    m_bDeleteFiles = GetCheckboxValue(ID_DELETE_FILES);
    // Read back from the boxes because the parent-folder box has no click handling of its own.
    m_bDeleteParentFolders = GetCheckboxValue(ID_DELETE_PARENTS);
    if (!m_bDeleteFiles)
        return true;
    // Lowers the first letter so the label fits into the sentence: "Delete the files" becomes "Are
    // you sure you want to delete the files".
    const wxString label = m_strDeleteFilesLabel.Left(1).Lower() + m_strDeleteFilesLabel.Mid(1);
    VCM::CString question;
    question.Format(L"Are you sure you want to %s", label.wc_str());
    if (wxGetApp().DisplayMessage(question, wxYES_NO | wxNO_DEFAULT | wxICON_EXCLAMATION, nullptr,
                                  L"Delete All Files & Folders",
                                  L"MsgDeleteWorkspaceFolder") == wxID_YES)
        return true;
    // A No clears both choices and refuses the OK, so the user must confirm again, now without
    // deleting files.
    SetCheckboxValue(ID_DELETE_FILES, false);
    SetCheckboxValue(ID_DELETE_PARENTS, false);
    EnableCheckbox(ID_DELETE_PARENTS, false);
    m_bDeleteFiles = false;
    m_bDeleteParentFolders = false;
    return false;
}

void CDeleteWorkspaceDlg::Finalise(int result)
{
    // Stored only on OK: a No to the second question followed by Cancel leaves the defaults.
    if (result != wxID_OK)
        return;
    VRO::COptionsConfig options;
    options.SetDeleteWSFiles(m_bDeleteFiles);
    options.SetDeleteWSParentFolders(m_bDeleteParentFolders);
}

} // namespace TARNIX::VWX
