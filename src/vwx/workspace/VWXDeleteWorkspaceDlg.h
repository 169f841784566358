#pragma once

// The question before a workspace is deleted: OK and Cancel, and whether its files (and with
// them empty parent folders) go too. Deleting files asks once more; any answer but Yes leaves
// the box open with both boxes unticked. The two choices become the next defaults
// ("DeleteWSFiles", "DeleteWSParentFolders") only when the box is left with OK.

#include "vwx/dialogs/VWXMsgBoxBase.h"

namespace TARNIX::VWX
{

class CDeleteWorkspaceDlg : public CMessageBoxBase
{
public:
    enum : int
    {
        ID_DELETE_FILES = 1000,
        ID_DELETE_PARENTS = 1001,
    };

    // The label names what goes ("Delete all files from the folder '%s'?" filled in, or
    // "Delete all files in the workspace folders?").
    CDeleteWorkspaceDlg(wxWindow* parent, const VCM::CString& workspaceName,
                        const VCM::CString& deleteFilesLabel);

    bool Initialise(int& result) override;
    void CheckboxClicked(const int& id, bool checked) override;
    bool ValidateOK() override;
    void Finalise(int result) override;

    // The answers, valid once the box closed with OK (5100).
    bool GetDeleteFiles() const { return m_bDeleteFiles; }
    bool GetDeleteParentFolders() const { return m_bDeleteParentFolders; }

private:
    bool m_bDeleteFiles;
    bool m_bDeleteParentFolders;
    VCM::CString m_strDeleteFilesLabel;
};

} // namespace TARNIX::VWX
