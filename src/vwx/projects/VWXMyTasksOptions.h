#pragma once

// The My Tasks options sheet: for each section of the My Work page (working, assigned and
// group tasks, update conflicts, pending features, pending changes) whether it shows and how
// many rows it may have, stored in the client options. In merge-only mode (opened from My
// Workspaces) only the last three sections can be changed; the task sections stay as stored.

#include "vwx/dialogs/VWXPropertySheet.h"
#include "vwx/services/VWXServices.h"

#include <wx/string.h>

class wxRadioButton;
class wxTextCtrl;

namespace TARNIX::VWX
{

class CMyTasksPspOptionsPropSheetCountPg;

class CMyTasksPspOptionsPropSheet : public CPropertySheetBase
{
public:
    CMyTasksPspOptionsPropSheet(wxWindow* parent, bool mergeOnly);
    ~CMyTasksPspOptionsPropSheet() override;

    bool MergeOnly() const { return m_bMergeOnly; }
    CMyTasksPspOptionsPropSheetCountPg* GetCountPage() const { return m_pCountPg; }

private:
    bool m_bMergeOnly;                                        // the task sections stay as stored
    CMyTasksPspOptionsPropSheetCountPg* m_pCountPg = nullptr; // the only page; a child window
};

class CMyTasksPspOptionsPropSheetCountPg : public CPropertySheetPageBase
{
public:
    static constexpr const wchar_t* PSZ_RES_ID = L"MyTasksOptionsCountPg";
    // The sections in the order of the stored data.
    enum ESection
    {
        WORKING,
        ASSIGNED,
        GROUP,
        CONFLICTS,
        FEATURES,
        CHANGES,
        SECTIONS
    };

    explicit CMyTasksPspOptionsPropSheetCountPg(CMyTasksPspOptionsPropSheet* sheet);
    ~CMyTasksPspOptionsPropSheetCountPg() override;

    using CPropertySheetPageBase::OnCreateControls;
    void OnCreateControls() override;
    void DoOk() override;
    bool GetHelpLocation(VCM::CString& location) override;
    void OnRadioButton(wxCommandEvent& event);

    using CPropertySheetPageBase::IsShown;
    bool IsShown(ESection section) const { return m_aShow[section]; }
    const wxString& GetCount(ESection section) const { return m_aCount[section]; }

private:
    // The section's option as stored (a hidden one keeps its count).
    static bool Read(ESection section, int32_t& count);
    static void Write(ESection section, bool shown, int32_t count);
    void BindSection(ESection section);

    CMyTasksPspOptionsPropSheet* m_pSheet;
    bool m_aShow[SECTIONS] = {};              // each section's show flag
    wxString m_aCount[SECTIONS];              // each section's row count as typed
    wxRadioButton* m_aShowBtn[SECTIONS] = {}; // "rbShow..."
    wxRadioButton* m_aHideBtn[SECTIONS] = {}; // "rbNo..."
    wxTextCtrl* m_aCountCtrl[SECTIONS] = {};  // "txt...Count"
    bool m_bBound = false;                    // every control was found
};

// Registers the sheet as the options of My Work (full) and My Workspaces (merge-only).
void InstallMyTasksOptions(CServices& services);

} // namespace TARNIX::VWX
