#pragma once

// The parameter control of the issue reports (Issue, Issue Action, Issue Details, Issue by
// Custom Field): a notebook with a page per issue type, each page an ordered list of the
// columns the report shows for issues of that type; and the release-notes control, a pair of
// streams above the same notebook. Their texts: VWXReportIssueTexts.h.

#include "vro/VROIssueRecords.h"
#include "vro/VROReport.h"
#include "vwx/controls/VWXNotebookBase.h"
#include "vwx/services/VWXServices.h"
#include "vwxreports/VWXReportParamsCtrl.h"

#include <wx/bitmap.h>
#include <wx/panel.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

class wxButton;
class wxCheckBox;
class wxChoice;
class wxListCtrl;
class wxStaticText;

namespace TARNIX::VWX
{

// The issue types with their first states, actions and fields, read once for every page.
struct TReportIssueLists
{
    std::vector<VRO::TIssueType> m_aTypes;
    std::map<unsigned int, VRO::TIssueState> m_mFirstState; // by type
    std::map<unsigned int, std::vector<VRO::TIssueAction>> m_mActions;
    std::map<unsigned int, std::vector<VRO::TIssueField>> m_mFields;
    // By ID through the index IndexFields makes (every list searched while there is none).
    const VRO::TIssueField* FindField(unsigned int id) const;
    void IndexFields();
    std::map<unsigned int, std::pair<unsigned int, size_t>> m_mFieldIndex; // type, position

    // The stored text the pages read, with its parts by reference ("issuetype-3" and so on),
    // so that a page finds its part without searching the whole text again.
    std::wstring m_strParams;
    std::map<std::wstring, std::wstring> m_mParts;
    void IndexParams(const std::wstring& params);
    // As FindIssuePart on m_strParams.
    bool FindPart(const wchar_t* prefix, unsigned int id, std::wstring& list) const;
};

class CReportParamCtrlBase : public wxPanel
{
public:
    explicit CReportParamCtrlBase(bool readOnly) : m_bReadOnly(readOnly) {}
    virtual std::wstring GetParam() const = 0;
    bool IsReadOnly() const { return m_bReadOnly; }

private:
    bool m_bReadOnly;
};

// One issue type's page: its columns, newest settings first written by GetParam.
class CReportIssueParamCtrlBase : public CReportParamCtrlBase
{
public:
    CReportIssueParamCtrlBase(wxWindow* parent, const wchar_t* panel, CReposNodeFactory* factory,
                              std::shared_ptr<const TReportIssueLists> lists,
                              const VRO::TIssueType& type, VDB::TReportParamType pageType,
                              const VRO::TReport& report, unsigned int templateID, bool readOnly);

    std::wstring GetParam() const override;
    virtual void Initialise(bool isNew, const std::wstring& list);
    virtual void EnableDisableCtrls();
    virtual bool IncludeIssueType() const { return false; }

    // The columns in list order: negative a pseudo column, positive a field, 0 the issue
    // field value row itself.
    std::vector<int> GetColumns() const;
    std::wstring GetFieldParams() const;
    void SetColumnWidths();
    unsigned int GetTypeID() const { return m_tType.ID; }
    unsigned int GetTypeDisplayFieldID() const { return m_tType.DisplayFieldID; }
    wxListCtrl* GetList() const { return m_pList; }
    bool HasLayout() const { return m_bLayout; }

    void OnNew(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnUp(wxCommandEvent& event);
    void OnDown(wxCommandEvent& event);
    void OnPreview(wxCommandEvent& event);
    void OnIncludeIssueType(wxCommandEvent& event);

protected:
    void AddIssueParam(int pseudo);
    void AddIssueField(unsigned int field);
    void Move(int by);
    unsigned int Allowed() const;

    CReposNodeFactory* m_pFactory; // not owned
    std::shared_ptr<const TReportIssueLists> m_pLists;
    VRO::TIssueType m_tType;
    VDB::TReportParamType m_nPageType;
    VRO::TReport m_tReport;
    unsigned int m_nTemplateID;
    bool m_bLayout = false;
    wxListCtrl* m_pList = nullptr;
    wxCheckBox* m_pInclude = nullptr;
};

class CReportIssueParamCtrl : public CReportIssueParamCtrlBase
{
public:
    CReportIssueParamCtrl(wxWindow* parent, CReposNodeFactory* factory,
                          std::shared_ptr<const TReportIssueLists> lists,
                          const VRO::TIssueType& type, const VRO::TReport& report,
                          unsigned int templateID, const VCM::CString& params, bool isNew,
                          bool readOnly);
    bool IncludeIssueType() const override;

protected:
    CReportIssueParamCtrl(wxWindow* parent, const wchar_t* panel, CReposNodeFactory* factory,
                          std::shared_ptr<const TReportIssueLists> lists,
                          const VRO::TIssueType& type, VDB::TReportParamType pageType,
                          const VRO::TReport& report, unsigned int templateID,
                          const VCM::CString& params, bool isNew, bool readOnly);
};

class CReportIssueDetailsParamCtrl : public CReportIssueParamCtrl
{
public:
    CReportIssueDetailsParamCtrl(wxWindow* parent, CReposNodeFactory* factory,
                                 std::shared_ptr<const TReportIssueLists> lists,
                                 const VRO::TIssueType& type, const VRO::TReport& report,
                                 unsigned int templateID, const VCM::CString& params, bool isNew,
                                 bool readOnly);
    void Initialise(bool isNew, const std::wstring& list) override;
};

class CReportIssueActionParamCtrl : public CReportIssueParamCtrlBase
{
public:
    CReportIssueActionParamCtrl(wxWindow* parent, CReposNodeFactory* factory,
                                std::shared_ptr<const TReportIssueLists> lists,
                                const VRO::TIssueType& type, const VRO::TReport& report,
                                unsigned int templateID, const VCM::CString& params, bool isNew,
                                bool readOnly);
    std::wstring GetParam() const override;
    void EnableDisableCtrls() override;
    bool IncludeIssueType() const override;
    const std::vector<unsigned int>& GetActions() const { return m_aActions; }
    void SetActions(const std::vector<unsigned int>& actions) { m_aActions = actions; }

    void OnActions(wxCommandEvent& event);

private:
    wxButton* m_pActionsButton = nullptr;
    std::vector<unsigned int> m_aActions;
};

class CReportIssueEnumFieldParamCtrl : public CReportIssueParamCtrlBase
{
public:
    CReportIssueEnumFieldParamCtrl(wxWindow* parent, CReposNodeFactory* factory,
                                   std::shared_ptr<const TReportIssueLists> lists,
                                   const VRO::TIssueType& type, const VRO::TReport& report,
                                   unsigned int templateID, const VCM::CString& params, bool isNew,
                                   bool readOnly);
    std::wstring GetParam() const override;
    bool IncludeIssueType() const override;
    wxChoice* GetChoice() const { return m_pChoice; }

private:
    wxChoice* m_pChoice = nullptr;
    std::vector<unsigned int> m_aFields; // entry i: choice item i + 1
};

class CReportStateParamsCtrl : public CNotebookBase, public CReportParamsCtrlBase
{
public:
    CReportStateParamsCtrl(wxWindow* parent, CReposNodeFactory* factory, bool readOnly);

    VCM::CString GetParams() const override;
    void CreateControls(VDB::TReportParamType type, const VRO::TReport& report,
                        unsigned int templateID, const VCM::CString& params, bool isNew) override;
    wxWindow* GetWindow() override { return this; }
    bool IsOk() const override { return true; }
    const std::vector<CReportIssueParamCtrlBase*>& GetPages() const { return m_aPages; }

private:
    std::vector<CReportIssueParamCtrlBase*> m_aPages; // in issue type order; the notebook owns
    std::vector<wxBitmap> m_aImages;                  // the main window's tree images
};

class CReportRlsNoteIssueParamsCtrl : public wxPanel, public CReportParamsCtrlBase
{
public:
    CReportRlsNoteIssueParamsCtrl(wxWindow* parent, CReposNodeFactory* factory, bool readOnly);

    VCM::CString GetParams() const override;
    VDB::CReportProperties GetProperties() const override;
    void CreateControls(VDB::TReportParamType type, const VRO::TReport& report,
                        unsigned int templateID, const VCM::CString& params, bool isNew) override;
    wxWindow* GetWindow() override { return this; }
    bool IsOk() const override;

    void SetStreams(unsigned int base, unsigned int target);
    void SetStreamLabels();
    CReportStateParamsCtrl* GetNotebook() const { return m_pNotebook; }
    wxStaticText* GetBaseLabel() const { return m_pBaseLabel; }
    wxStaticText* GetTargetLabel() const { return m_pTargetLabel; }

    void OnBaseStream(wxCommandEvent& event);
    void OnTargetStream(wxCommandEvent& event);

private:
    void ChooseStream(unsigned int& stream);

    unsigned int m_nBaseStream = 0;
    unsigned int m_nTargetStream = 0;
    wxStaticText* m_pBaseLabel = nullptr;
    wxStaticText* m_pTargetLabel = nullptr;
    CReportStateParamsCtrl* m_pNotebook = nullptr;
};

// Registers the issue controls in the chooser's table.
void RegisterIssueParamsCtrls(CServices& services);

} // namespace TARNIX::VWX
