#pragma once

// The client options dialog: a tree-book sheet of nine pages (Workspace, Submit, Update,
// Adding Files, Fetch Counts, File/Preferences, File/Colours, Find, Window). Every page reads
// its options when it is built; on OK every page first checks its values, and only when all
// of them agree does each page write its options, so a refusal leaves the options file as it
// was. The file-type filters of "Preferences" and the "Delete saved settings" button act at
// once, whatever OK or Cancel follows.

#include "vcm/VCMArray.h"
#include "vro/VROColours.h"
#include "vro/VROMIMEAppConfig.h"
#include "vro/VROOptionsConfig.h"
#include "vwx/dialogs/VWXPropertySheet.h"

#include <functional>

class wxCheckBox;
class wxChoice;
class wxComboBox;
class wxListCtrl;
class wxRadioButton;
class wxTextCtrl;
class wxUpdateUIEvent;
class wxListEvent;

namespace TARNIX::VWX
{

class CTextPreviewCtrl;

class COptionsPropSheet : public CTreeBookPropertySheet
{
public:
    explicit COptionsPropSheet(wxWindow* parent);
    ~COptionsPropSheet() override;

    // The help location of a section of the options chapter.
    static VCM::CString HelpLocation(int section);
};

class COptionsPropSheetGenPg : public CPropertySheetPageBase
{
public:
    using CPropertySheetPageBase::OnCreateControls;
    explicit COptionsPropSheetGenPg(COptionsPropSheet* sheet);

    void OnCreateControls() override;
    bool OnOk() override;
    void DoOk() override;
    bool GetHelpLocation(VCM::CString& location) override;
    void EnableDisableCtrls();
    void CheckWSMonCtrls();

private:
    void OnRadioButton(wxCommandEvent& event);
    void OnSelectWorkspaceDir(wxCommandEvent& event);
    void OnSelectDatabaseDir(wxCommandEvent& event);
    void SelectFolder(wxString& folder, const wchar_t* field);
    bool UseWorkspaceDir() const;

    [[maybe_unused]] COptionsPropSheet* m_pSheet;
    bool m_bShowChanges = true;
    bool m_bShowDeletes = true;
    bool m_bUpdatePreviews = true;
    bool m_bWSMonAutoConnect = true;
    wxString m_strWorkspaceDir;   // template of new workspace folders ("$" markers)
    wxString m_strDatabaseDir;    // base folder of the client's databases
    wxString m_strDatabaseDirOld; // as read, to see a change
    wxRadioButton* m_pHome = nullptr;
    wxRadioButton* m_pFolder = nullptr;
};

class COptionsPropSheetSubmitPg : public CPropertySheetPageBase
{
public:
    using CPropertySheetPageBase::OnCreateControls;
    explicit COptionsPropSheetSubmitPg(COptionsPropSheet* sheet);
    void OnCreateControls() override;
    void DoOk() override;
    bool GetHelpLocation(VCM::CString& location) override;

private:
    bool m_bConsistency = false;
    bool m_bUpdateBefore = false;
    bool m_bRevertUnchanged = true;
    bool m_bUpdateAfter = true;
    bool m_bCheckAllItems = true;
};

class COptionsPropSheetIntegrationPg : public CPropertySheetPageBase
{
public:
    using CPropertySheetPageBase::OnCreateControls;
    explicit COptionsPropSheetIntegrationPg(COptionsPropSheet* sheet);
    void OnCreateControls() override;
    void DoOk() override;
    bool GetHelpLocation(VCM::CString& location) override;

private:
    bool m_bMerge = false;
    bool m_bNewChangeset = false;
};

class COptionsPropSheetAddingFilesPg : public CPropertySheetPageBase
{
public:
    using CPropertySheetPageBase::OnCreateControls;
    explicit COptionsPropSheetAddingFilesPg(COptionsPropSheet* sheet);
    void OnCreateControls() override;
    bool OnOk() override;
    void DoOk() override;
    bool GetHelpLocation(VCM::CString& location) override;

private:
    bool m_bReadAll = false;
    wxString m_strTolerance;
    long m_nTolerance = 0; // checked in OnOk
};

class COptionsPropSheetFetchCountPg : public CPropertySheetPageBase
{
public:
    using CPropertySheetPageBase::OnCreateControls;
    explicit COptionsPropSheetFetchCountPg(COptionsPropSheet* sheet);
    void OnCreateControls(wxSizer* sizer) override;
    bool OnOk() override;
    void DoOk() override;
    bool GetHelpLocation(VCM::CString& location) override;
    wxSizer* CreateFetchCtrls(wxWindow* parent, const wchar_t* caption, const wchar_t* allLabel,
                              const wchar_t* limitLabel, bool* all, bool* limited, wxString* count,
                              wxTextCtrl*& field);
    void EnableControls(wxCommandEvent& event);

private:
    enum
    {
        KIND_CHANGESETS,
        KIND_ISSUES,
        KIND_EVENTS,
        KIND_MESSAGES,
        KIND_CHANGES,
        KIND_COUNT
    };
    void EnableFields();

    [[maybe_unused]] COptionsPropSheet* m_pSheet;
    bool m_aAll[KIND_COUNT] = {true, true, true, true, true};
    bool m_aLimited[KIND_COUNT] = {false, false, false, false, false};
    wxString m_aCount[KIND_COUNT];
    wxTextCtrl* m_aField[KIND_COUNT] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    wxWindow* m_pScrolled = nullptr; // holds the groups
};

// Opens the per-file-type options sheet of a filter (a default filter for a new one); 5100
// when it stored the filter. Registered by the file-type administration.
using TMIMEAppsSheetOpener = std::function<int(wxWindow* parent, const VRO::TMIMEAppFilter&)>;

class COptionsPropSheetMIMEPg : public CPropertySheetPageBase
{
public:
    using CPropertySheetPageBase::OnCreateControls;
    explicit COptionsPropSheetMIMEPg(COptionsPropSheet* sheet);
    void OnCreateControls() override;
    bool GetHelpLocation(VCM::CString& location) override;
    void PopulateMIMEList();

    // Without an opener New and Properties stay disabled.
    static bool HasSheetOpener();

    void OnNew(wxCommandEvent& event);
    void OnProperties(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);

private:
    void OnUpdateSingleSel(wxUpdateUIEvent& event);
    void OnUpdateNew(wxUpdateUIEvent& event);
    void OnPropertiesLst(wxListEvent& event);
    long GetFirstSelected() const;

    wxListCtrl* m_pList = nullptr;
    VCM::CArray<VRO::TMIMEAppFilter> m_aFilters; // row i shows filter i
};

// The slots of COptionsPropSheetMIMEPg that a family fills in the program's services
// (VWXServices.h); the class's own functions read the application's.
struct COptionsMIMEPgOpeners
{
    TMIMEAppsSheetOpener m_fSheet;
};

class COptionsPropSheetChangeColourPg : public CPropertySheetPageBase
{
public:
    using CPropertySheetPageBase::OnCreateControls;
    explicit COptionsPropSheetChangeColourPg(COptionsPropSheet* sheet);
    void OnCreateControls() override;
    void DoOk() override;
    bool GetHelpLocation(VCM::CString& location) override;
    void SwitchToScheme(VRO::TChangeColourScheme scheme);
    // A picked colour for position 0 to 4 (what the colour dialog gives).
    void SetPickedColour(int position, const VRO::CColour& colour);
    const VRO::TChangeColours& GetColours() const { return m_tColours; }
    CTextPreviewCtrl* GetPreview(int position) const { return m_aPreview[position]; }

private:
    void OnSelectColour(wxCommandEvent& event);
    void OnSelectScheme(wxCommandEvent& event);
    void UpdatePreviews();
    VRO::CColour& ColourAt(int position);

    VRO::TChangeColours m_tColours;
    CTextPreviewCtrl* m_aPreview[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    wxChoice* m_pSchemes = nullptr;
};

class COptionsPropSheetFindPg : public CPropertySheetPageBase
{
public:
    using CPropertySheetPageBase::OnCreateControls;
    explicit COptionsPropSheetFindPg(CPropertySheetBase* sheet);
    void OnCreateControls() override;
    void DoOk() override;
    bool GetHelpLocation(VCM::CString& location) override;

private:
    bool m_bUseSelected = false;
    bool m_bHideOnMatch = false;
};

class COptionsPropSheetWindowsPg : public CPropertySheetPageBase
{
public:
    using CPropertySheetPageBase::OnCreateControls;
    explicit COptionsPropSheetWindowsPg(CPropertySheetBase* sheet);
    void OnCreateControls() override;
    void DoOk() override;
    bool GetHelpLocation(VCM::CString& location) override;
    void InitCheckBox(VRO::COptionsConfig& config, bool& flag,
                      VRO::COptionsConfig::TFloatingWnd kind, wxCheckBox* box);

private:
    void OnDeleteConfigSettings(wxCommandEvent& event);

    bool m_aFloat[10] = {};
    wxComboBox* m_pTheme = nullptr;
};

} // namespace TARNIX::VWX
