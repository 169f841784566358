#pragma once

// The sheet that creates a report folder or shows and changes one: General (name and
// description) and Security. After a first OK has added the folder, a later OK (once the
// permissions failed) changes that folder instead of adding another.

#include "vwxreports/VWXReportPropSheet.h"

namespace TARNIX::VWX
{

class CReportFolderPropSheet;

class CReportFolderPropSheetGenPg : public CPropertySheetPageBase
{
public:
    explicit CReportFolderPropSheetGenPg(CReportFolderPropSheet* sheet);
    ~CReportFolderPropSheetGenPg() override;

    bool OnOk() override;
    using CPropertySheetPageBase::OnCreateControls;
    void OnCreateControls() override;
    VCM::CString GetReportName() const { return VCM::CString(m_strName.wc_str()); }
    VCM::CString GetReportDescription() const { return VCM::CString(m_strDescription.wc_str()); }

private:
    CReportFolderPropSheet* m_pSheet;
    wxString m_strName;
    wxString m_strDescription;
};

class CReportFolderPropSheetAccessPg : public CReportAccessPgBase
{
public:
    explicit CReportFolderPropSheetAccessPg(CReportFolderPropSheet* sheet);
};

class CReportFolderPropSheet : public CTreeBookPropertySheet
{
public:
    // Creates a folder under `parentID`.
    CReportFolderPropSheet(wxWindow* parent, CReposNodeFactory* factory, unsigned int parentID);
    // Shows folder `folderID`.
    CReportFolderPropSheet(wxWindow* parent, CReposNodeFactory* factory, unsigned int folderID,
                           bool readOnly);
    ~CReportFolderPropSheet() override;

    // 5101 without showing anything when the folder could not be read.
    int RunPropertySheet() override;
    bool OnOk() override;

    const VRO::TReport& GetUpdatedReport() const { return m_tUpdated; }
    const VRO::TReport& GetOrigReport() const { return m_tStored; }
    VRO::CReposViewProxy* GetReposProxy() const;
    bool IsCreation() const { return m_bCreation; }
    bool IsReadOnly() const { return m_bReadOnly; }
    CReportFolderPropSheetGenPg* GetGenPg() const { return m_pGenPg; }
    CReportFolderPropSheetAccessPg* GetAccessPg() const { return m_pAccessPg; }

private:
    void BuildPages();

    CReposNodeFactory* m_pFactory; // not owned
    CReportFolderPropSheetGenPg* m_pGenPg = nullptr;
    CReportFolderPropSheetAccessPg* m_pAccessPg = nullptr;
    bool m_bCreation;
    bool m_bReadOnly;
    VRO::TReport m_tStored;
    VRO::TReport m_tUpdated;
    unsigned int m_nAddedID = 0; // the folder a first OK added
};

} // namespace TARNIX::VWX
