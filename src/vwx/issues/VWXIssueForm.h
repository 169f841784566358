#pragma once

// The issue form: a panel laid out from the issue type's stored layout, whose controls are
// bound by name to the type's fields, filled with the issue's values (or the defaults of a new
// issue), enabled by the state's editable fields, with the labels of mandatory fields marked;
// its values read back, checked against the fields' limits and saved (an existing issue's
// values sent, a new issue created through the type's creation action). Everything the form
// needs from the server is fetched first, under the connection's pumping, cancellable
// progress; a cancelled or failed fetch leaves the form empty. The issue window hosts it.

#include "vcm/VCMArray.h"
#include "vcm/VCMProperties.h"
#include "vcm/VCMString.h"
#include "vrm/VRMPerspectivePtr.h"
#include "vro/VROIssueRecords.h"
#include "vro/VROUserEnum.h"

#include <wx/panel.h>

#include <map>
#include <set>
#include <string>
#include <vector>

class wxListEvent;
class wxDateEvent;
class wxBookCtrlEvent;
class wxCalendarEvent;
class wxTextCtrl;
class wxComboBox;
class wxListCtrl;

namespace TARNIX::VWX
{

class CIssueDlgFunctor;
class CReposNodeFactory;
class CRichTextCtrl;
class CUserIssueFilesCtrl;
class CUserIssueHistoryCtrl;

// What the form fetched from the server before any control was made.
struct TIssueFormData
{
    bool fetched = false; // every call below was made (not cancelled, online)
    VRO::TIssue issue;    // ID 0 for a new issue
    VRO::TIssueState state;
    VRO::TIssueType type;
    bool typeKnown = false;
    std::vector<VRO::TIssueField> fields; // the type's, in the list's order
    std::vector<VCM::CString> mandatory;  // names, no duplicates
    unsigned char layoutResult = 1;       // of the layout call; 0 when layout holds the text
    VCM::CString layout;
    bool usersKnown = false;
    std::vector<VRO::TUser> users;
    std::vector<VRO::TGroup> groups;
};

// Reads a number's integer part as the limits see it, without overflow: -1, 0 or 1 as the
// text is below, within or above [min, max]. The text is a number already (IsIssueNumber).
int CompareIssueNumber(const VCM::CString& text, int min, int max);
// An optional leading sign, then digits with at most one "." among them; empty counts.
bool IsIssueNumber(const VCM::CString& text);
// A list row's value: its text up to the first " [" when that comes after the first character.
VCM::CString IssueRowValue(const VCM::CString& row);
// A whole number (digits with an optional sign) that fits an int, else false.
bool IssueWholeNumber(const VCM::CString& text, long& value);

class CUserIssueXRCPanel : public wxPanel
{
public:
    CUserIssueXRCPanel(wxWindow* parent, CPerspectivePtr perspective, const VCM::CString& title,
                       CReposNodeFactory* factory, unsigned int typeID, unsigned int userID,
                       unsigned int issueID, bool readOnly, unsigned int parentIssueID,
                       CIssueDlgFunctor* functor);
    ~CUserIssueXRCPanel() override;

    const VRO::TIssue& GetIssue() const { return m_tIssue; }
    bool IsFormLoaded() const { return m_bFormLoaded; }
    // The history control where the layout has a place for it; null otherwise.
    CUserIssueHistoryCtrl* GetHistoryCtrl() const { return m_pHistory; }
    // The attachment list where the layout has a place for it; null otherwise.
    CUserIssueFilesCtrl* GetFilesCtrl() const { return m_pFiles; }
    // Why the layout was refused; empty when it loaded or was never fetched.
    const VCM::CString& GetLayoutRefusal() const { return m_strLayoutRefusal; }

    bool SaveIssue();
    bool GetFieldValues(VCM::CProperties& values);
    bool GetFieldValue(wxWindow* control, const VRO::TIssueField& field, VCM::CString& value);

    // The controls of a field, depth first: a window named after it, or "prefix:" and it.
    void GetWindowsForField(wxWindow* window, const VCM::CString& name,
                            VCM::CArray<wxWindow*>& out);
    static wxWindow* GetPrevChild(wxWindow* control);
    // The bound fields, one entry per control: "field-id name".
    std::vector<std::string> GetBoundFields() const;
    const std::vector<VCM::CString>& GetMandatoryFields() const { return m_aMandatory; }

    // The memory file name the layout is registered under while it loads.
    static VCM::CString LayoutFileName(unsigned int typeID);

private:
    void Fetch(TIssueFormData& data);
    void CreateIssueForms(wxWindow* parent, TIssueFormData& data);
    void CreateRichTextCtrls(wxWindow* window);
    void CreateHistoryPg();
    void CreateFilesPg();
    void PopulateIssueFields();
    void SelectNotebookPage(int id);
    bool HandleFieldCondition() { return true; }

    void PopulateControl(const VRO::TIssueField& field, wxWindow* control,
                         const VCM::CString& value);
    void PopulateCustomField(VRO::TIssueField field, wxWindow* control, VCM::CString value);
    void PopulateUsersField(VRO::TIssueField field, wxWindow* control, VCM::CString value);
    void PopulateBoolField(VRO::TIssueField field, wxWindow* control, VCM::CString value);
    void PopulateTextField(VRO::TIssueField field, wxWindow* control, VCM::CString value);
    void PopulateDateField(VRO::TIssueField field, wxWindow* control, VCM::CString value);
    bool SetFieldValue(wxWindow* control, VRO::TIssueField& field, const VCM::CString& value);
    void UpdateControlLabel(wxWindow* control);
    void ApplyEditability(const VRO::TIssueField& field, wxWindow* control);
    bool IsFieldEditable(const VRO::TIssueField& field) const;
    void ReportUnknownControl(const VRO::TIssueField& field);
    void ShowUsersInList(wxListCtrl* list);
    void ShowChosenUsers(VRO::TIssueField& field, wxWindow* control, const VCM::CString& chosen);
    const VRO::TIssueField* FindField(unsigned int id) const;

    bool GetFieldValue(wxTextCtrl* control, const VRO::TIssueField& field, VCM::CString& value);
    bool GetFieldValue(CRichTextCtrl* control, const VRO::TIssueField& field, VCM::CString& value);
    bool GetFieldValue(wxComboBox* control, const VRO::TIssueField& field, VCM::CString& value);
    bool GetFieldValue(wxListCtrl* control, const VRO::TIssueField& field, VCM::CString& value);

    void OnText(wxCommandEvent& event);
    void OnDatePickerChanged(wxDateEvent& event);
    void OnComboChanged(wxCommandEvent& event);
    void OnListItemSelected(wxListEvent& event);
    void OnButton(wxCommandEvent& event);
    void OnPageChanged(wxBookCtrlEvent& event);
    void RefreshMandatoryLabels(int windowID);

    CPerspectivePtr m_oPerspective;
    CReposNodeFactory* m_pFactory; // not owned
    unsigned int m_nTypeID;
    unsigned int m_nUserID;
    unsigned int m_nIssueID;
    unsigned int m_nParentIssueID;
    bool m_bReadOnly;
    CIssueDlgFunctor* m_pFunctor; // owned
    bool m_bBuilding = false;
    bool m_bListGuard = false;
    bool m_bFormLoaded = false;
    int m_nNotebookID = 0;
    VCM::CString m_strLayoutRefusal;
    CUserIssueHistoryCtrl* m_pHistory = nullptr; // the window tree owns it
    CUserIssueFilesCtrl* m_pFiles = nullptr;     // the window tree owns it

    VRO::TIssue m_tIssue;
    VRO::TIssueState m_tState;
    VRO::TIssueType m_tType;
    std::vector<VRO::TIssueField> m_aFields;
    std::vector<VCM::CString> m_aMandatory;
    bool m_bUsersKnown = false;
    std::vector<VRO::TUser> m_aUsers;
    std::vector<VRO::TGroup> m_aGroups;

    std::vector<unsigned int> m_aBoundIDs;
    std::vector<VCM::CString> m_aBoundNames;
    std::map<int, unsigned int> m_mButtons;    // button window ID -> field ID
    std::map<int, VCM::CString> m_mHeldValues; // button window ID -> value
    std::set<int> m_sReadOnlyLists;            // list window IDs
    std::set<int> m_sUntouchedDates;           // date pickers of an empty value, never changed
};

} // namespace TARNIX::VWX
