#pragma once

// The destination of a move of workspace items: the workspace's folder tree when its maker is
// there, and the destination path, preset with the items' folder and the single item's name.

#include "vcm/VCMString.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/dialogs/VWXDialog.h"

class wxButton;
class wxTextCtrl;
class wxTreeEvent;

namespace TARNIX::VWX
{

class IStreamFolderTree;

class CFileMoveDlg : public CDialog
{
public:
    CFileMoveDlg(wxWindow* parent, const VRW::CWorkspacePtr& workspace,
                 const VCM::CString& sourceFolder, const VCM::CString& name, bool folder);
    ~CFileMoveDlg() override;

    // The destination as typed; empty without the layout.
    VCM::CString GetValue() const;
    // The destination text from the source folder (else the tree's folder) and the name.
    void SetPath(bool fromSource);

private:
    // The text follows the folder picked; a folder moved alone may not go into itself.
    void OnTreeSelChanged(wxTreeEvent& event);

    IStreamFolderTree* m_pTree = nullptr; // a child window, the dialog's; null without a maker
    wxTextCtrl* m_pDirectory = nullptr;   // of the layout; null until loaded
    wxButton* m_pOK = nullptr;
    VCM::CString m_strSourceFolder;
    VCM::CString m_strName;
    bool m_bFolder;
};

} // namespace TARNIX::VWX
