#pragma once

// The classic issue sheet of servers before 2006.2: one page per form record of the issue
// type, each control placed where its record says (pixels, or dialog units when bit 15 of a
// coordinate is set) and bound to an issue field. With issue ID 0 the sheet creates an issue
// through the type's creation action; otherwise it shows that issue and saves changed values.
// Every server record is read once, under the connection's progress, while the sheet is
// built; nothing is reloaded while it is open.

#include "vcm/VCMMap.h"
#include "vcm/VCMString.h"
#include "vro/VROIssueRecords.h"
#include "vwx/dialogs/VWXPropertySheet.h"

#include <functional>
#include <map>
#include <vector>

namespace TARNIX::VWX
{

class CReposNodeFactory;
class CUserIssuePropSheet;

// The result of a sheet that refuses to run.
constexpr int ISSUE_PROP_SHEET_REFUSED = 5115;

// What the sheet read from the server while it was built.
struct TUserIssueSheetData
{
    bool Online = false;                             // connection and lists were there
    std::map<unsigned int, VRO::TIssueField> Fields; // by ID
    std::map<unsigned int, VRO::TIssueState> States; // by ID
    std::map<unsigned int, std::vector<VRO::TIssueFormCtrl>> Controls; // by form, in order
};

// The pages of other windows the sheet shows after its form pages: the attachments ("Files")
// and, for an existing issue, the history; each maker may give none.
struct CUserIssuePropSheetPages
{
    std::function<CPropertySheetPageBase*(CUserIssuePropSheet*)> m_fFiles;
    // Commits the files page's pending changes to the issue; false when that failed.
    std::function<bool(CPropertySheetPageBase*, unsigned int issueID)> m_fCommitFiles;
    std::function<CPropertySheetPageBase*(CUserIssuePropSheet*)> m_fHistory;
    static CUserIssuePropSheetPages& Get();
};

// Value rules of the bound controls, kept apart from the windows.
namespace UserIssueValues
{
// The zero-based position a stored text names among count values: the whole text decimal
// digits and below count; -1 otherwise.
int PositionOf(const VCM::CString& text, int count);
// The leading integer of a text (optional sign, then digits; 0 when none), held within
// [INT_MIN - 1, INT_MAX + 1] so that a long run of digits still compares as too large.
long long LeadingNumber(const VCM::CString& text);
// The custom values of a field, in order.
VCM::CArray<VCM::CString> CustomValues(const VRO::TIssueField& field);
// Pixels of a record's pair: unchanged without bit 15 on either; else dialog units through
// fromDialog, divided by 10 with tenths.
wxPoint ToPixels(unsigned short a, unsigned short b, bool tenths,
                 const std::function<wxPoint(const wxPoint&)>& fromDialog);
} // namespace UserIssueValues

class CUserIssuePropSheetPg : public CPropertySheetPageBase
{
public:
    struct TCtrlData
    {
        unsigned int Kind = 0;
        wxWindow* Ctrl = nullptr; // a child of the page; never deleted through this record
        VCM::CString FieldName;
    };

    CUserIssuePropSheetPg(CUserIssuePropSheet* sheet, const VRO::TIssueForm& form,
                          const VRO::TIssue& issue, bool readOnly);

    bool OnOk() override;
    using CPropertySheetPageBase::OnCreateControls;
    void OnCreateControls() override;
    bool UseSizer() const override { return false; }

    wxWindow* CreateCtrl(const VRO::TIssueFormCtrl& ctrl);
    void ConvertControlPositionToPixels(wxWindow* window, wxPoint& pos, bool tenths);
    void ConvertControlSizeToPixels(wxWindow* window, wxSize& size, bool tenths);

    const VCM::CMap<unsigned int, VCM::CString>& GetValues() const { return m_mValues; }
    const VCM::CMap<unsigned int, TCtrlData>& GetControls() const { return m_mCtrls; }
    const VRO::TIssueForm& GetForm() const { return m_tForm; }

private:
    // The value text a bound control holds now, by the table of kinds.
    VCM::CString ReadValue(const TCtrlData& data) const;
    void FillChoice(wxWindow* ctrl, const VRO::TIssueField& field, VCM::CString value,
                    bool existing);
    void FillList(wxWindow* ctrl, const VRO::TIssueField& field, const VRO::TIssueFormCtrl& rec,
                  const VCM::CString& value, bool existing);

    CUserIssuePropSheet* m_pSheet;                   // not owned
    VCM::CMap<unsigned int, VCM::CString> m_mValues; // field -> value text, rebuilt by OnOk
    VCM::CMap<unsigned int, TCtrlData> m_mCtrls;     // field -> its control
    VRO::TIssueForm m_tForm;
    VRO::TIssue m_tIssue;
    VRO::TIssueState m_tState; // current state of an existing issue; ID 0 when not loaded
    bool m_bReadOnly;
};

class CUserIssuePropSheet : public CTreeBookPropertySheet
{
public:
    CUserIssuePropSheet(wxWindow* parent, const wxString& title, CReposNodeFactory* factory,
                        unsigned int typeId, unsigned int userId, unsigned int issueId,
                        bool readOnly);

    int RunPropertySheet() override;
    bool OnOk() override;

    CReposNodeFactory* GetReposNodeFactory() const { return m_pFactory; }
    unsigned int GetIssue() const { return m_tIssue.ID; }
    const VRO::TIssue& GetIssueRecord() const { return m_tIssue; }
    bool IsReadOnly() const { return m_bReadOnly; }
    const TUserIssueSheetData& GetData() const { return m_tData; }
    int GetFormPageCount() const { return static_cast<int>(m_aFormPages.size()); }
    CUserIssuePropSheetPg* GetFormPage(int index) const { return m_aFormPages[index]; }

private:
    void LoadData(unsigned int issueId, VCM::CArray<VRO::TIssueForm>& forms);

    wxWindow* m_pParent;
    CReposNodeFactory* m_pFactory;                // not owned
    CPropertySheetPageBase* m_pFilesPg = nullptr; // owned by the page book; null: none
    unsigned int m_nTypeId;
    unsigned int m_nUserId;
    unsigned int m_nIssueId;     // the issue asked for; 0: a new one
    VRO::TIssueAction m_tAction; // the type's creation action; ID 0 when not loaded
    VRO::TIssueState m_tState;   // that action's end state; ID 0 when not loaded
    VRO::TIssue m_tIssue;        // ID 0 until a new issue is created
    bool m_bReadOnly;
    TUserIssueSheetData m_tData;
    std::vector<CUserIssuePropSheetPg*> m_aFormPages; // child windows, in page order
};

} // namespace TARNIX::VWX
