#pragma once
// One comparison of a condition as the condition grid shows it (a field, an operator and a
// constant), and the modal dialog in which the user defines or changes it. The record makes
// the engine's comparison node for the condition text and is rebuilt from such a node when a
// stored text is read.
//
// Both read the issue field, state, user and group lists of the connection; a list that is not
// cached yet is read under the connection's progress with Cancel, and a list that cannot be read
// counts as empty. They never connect.

#include "vce/VCEExpressionNodes.h"
#include "vcm/VCMRefCounted.h"
#include "vcm/VCMString.h"
#include "vro/VROIssueRecords.h"
#include "vwx/dialogs/VWXDialog.h"

#include <map>

class wxChoice;
class wxTextCtrl;
class wxDatePickerCtrl;

namespace TARNIX::VRM
{
class CConnection;
}

namespace TARNIX::VWX
{

// The pseudo-fields' names.
extern const wchar_t* const PSZ_STATE_FIELD_DESCRIPTION; // "State"
extern const wchar_t* const PSZ_USER_FIELD_DESCRIPTION;  // "User"

using TConnectionRef = VCM::TObjectInvokeRef<VRM::CConnection>;

class CIssueExpression
{
public:
    unsigned int FieldID = VCE::kFieldState; // own field, 0x30000 state or 0x40000 owner
    unsigned int ValueType = 1;              // the field's value type; 1 for pseudo-fields
    VCE::TOperatorType Operator = VCE::kOperatorNone;
    VCM::CString Value;        // the constant as the condition text holds it
    VCM::CString FieldName;    // as shown
    VCM::CString OperatorText; // as shown
    VCM::CString ValueText;    // as shown

    CIssueExpression() = default;
    // From a stored comparison; names looked up in the connection's lists when it has them.
    CIssueExpression(VCE::CExpressionCondition* node, TConnectionRef connection);

    // A new comparison node owned by the caller; without operands for a value type outside
    // 0 to 5. Throws VCE::EConditionTextError when the value holds a condition tag.
    VCE::CExpressionCondition* NewExpression() const;
    // "'field' operator 'value'".
    VCM::CString GetExpressionTxt() const;
    // Whether the record can be written to a condition: a field of a value type 0 to 5 and an
    // operator.
    bool IsComplete() const;
};

class CIssueExpressionDlg : public CDialog
{
public:
    // Value kinds the dialog offers controls for.
    enum TFieldKind
    {
        kKindDate = 0,
        kKindText = 1,
        kKindNumber = 2,
        kKindBoolean = 3,
        kKindCustom = 4,
        kKindState = 5,
        kKindUser = 6,
        kKindUnsupported = 7,
    };

    CIssueExpressionDlg(wxWindow* parent, TConnectionRef connection, unsigned int typeID,
                        const VCM::CString& title);
    CIssueExpressionDlg(wxWindow* parent, TConnectionRef connection, unsigned int typeID,
                        const VCM::CString& title, const CIssueExpression& condition);
    ~CIssueExpressionDlg() override;

    CIssueExpression GetExpression() const { return m_tExpression; }
    TFieldKind GetFieldType(unsigned int fieldID) const;

    wxChoice* GetFieldChoice() const { return m_pFieldChoice; }
    wxChoice* GetOperatorChoice() const { return m_pOperatorChoice; }
    wxChoice* GetValueChoice() const { return m_pValueChoice; }
    wxTextCtrl* GetValueText() const { return m_pValueText; }
    wxDatePickerCtrl* GetDatePicker() const { return m_pDatePicker; }

    void OnOK(wxCommandEvent& event);
    void OnLhsChoice(wxCommandEvent& event);
    void OnOperatorChoice(wxCommandEvent& event);
    void OnUpdateOK(wxUpdateUIEvent& event);

private:
    void Init();
    void PopulateFieldMap();
    void CreateControls();
    void PopulateOperatorChoice(unsigned int fieldID);
    void UpdateRhsCtrls(unsigned int fieldID);
    unsigned int SelectedFieldID() const;

    TConnectionRef m_rConnection;
    unsigned int m_nTypeID;
    CIssueExpression m_tExpression;
    std::map<unsigned int, VRO::TIssueField> m_mFields; // by field ID, ascending
    wxChoice* m_pFieldChoice = nullptr;
    wxChoice* m_pOperatorChoice = nullptr;
    wxChoice* m_pValueChoice = nullptr;
    wxTextCtrl* m_pValueText = nullptr;
    wxDatePickerCtrl* m_pDatePicker = nullptr;
    VCM::CArray<unsigned int> m_aValueData; // item data of the value list
    wxDECLARE_EVENT_TABLE();
};

} // namespace TARNIX::VWX
