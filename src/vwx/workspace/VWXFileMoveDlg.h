#pragma once

// The destination of a move of workspace items: the workspace's folder tree when its maker is
// there, and the destination path, preset with the items' folder and the single item's name.

#include "vcm/VCMString.h"
#include "vwx/VWXDialog.h"

class wxButton;
class wxTextCtrl;

namespace TARNIX::VWX
{

class CFileMoveDlg : public CDialog
{
public:
    CFileMoveDlg(wxWindow* parent, const VCM::CString& sourceFolder, const VCM::CString& name,
                 bool folder);
    ~CFileMoveDlg() override;

    // The destination as typed; empty without the layout.
    VCM::CString GetValue() const;
    // The destination text from the source folder and the name.
    void SetPath(bool fromSource);

private:
    wxTextCtrl* m_pDirectory = nullptr; // of the layout; null until loaded
    wxButton* m_pOK = nullptr;
    VCM::CString m_strSourceFolder;
    VCM::CString m_strName;
    bool m_bFolder;
};

} // namespace TARNIX::VWX
