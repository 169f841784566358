#pragma once

// Chooses the editor a workspace file opens with. The choice becomes the first editor of the
// file's type in the external-application settings; two check boxes skip the dialog later,
// for this extension ("<ext>|AlwaysOpen") or for every file ("AlwaysOpenForAllFiles").

#include "vcm/VCMArray.h"
#include "vcm/VCMString.h"
#include "vro/VROMIMEAppConfig.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwx/dialogs/VWXDlgConfig.h"

#include <wx/filename.h>

#include <functional>

class wxListBox;

namespace TARNIX::VWX
{

// Edits a new application in the file-type application sheet (not the default one; with its
// place-at-the-top choice preset and offered); 5100 when confirmed, with the app edited and
// top set to the sheet's choice. Registered by the file-type administration.
using TMIMEAppSheetOpener = std::function<int(wxWindow* parent, VRO::TMIMEApp& app, bool& top)>;

class COpenWithDlg : public CDialog
{
public:
    COpenWithDlg(wxWindow* parent, const VCM::CString& mimeType, const VCM::CString& fileName);
    ~COpenWithDlg() override;

    // 5100 when the file is to be opened (chosen now or remembered), else the modal result.
    int ShowModal() override;
    VCM::CString GetAlwaysOpenConfig();
    void PopulateListItems();

    static bool HasAppSheetOpener();
    const VCM::CArray<VRO::TMIMEApp>& GetApps() const { return m_aApps; }
    const VRO::TMIMEAppFilter& GetFilter() const { return m_tFilter; }
    // The Browse action: adds an application through the registered sheet.
    void DoBrowse();

private:
    void OnBrowse(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnUpdateBrowse(wxUpdateUIEvent& event);
    VCM::CString GetExtension() const;
    // The filter for the type and this file's extension ("*" for none), for when no stored
    // filter applies.
    VRO::TMIMEAppFilter MakeFilter(bool withExtension) const;

    wxListBox* m_pEditors = nullptr;
    VCM::CString m_strMIMEType;
    wxFileName m_oFileName;
    VRO::TMIMEAppFilter m_tFilter;
    CDlgConfig m_oConfig;
    bool m_bThisExtension = true;
    bool m_bAllFiles = false;
    bool m_bNewFilter = false; // no stored filter applied: it is added on OK
    VCM::CArray<VRO::TMIMEApp> m_aApps;
};

// The slots of COpenWithDlg that a family fills in the program's services (VWXServices.h); the
// class's own functions read the application's.
struct COpenWithDlgOpeners
{
    TMIMEAppSheetOpener m_fAppSheet;
};

} // namespace TARNIX::VWX
