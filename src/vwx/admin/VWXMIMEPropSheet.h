#pragma once

// The sheet in which an administrator creates or changes one server file type: "General"
// (type, subtype, file patterns, syntax highlighting), "Description" and "Flags" (kind,
// encoding, storage and execute flags). The pages write into the sheet's own copy of the
// record; OK adds or updates it on the server and closes only when the server took it.

#include "vdb/VDBMIMETable.h"
#include "vwx/dialogs/VWXPropertySheet.h"

class wxCheckBox;
class wxComboBox;
class wxListCtrl;
class wxUpdateUIEvent;

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VRO
{
class CReposViewProxy;
}

namespace TARNIX::VWX
{

class CMIMEPropSheet : public CTreeBookPropertySheet
{
public:
    CMIMEPropSheet(wxWindow* parent, VRO::CReposViewProxy* repos, const VDB::TMIMERecord& record,
                   bool create);
    CMIMEPropSheet(wxWindow* parent, VRM::IConnectionProxyBase* connection,
                   const VDB::TMIMERecord& record, bool create);
    ~CMIMEPropSheet() override;

    // Adds or updates the record on the server; false (sheet open) on a refusal.
    bool OnOk() override;
    VDB::TMIMERecord* GetMIMERecord() { return &m_tRecord; }
    bool IsCreate() const { return m_bCreate; }

private:
    void AddPages();

    VRO::CReposViewProxy* m_pRepos = nullptr;           // the repository's road; or null
    VRM::IConnectionProxyBase* m_pConnection = nullptr; // the connection's road; or null
    VDB::TMIMERecord m_tRecord;                         // the record the pages edit
    bool m_bCreate;                                     // add a new type, else update
};

class CMIMEPropSheetGenPg : public CPropertySheetPageBase
{
public:
    static constexpr const wchar_t* PSZ_RES_ID = L"MimeGenPg";
    using CPropertySheetPageBase::OnCreateControls;
    explicit CMIMEPropSheetGenPg(CMIMEPropSheet* sheet);

    void OnCreateControls() override;
    bool OnOk() override;
    // Case counts: "*.C" before "*.c".
    static int CompareFilters(const VCM::CString& first, const VCM::CString& second);
    // The pattern list from top to bottom.
    VCM::CArray<VCM::CString> GetPatterns() const;
    // Appends a pattern as New does once the text was entered; false (with the warning) for a
    // text that is no pattern.
    bool AddPattern(const VCM::CString& pattern);

    void OnNew(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);

private:
    void OnUpdateNew(wxUpdateUIEvent& event);
    void OnUpdateDelete(wxUpdateUIEvent& event);

    CMIMEPropSheet* m_pSheet;
    wxListCtrl* m_pList = nullptr; // "lstExtensions"
    wxString m_strType;
    wxString m_strSubtype;
    int m_nHighlight = 0;

    wxDECLARE_EVENT_TABLE();
};

class CMIMEPropSheetDescPg : public CPropertySheetPageBase
{
public:
    using CPropertySheetPageBase::OnCreateControls;
    explicit CMIMEPropSheetDescPg(CMIMEPropSheet* sheet);
    void OnCreateControls(wxSizer* sizer) override;

private:
    CMIMEPropSheet* m_pSheet;
};

class CMIMEPropSheetFlagsPg : public CPropertySheetPageBase
{
public:
    static constexpr const wchar_t* PSZ_RES_ID = L"MimeFlagsPg";
    struct TEncodingRow
    {
        const wchar_t* m_pszLabel; // null ends the table
        unsigned int m_nEncoding;
    };
    static const TEncodingRow s_atEncodings[];

    using CPropertySheetPageBase::OnCreateControls;
    explicit CMIMEPropSheetFlagsPg(CMIMEPropSheet* sheet);
    void OnCreateControls() override;
    bool OnOk() override;
    // The encoding of the chosen row.
    unsigned int GetEncoding() const;
    void EnableControls(wxCommandEvent& event);

private:
    void ApplyRules();

    CMIMEPropSheet* m_pSheet;
    bool m_bKeyword = false;
    bool m_bWriteable = false;
    bool m_bAutoLock = false;
    bool m_bRestoreTime = false;
    bool m_bHeadOnly = false;
    bool m_bDisableBOM = false;
    bool m_bDisableLineEndings = false;
    bool m_bText = false;
    bool m_bBinary = false;
    bool m_bSymbolic = false;
    bool m_bOwnerExec = false;
    bool m_bGroupExec = false;
    bool m_bWorldExec = false;
    bool m_bForce = false;
    int m_nEncodingRow = 0;
    wxCheckBox* m_pKeyword = nullptr;
    wxCheckBox* m_pDisableBOM = nullptr;
    wxCheckBox* m_pDisableLineEndings = nullptr;
    wxComboBox* m_pEncoding = nullptr;
    wxCheckBox* m_pOwnerExec = nullptr;
    wxCheckBox* m_pGroupExec = nullptr;
    wxCheckBox* m_pWorldExec = nullptr;

    wxDECLARE_EVENT_TABLE();
};

} // namespace TARNIX::VWX
