#pragma once

// The files a check-out or check-in works on once a folder of the selection was expanded into
// its files: one ticked line per path, ticked by the consistency check's file filters of the
// client options that are not tied to a workspace (excludes win over includes; matching is
// case-sensitive). The user unticks or ticks by hand; Filter opens the filters' sheet (set by
// its family; without it the button is disabled) and ticks every line anew afterwards.

#include "vcm/VCMArray.h"
#include "vcm/VCMFilePath.h"
#include "vwx/dialogs/VWXDialog.h"

#include <functional>

class wxCheckListBox;

namespace TARNIX::VWX
{

class CFileSelectionDlg : public CDialog
{
public:
    CFileSelectionDlg(wxWindow* parent, const VCM::CArray<VCM::CFilePath>& paths,
                      const VCM::CString& title);
    ~CFileSelectionDlg() override;

    // Line i (path i of the caller's array) is ticked.
    bool IncludeFile(int index) const;
    // The filter rule for a path prepared for matching.
    static bool IncludeFile(const VCM::CFilePath& path, const VCM::CArray<VCM::CFilePath>& includes,
                            const VCM::CArray<VCM::CFilePath>& excludes);
    // Reads the filters and ticks every line by them (manual ticks are replaced).
    void ImplementFilters();

    // The consistency filters' sheet for the filters not tied to a workspace, modal on the
    // parent; set by the family of the sheet.
    using TFilterSheetOpener = std::function<void(wxWindow* parent)>;

    wxCheckListBox* GetList() const { return m_pList; }

private:
    wxCheckListBox* m_pList = nullptr;         // one line per path, in the order given
    VCM::CArray<VCM::CFilePath> m_aMatchPaths; // path i prepared for matching
};

// The opener of CFileSelectionDlg that its family fills in the program's services.
struct CFileSelectionDlgOpeners
{
    CFileSelectionDlg::TFilterSheetOpener m_fFilterSheet;
};

} // namespace TARNIX::VWX
