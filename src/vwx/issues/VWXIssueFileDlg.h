#pragma once

// Asks for what an attachment needs: its name, its file type (one the repository knows) and,
// optionally, a local file whose contents become its data. For a new attachment the file is
// chosen first and name and type are proposed from it; for an existing one name and type are
// shown for editing and a new file replaces the contents. Nothing is sent from here.

#include "vcm/VCMEncoding.h"
#include "vro/VROIssueFileEnum.h"
#include "vwx/dialogs/VWXDialog.h"

#include <functional>
#include <vector>

class wxChoice;

namespace TARNIX::VDB
{
class TMIMERecord;
}

namespace TARNIX::VRO
{
class CReposViewProxy;
}

namespace TARNIX::VWX
{

// The type proposed for an attachment named name whose chosen file has the detected encoding:
// the first fitting type that forces itself, else the first fitting one whose filters match
// the name, else the first fitting one without filters; empty when none fits.
VCM::CString ProposeIssueFileType(const std::vector<VDB::TMIMERecord>& types,
                                  const VCM::CString& name, VFH::TEncoding detected);

class CIssueFileDlg : public CDialog
{
public:
    CIssueFileDlg(wxWindow* parent, VRO::CReposViewProxy* view);
    CIssueFileDlg(wxWindow* parent, VRO::CReposViewProxy* view, const VRO::TIssueFile& file);

    // A new attachment asks for the file first; cancelled there, the dialog is not shown.
    int ShowModal() override;

    VCM::CString GetFileName() const { return m_strName; }
    VCM::CString GetFileType() const { return m_strType; }
    VCM::CString GetFilePath() const { return m_strPath; }

    // The browse step: false when the user cancelled the file choice.
    bool DoBrowse();
    // The file choice (CIssueFileDlgHooks).
    using TFileChooser =
        std::function<bool(wxWindow* parent, const VCM::CString& name, VCM::CString& path)>;

private:
    void CommonConstruct(wxWindow* parent);
    void PopulateFileTypes(wxChoice* choice);
    void ProposeType();
    void OnOK(wxCommandEvent&);
    void OnCancel(wxCommandEvent&);
    void OnBrowse(wxCommandEvent&);

    VRO::CReposViewProxy* m_pView; // not owned
    wxString m_strName;
    wxString m_strType;
    wxString m_strPath;
    bool m_bNew;
    std::vector<VDB::TMIMERecord> m_aTypes; // the repository's, read once
    bool m_bTypesRead = false;
};

// The file choice of CIssueFileDlg in the program's services (tests); empty: the toolkit's dialog.
struct CIssueFileDlgHooks
{
    CIssueFileDlg::TFileChooser m_fChooser;
};

} // namespace TARNIX::VWX
