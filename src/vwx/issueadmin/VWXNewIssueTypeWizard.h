#pragma once
// The wizard that creates an issue type: from one of the server's templates (mapping the
// template's groups onto the server's and choosing its custom fields' values), as a copy of
// an existing type, or empty. It asks for a unique name and the reference format; nothing is
// sent before Finish, and then one call creates the type.

#include "vro/VROIssueRecords.h"
#include "vwx/dialogs/VWXWizard.h"

#include <ctime>
#include <functional>
#include <optional>

class wxChoice;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;
class wxUpdateUIEvent;

namespace TARNIX::VRM
{
class CConnectionProxy;
}

namespace TARNIX::VWX
{

class CGroupMappingCtrl;
class CIssueFieldValuesCtrl;
class CNewIssueTypeWizard;

class CNewIssueTypeIntroPg : public CWizardPage
{
public:
    explicit CNewIssueTypeIntroPg(CNewIssueTypeWizard* wizard);
    bool CreateFromTemplate() const { return m_bTemplate; }
    bool CreateFromCopy() const { return m_bCopy; }

private:
    [[maybe_unused]] CNewIssueTypeWizard* m_pWizard;
    bool m_bTemplate = true;
    bool m_bCopy = false;
    bool m_bScratch = false;
};

class CNewIssueTypeNamePg : public CWizardPage
{
public:
    explicit CNewIssueTypeNamePg(CNewIssueTypeWizard* wizard);
    bool OnExit(CWizard::TDirection direction) override;
    VCM::CString GetTypeName() const { return m_strName; }

private:
    CNewIssueTypeWizard* m_pWizard;
    wxString m_strName;
};

// The reference format: proposed from the name until edited, with placeholders appended by
// Add and an example of the reference it makes.
class CNewIssueTypeIDPg : public CWizardPage
{
public:
    explicit CNewIssueTypeIDPg(CNewIssueTypeWizard* wizard);
    CWizardPage* GetNext() override;
    bool OnEnter(CWizard::TDirection direction) override;
    bool OnExit(CWizard::TDirection direction) override;
    VCM::CString GetFormat() const;
    wxTextCtrl* GetFormatBox() const { return m_pFormat; }
    wxStaticText* GetExample() const { return m_pExample; }
    // The moment the example is made for; the current local time while none is set.
    void SetExampleTime(const std::tm& when);
    // How the Add button asks for a placeholder: the index chosen, or none for Cancel.
    using TChooser = std::function<std::optional<int>(const wxArrayString& labels)>;
    void SetChooser(TChooser chooser) { m_fnChoose = std::move(chooser); }
    void OnAdd(wxCommandEvent& event);
    void OnTextUpdated(wxCommandEvent& event);

private:
    CNewIssueTypeWizard* m_pWizard;
    wxStaticText* m_pExample = nullptr;
    wxTextCtrl* m_pFormat = nullptr;
    bool m_bEdited = false;
    bool m_bSettingDefault = false;
    VCM::CString m_strUser;
    VCM::CString m_strHost;
    std::optional<std::tm> m_oWhen;
    TChooser m_fnChoose;

    wxDECLARE_EVENT_TABLE();
};

class CNewIssueTypeCopyTypeSelPg : public CWizardPage
{
public:
    explicit CNewIssueTypeCopyTypeSelPg(CNewIssueTypeWizard* wizard);
    bool OnEnter(CWizard::TDirection direction) override;
    bool OnExit(CWizard::TDirection direction) override;
    unsigned int GetTypeID() const;
    VCM::CString GetTypeName() const;
    wxChoice* GetChoice() const { return m_pChoice; }
    wxStaticText* GetNoTemplatesText() const { return m_pNoTemplates; }

private:
    void ShowWhetherEmpty();

    CNewIssueTypeWizard* m_pWizard;
    wxChoice* m_pChoice = nullptr;
    wxStaticText* m_pNoTemplates = nullptr;
};

class CNewIssueTypeTemplateSelPg : public CWizardPage
{
public:
    explicit CNewIssueTypeTemplateSelPg(CNewIssueTypeWizard* wizard);
    CWizardPage* GetNext() override;
    bool OnExit(CWizard::TDirection direction) override;
    const VRO::TIssueTemplate& GetSelTemplate() const;
    wxChoice* GetChoice() const { return m_pChoice; }
    wxStaticText* GetNoTemplatesText() const { return m_pNoTemplates; }

private:
    void ShowWhetherEmpty();

    CNewIssueTypeWizard* m_pWizard;
    wxChoice* m_pChoice = nullptr;
    wxStaticText* m_pNoTemplates = nullptr;
    VCM::CArray<VRO::TIssueTemplate> m_aTemplates;
};

class CNewIssueTypeGroupsPg : public CWizardPage
{
public:
    explicit CNewIssueTypeGroupsPg(CNewIssueTypeWizard* wizard);
    CWizardPage* GetNext() override;
    CGroupMappingCtrl* GetMappingList() { return m_pList; }
    void OnMapping(wxCommandEvent& event);
    void OnUpdateMapping(wxUpdateUIEvent& event);

private:
    CNewIssueTypeWizard* m_pWizard;
    CGroupMappingCtrl* m_pList = nullptr;

    wxDECLARE_EVENT_TABLE();
};

class CNewIssueTypeFieldValuesPg : public CWizardPage
{
public:
    explicit CNewIssueTypeFieldValuesPg(CNewIssueTypeWizard* wizard);
    CWizardPage* GetPrev() override;
    CIssueFieldValuesCtrl* GetFieldValuesList() { return m_pList; }
    void OnAmend(wxCommandEvent& event);
    void OnUpdateAmend(wxUpdateUIEvent& event);

private:
    CNewIssueTypeWizard* m_pWizard;
    CIssueFieldValuesCtrl* m_pList = nullptr;

    wxDECLARE_EVENT_TABLE();
};

class CNewIssueTypeFarewellPg : public CWizardPage
{
public:
    explicit CNewIssueTypeFarewellPg(CNewIssueTypeWizard* wizard);
    CWizardPage* GetPrev() override;
    bool OnEnter(CWizard::TDirection direction) override;
    wxTextCtrl* GetTextCtrl() const { return m_pText; }

private:
    CNewIssueTypeWizard* m_pWizard;
    wxTextCtrl* m_pText = nullptr;
};

class CNewIssueTypeWizard : public CWizard
{
public:
    CNewIssueTypeWizard(wxWindow* parent, VRM::CConnectionProxy* proxy);
    ~CNewIssueTypeWizard() override;

    using CWizard::Run;
    // Builds the pages, runs the wizard and creates the type: true when the server made it.
    virtual bool Run();

    VRM::CConnectionProxy* GetConnection() { return m_pProxy; }
    CNewIssueTypeIntroPg* GetIntroPg() const { return m_pIntroPg; }
    CNewIssueTypeNamePg* GetNamePg() const { return m_pNamePg; }
    CNewIssueTypeIDPg* GetIDPg() const { return m_pIDPg; }
    CNewIssueTypeCopyTypeSelPg* GetCopyTypeSelPg() const { return m_pCopyPg; }
    CNewIssueTypeTemplateSelPg* GetTemplateSelPg() const { return m_pTemplatePg; }
    CNewIssueTypeGroupsPg* GetGroupsPg() const { return m_pGroupsPg; }
    CNewIssueTypeFieldValuesPg* GetFieldValuesPg() const { return m_pFieldValuesPg; }
    CNewIssueTypeFarewellPg* GetFarewellPg() const { return m_pFarewellPg; }

private:
    VRM::CConnectionProxy* m_pProxy; // not owned
    CNewIssueTypeIntroPg* m_pIntroPg = nullptr;
    CNewIssueTypeNamePg* m_pNamePg = nullptr;
    CNewIssueTypeIDPg* m_pIDPg = nullptr;
    CNewIssueTypeCopyTypeSelPg* m_pCopyPg = nullptr;
    CNewIssueTypeTemplateSelPg* m_pTemplatePg = nullptr;
    CNewIssueTypeGroupsPg* m_pGroupsPg = nullptr;
    CNewIssueTypeFieldValuesPg* m_pFieldValuesPg = nullptr;
    CNewIssueTypeFarewellPg* m_pFarewellPg = nullptr;
};

} // namespace TARNIX::VWX
