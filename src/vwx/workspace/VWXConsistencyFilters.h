#pragma once

// The include and exclude lists of the consistency check's new files (and, under the workspace
// id 0xFFFFFFFF, of the file selection of check-outs and check-ins): the sheet that edits both
// lists of one workspace, its two pages, the list control with its buttons and the dialog that
// turns an extension, a folder name or a typed pattern into a pattern text.
//
// A list line is the pattern as the user typed it; reading the list splits each line at ","
// and ";", leaves out empty pieces and pieces that do not parse as a path, and prepares the
// rest for matching (CFilePath::InitPatternForMatchWild, case kept). Nothing is written while
// the sheet is open: OK writes the include list, then the exclude list; Cancel writes nothing.
// Named sets (Save, Load) are written at once (VWXConsistencyFilterSets.h).
//
// Storage (client options): group "/FileFilters_<id>" with the id as a signed decimal, keys
// "IncludeFilters" and "ExcludeFilters", the prepared patterns' path forms joined with ",".

#include "vcm/VCMArray.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMString.h"
#include "vwx/dialogs/VWXPropertySheet.h"
#include "vwx/services/VWXServices.h"

#include <wx/panel.h>

class wxListBox;
class wxRadioButton;
class wxTextCtrl;

namespace TARNIX::VWX
{

class CConsistencyFiltersPropSheet;
class CConsistencyFilterAddDlg;

// One list of patterns with Add, Update, Delete, Save and Load (layout
// "CheckConsistencyFilterCtrl").
class CConsistencyFiltersCtrl : public wxPanel
{
public:
    CConsistencyFiltersCtrl(wxWindow* parent, unsigned int workspaceID, bool include);

    // Shows the stored list of the control's workspace and kind.
    void Initialise();
    // Replaces the lines by the path forms of the patterns, in order.
    void SetFilters(const VCM::CArray<VCM::CFilePath>& filters);
    // The lines read as prepared patterns, top to bottom.
    void GetFilters(VCM::CArray<VCM::CFilePath>& filters) const;
    // Stores the list read from the lines.
    void Finalise();

    // One line's pieces: split at "," and ";", empty pieces and unparsable ones left out,
    // the rest prepared for matching.
    static void ParseLine(const VCM::CString& line, VCM::CArray<VCM::CFilePath>& filters);
    // Whether a set name can be a key of the options file: not empty, no "/".
    static bool IsValidSetName(const VCM::CString& name);

    wxListBox* GetListBox() const { return m_pFilters; }
    bool IsInclude() const { return m_bInclude; }

private:
    void OnNewFilter(wxCommandEvent& event);
    void OnUpdateFilter(wxCommandEvent& event);
    void OnDeleteFilter(wxCommandEvent& event);
    void OnSaveFilter(wxCommandEvent& event);
    void OnLoadFilter(wxCommandEvent& event);
    void OnDblClickFilter(wxCommandEvent& event);
    void OnUpdateUIUpdateFilter(wxUpdateUIEvent& event);
    void OnUpdateUIDeleteFilter(wxUpdateUIEvent& event);
    void UpdateFilter();
    int SelectedCount() const;

    wxListBox* m_pFilters = nullptr; // "lstFilters"; one pattern text per line
    bool m_bInclude;                 // the include list (false: the exclude list)
    unsigned int m_nWorkspaceID;     // the workspace the lists belong to; 0xFFFFFFFF: none
};

// A page of the filters sheet (layout "CheckConsistencyFilterPg").
class CConsistencyFiltersPg : public CPropertySheetPageBase
{
public:
    CConsistencyFiltersPg(CConsistencyFiltersPropSheet* sheet, unsigned int workspaceID,
                          bool include);

    void DoOk() override;
    bool GetHelpLocation(VCM::CString& location) override;

    CConsistencyFiltersCtrl* GetFiltersCtrl() const { return m_pCtrl; }

private:
    CConsistencyFiltersCtrl* m_pCtrl = nullptr; // child window, made by the page
};

// "Specify which Files to Include/Exclude": the include page (selected), then the exclude page.
class CConsistencyFiltersPropSheet : public CTreeBookPropertySheet
{
public:
    CConsistencyFiltersPropSheet(wxWindow* parent, unsigned int workspaceID);

    CConsistencyFiltersPg* GetIncludePage() const { return m_pInclude; }
    CConsistencyFiltersPg* GetExcludePage() const { return m_pExclude; }

private:
    CConsistencyFiltersPg* m_pInclude = nullptr;
    CConsistencyFiltersPg* m_pExclude = nullptr;
};

// The page of the add dialog (layout "FilterAddDlg"): an extension, a folder or a pattern.
class CConsistencyFilterAddGenPg : public CPropertySheetPageBase
{
public:
    CConsistencyFilterAddGenPg(CConsistencyFilterAddDlg* sheet, bool include);

    using CPropertySheetPageBase::OnCreateControls;
    bool OnOk() override;
    void OnCreateControls() override;
    // The pattern text of the selected kind; empty when none is selected.
    VCM::CString GetFilter() const;

private:
    void OnRadioBtn(wxCommandEvent& event);
    void EnableDisableFields();
    VCM::CString FieldText(const char* name) const;

    [[maybe_unused]] bool m_bInclude;
    wxRadioButton* m_pExtension = nullptr;  // "btnExtension"
    wxRadioButton* m_pFolder = nullptr;     // "btnFolder"
    wxRadioButton* m_pExpression = nullptr; // "btnExpression"
};

class CConsistencyFilterAddDlg : public CPropertySheetBase
{
public:
    CConsistencyFilterAddDlg(wxWindow* parent, bool include);

    VCM::CString GetFilter() const { return m_pPage->GetFilter(); }
    CConsistencyFilterAddGenPg* GetGenPage() const { return m_pPage; }

private:
    CConsistencyFilterAddGenPg* m_pPage = nullptr;
};

// Registers the sheet with the consistency wizard and the file selection dialog.
void InstallConsistencyFilters(CServices& services);

} // namespace TARNIX::VWX
