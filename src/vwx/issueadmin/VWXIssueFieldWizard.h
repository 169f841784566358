/*
 * Declares a wizard whose route branches, so its value pages work out both neighbours through
 * GetNext and GetPrev. Each page keeps the user's input in its own members and holds a pointer
 * back to the wizard, whose getters let one page reach another. The wizard holds two field
 * records, the original and the current one, and a field id of 0 marks a new field. The condition
 * page keeps a changed flag beside each condition text, and the dialog declared here hands its
 * result back as one expression string.
 */
#pragma once
// The wizard through which an administrator adds a field to an issue type or amends one: the
// general page (name, label, value type), one value page per value type (none for Users), the
// date page, the conditions page and the summary. Finish writes the field and, for each
// condition whose dialog ended with OK, that condition. Every server call runs under the
// connection's progress with Cancel; a cancelled call is a failure with its message.

#include "vro/VROIssueRecords.h"
#include "vwx/dialogs/VWXWizard.h"

#include <wx/datetime.h>

#include <memory>

// Declarations are enough for the pointers below. wxFileConfig is the exception: the unique_ptr in
// the date page needs the full type wherever its constructor and destructor are defined.
class wxCheckBox;
class wxDatePickerCtrl;
class wxFileConfig;
class wxStaticText;
class wxWindow;

namespace TARNIX::VRM
{
class CConnectionProxy;
}

namespace TARNIX::VWX
{

class CIssueFieldValuesSelCtrl;
class CIssueFieldWizard;
class CIssueExpressionsGrid;

// Overrides GetNext but not GetPrev: the step after this page is worked out, while no step before
// it is.
class CIssueFieldWizGenPg : public CWizardPage
{
public:
    explicit CIssueFieldWizGenPg(CIssueFieldWizard* wizard);
    CWizardPage* GetNext() override;
    bool OnExit(CWizard::TDirection direction) override;
    VCM::CString GetFieldName() const { return m_strName; }
    VCM::CString GetFieldLabel() const { return m_strLabel; }
    // The value type is stored as a signed int and cast here, so a negative value would come out
    // as a very large number.
    unsigned int GetValueType() const { return static_cast<unsigned int>(m_nValueType); }

private:
    CIssueFieldWizard* m_pWizard;
    wxString m_strName;
    wxString m_strLabel;
    int m_nValueType = 0;
};

class CIssueFieldWizStringPg : public CWizardPage
{
public:
    explicit CIssueFieldWizStringPg(CIssueFieldWizard* wizard);
    CWizardPage* GetNext() override;
    CWizardPage* GetPrev() override;
    bool OnExit(CWizard::TDirection direction) override;
    VCM::CString GetDefault() const { return m_strDefault; }
    bool IsMultiLineField() const { return m_bMultiLine; }
    // Yields a number although the page stores the limit as text, so the text has to be numeric by
    // the time this is called.
    int GetMaxChars() const;

private:
    CIssueFieldWizard* m_pWizard;
    wxString m_strDefault;
    bool m_bMultiLine = false;
    // Kept as text like the other edit contents; an untouched page therefore offers 64 characters.
    wxString m_strMaxChars = L"64";
};

// Default, minimum and maximum are held as the typed text and come out as int only through the
// getters, so a text that is no number, or lies outside int, has no faithful result there.
class CIssueFieldWizIntPg : public CWizardPage
{
public:
    explicit CIssueFieldWizIntPg(CIssueFieldWizard* wizard);
    CWizardPage* GetNext() override;
    CWizardPage* GetPrev() override;
    bool OnExit(CWizard::TDirection direction) override;
    int GetDefault() const;
    int GetMinValue() const;
    int GetMaxValue() const;

private:
    CIssueFieldWizard* m_pWizard;
    wxString m_strDefault = L"0";
    wxString m_strMin = L"0";
    // The largest value of a 32-bit signed int. With the minimum of 0, the untouched range is 0 to
    // 2147483647; one more would no longer fit the int getters.
    wxString m_strMax = L"2147483647";
};

// Does not override OnExit: either state of a flag is valid, so there is no input to refuse.
class CIssueFieldWizBoolPg : public CWizardPage
{
public:
    explicit CIssueFieldWizBoolPg(CIssueFieldWizard* wizard);
    CWizardPage* GetNext() override;
    CWizardPage* GetPrev() override;
    bool GetDefault() const { return m_bDefault; }

private:
    CIssueFieldWizard* m_pWizard;
    bool m_bDefault = false;
};

class CIssueFieldWizEnumPg : public CWizardPage
{
public:
    explicit CIssueFieldWizEnumPg(CIssueFieldWizard* wizard);
    CWizardPage* GetNext() override;
    CWizardPage* GetPrev() override;
    bool OnExit(CWizard::TDirection direction) override;
    VCM::CString GetValues() const;
    VCM::CString GetDefault() const;
    // Null until the page has set its control.
    CIssueFieldValuesSelCtrl* GetCtrl() const { return m_pCtrl; }

private:
    CIssueFieldWizard* m_pWizard;
    CIssueFieldValuesSelCtrl* m_pCtrl = nullptr;
};

class CIssueFieldWizDatePg : public CWizardPage
{
public:
    explicit CIssueFieldWizDatePg(CIssueFieldWizard* wizard);
    // Declared here and defined out of line because destroying m_pConfig needs the complete
    // wxFileConfig, which this header only forward-declares.
    ~CIssueFieldWizDatePg() override;
    CWizardPage* GetNext() override;
    CWizardPage* GetPrev() override;
    bool OnExit(CWizard::TDirection direction) override;
    bool UseCurrent() const { return m_bUseCurrent; }
    // A default-constructed wxDateTime is invalid, so until a date has been stored the caller must
    // test IsValid before using the result.
    wxDateTime GetDefault() const { return m_oDefault; }
    wxCheckBox* GetCurrentBox() const { return m_pCurrent; }
    wxCheckBox* GetFixedBox() const { return m_pFixed; }
    wxDatePickerCtrl* GetDateCtrl() const { return m_pDate; }
    void OnCheck(wxCommandEvent& event);

private:
    void Apply(bool current);

    CIssueFieldWizard* m_pWizard;
    wxCheckBox* m_pCurrent = nullptr;
    wxCheckBox* m_pFixed = nullptr;
    wxDatePickerCtrl* m_pDate = nullptr;
    wxDateTime m_oDefault;
    std::unique_ptr<wxFileConfig> m_pConfig;
    bool m_bUseCurrent = false;
};

class CIssueFieldWizConditionPg : public CWizardPage
{
public:
    CIssueFieldWizConditionPg(CIssueFieldWizard* wizard, unsigned int typeID);
    CWizardPage* GetPrev() override;
    bool OnExit(CWizard::TDirection direction) override;
    void OnCreateControls() override;
    // The flag is separate from the text because an empty condition can be a deliberate edit; the
    // text alone could not tell that from a condition nobody touched.
    bool ChangedVisibiltyCondition() const { return m_bVisChanged; }
    bool ChangedModifyCondition() const { return m_bModChanged; }
    VCM::CString GetVisibilityCondition() const { return m_strVisibility; }
    VCM::CString GetModifyCondition() const { return m_strModify; }
    // Whether the stored conditions were read (amending); only then can they be edited.
    bool ConditionsLoaded() const { return m_bLoaded; }
    void OnEditVisibility(wxCommandEvent& event);
    void OnEditModify(wxCommandEvent& event);

private:
    void Edit(bool modify);
    // Returns a bare pointer, so the text behind it must outlive the call, as a string literal
    // does.
    static const wchar_t* LabelOf(const VCM::CString& text);

    CIssueFieldWizard* m_pWizard;
    unsigned int m_nTypeID;
    bool m_bVisChanged = false;
    VCM::CString m_strVisibility;
    bool m_bModChanged = false;
    VCM::CString m_strModify;
    wxStaticText* m_pVisText = nullptr;
    wxStaticText* m_pModText = nullptr;
    // Starts out true, so a page that has no stored conditions to read counts as loaded.
    bool m_bLoaded = true;
};

class CIssueFieldWizFarewellPg : public CWizardFarewellPage
{
public:
    explicit CIssueFieldWizFarewellPg(CIssueFieldWizard* wizard);
    CWizardPage* GetPrev() override;

private:
    CIssueFieldWizard* m_pWizard;
};

class CIssueFieldConditionChangeDlg : public CDialog
{
public:
    CIssueFieldConditionChangeDlg(wxWindow* parent, VRM::CConnectionProxy* proxy,
                                  unsigned int typeID, const VCM::CString& condition,
                                  const VCM::CString& title);
    ~CIssueFieldConditionChangeDlg() override;
    // Returns a copy of a member, so it can be read after the dialog has closed, as long as the
    // dialog object still exists.
    VCM::CString GetExpression() const { return m_strExpression; }
    CIssueExpressionsGrid* GetGrid() const { return m_pGrid; }

private:
    void OnNew(wxCommandEvent& event);
    void OnEdit(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnClose(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnUpdateSelection(wxUpdateUIEvent& event);
    void OnUpdateGrid(wxUpdateUIEvent& event);

    CIssueExpressionsGrid* m_pGrid = nullptr;
    [[maybe_unused]] unsigned int m_nTypeID;
    VCM::CString m_strExpression;
};

class CIssueFieldWizard : public CWizard
{
public:
    CIssueFieldWizard(wxWindow* parent, VRM::CConnectionProxy* connection, unsigned int issueTypeID,
                      unsigned int fieldID);
    ~CIssueFieldWizard() override;

    VCM::CString GetFarewellText() override;
    bool OnFinished() override;
    using CWizard::Run;
    // Declaring Run here would hide the overloads of CWizard; the using-declaration above keeps
    // them callable. This one takes no start page and is a new virtual, not an override.
    virtual bool Run();

    const VRO::TIssueField& GetField() const { return m_tField; }
    // An id of 0 is the only mark of a new field, so 0 must never be passed for an existing one.
    bool CreateField() const { return m_nFieldID == 0; }
    const VRO::TIssueField& GetOrigField() const { return m_tOrigField; }
    VRM::CConnectionProxy* GetConnection() { return m_pConnection; }
    unsigned int GetFieldID() const { return m_nFieldID; }
    unsigned int GetCurrValueType() const;

    CIssueFieldWizGenPg* GetGenPg() const { return m_pGenPg; }
    CIssueFieldWizStringPg* GetStringPg() const { return m_pStringPg; }
    CIssueFieldWizIntPg* GetIntPg() const { return m_pIntPg; }
    CIssueFieldWizBoolPg* GetBoolPg() const { return m_pBoolPg; }
    CIssueFieldWizEnumPg* GetEnumPg() const { return m_pEnumPg; }
    CIssueFieldWizDatePg* GetDatePg() const { return m_pDatePg; }
    CIssueFieldWizConditionPg* GetConditionPg() const { return m_pConditionPg; }
    CWizardPage* GetValuePage(unsigned int valueType) const;

private:
    // The caller must keep the proxy alive for as long as the wizard and its pages exist.
    VRM::CConnectionProxy* m_pConnection; // not owned
    unsigned int m_nTypeID;
    unsigned int m_nFieldID;
    VRO::TIssueField m_tOrigField;
    VRO::TIssueField m_tField;
    // The page pointers start as null, so their getters give a usable page only once the pages
    // have been created.
    CIssueFieldWizGenPg* m_pGenPg = nullptr;
    CIssueFieldWizBoolPg* m_pBoolPg = nullptr;
    CIssueFieldWizEnumPg* m_pEnumPg = nullptr;
    CIssueFieldWizIntPg* m_pIntPg = nullptr;
    CIssueFieldWizStringPg* m_pStringPg = nullptr;
    CIssueFieldWizDatePg* m_pDatePg = nullptr;
    CIssueFieldWizConditionPg* m_pConditionPg = nullptr;
};

} // namespace TARNIX::VWX
