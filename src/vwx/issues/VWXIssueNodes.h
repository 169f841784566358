#pragma once

// The issue rows and their lists: an issue view's node (its issues, counted per type in the
// status text, sorted, filtered, exported, moved, deleted), the filter of issue lists with its
// "All Fields" choice, the issue node shared by every list that shows the issue (its children,
// actions, child issues, parents and paste), and the node of search results.

#include "vro/VROIssueRecords.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/views/VWXFilterCommonObject.h"
#include "vwxissues/VWXIssuesNodeTypes.h"

#include <functional>
#include <map>

namespace TARNIX::VRO
{
struct TChange;
}

namespace TARNIX::VWX
{

class CIssueNode;
class CIssueViewsNode;
class CReposNodeFactory;

// The issue node behind a row of another list ("My Issues" and active issues).
class ILinkedIssueRow
{
public:
    virtual CIssueNode* GetLinkedIssueNode() = 0;

protected:
    ~ILinkedIssueRow() = default;
};

// Called by an issue form once it saved an issue.
class CIssueDlgFunctor
{
public:
    virtual ~CIssueDlgFunctor() = default;
    virtual void Implement(const VRO::TIssue& issue) = 0;
};

// Refreshes "My Issues" once a new issue was saved.
class CMyIssuesNodeIssueFunctor : public CIssueDlgFunctor
{
public:
    explicit CMyIssuesNodeIssueFunctor(CNodePtr myIssues) : m_oMyIssues(myIssues) {}
    void Implement(const VRO::TIssue& issue) override;

private:
    CNodePtr m_oMyIssues; // empty: nothing to refresh
};

// The windows of an issue that other parts bring; without one the issue opens nothing or the
// command does nothing more than it can on its own.
struct CIssueOpeners
{
    struct TFormRequest
    {
        CPerspectivePtr psp;
        VCM::CString title;
        CReposNodeFactory* factory = nullptr;
        unsigned int typeID = 0;
        unsigned int userID = 0;
        unsigned int issueID = 0;
        bool readOnly = false;
        unsigned int parentID = 0;
        CIssueDlgFunctor* callback = nullptr; // the form owns it
    };
    // The issue form (window kind 13) placed in the perspective's containing window.
    std::function<IWndDetail*(const TFormRequest& request, IWndDetail* current)> m_fForm;
    // The review changeset's dialog node for an action on the issue, opened in the
    // perspective; false when it could not be made.
    std::function<bool(CPerspectivePtr psp, CReposNodeFactory* factory, const VRO::TChange& change,
                       const VRO::TIssue& issue, unsigned int actionID)>
        m_fReviewAction;

    static CIssueOpeners& Get();
};

// Compares two issue rows as the reference column sorts them: by issue type, then issue ID.
int CompareIssueRows(CNodePtr first, CNodePtr second);

class CIssueViewNode : public CNode
{
public:
    static constexpr int N_COL_REF = 0;
    static constexpr int N_COL_DISPLAY = 1;
    static constexpr int N_COL_STATE = 2;
    static constexpr int N_COL_OWNER = 3;
    static constexpr int N_COL_MAPPING = 4;

    CIssueViewNode(CReposNodeFactory* factory, const VRO::TIssueView& view);
    ~CIssueViewNode() override;

    CReposNodeFactory* GetFactory() const;
    void UpdateView(const VRO::TIssueView& view);
    unsigned int GetViewID() const { return m_tView.ID; }
    const VRO::TIssueView& GetView() const { return m_tView; }

    // The file name the export proposes: every character but letters, digits, space, tab and
    // "()-_&" becomes "_", then ".csv".
    static VCM::CString ProposedExportName(const VCM::CString& viewName);
    // Writes every issue of the view to the file; false (the user told) when it cannot.
    bool ExportTo(const VCM::CString& path);

    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    // The perspective's tree-list view (the issues below the view, each with its children);
    // offline the perspective's offline view.
    IWndDetail* GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                              unsigned int displayFlags) override;
    VCM::CString GetStatusText() override { return m_strStatus; }
    int GetListColCount() const override { return 4; }
    VCM::CString GetListColHeader(int column) const override;
    int Sort(CNodePtr first, CNodePtr second, char column) override;
    void ConstructFilterObject(CPerspectivePtr psp) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;

private:
    VRO::TIssueView m_tView;
    VCM::CString m_strStatus;
};

class CFilterIssueViewObject : public CFilterCommonObject
{
public:
    static constexpr int FILTER_ALL_FIELDS = 21;

    CFilterIssueViewObject(CPerspectivePtr psp, CNodePtr node) : CFilterCommonObject(psp, node) {}
    wxMenu* GetMenu() override;
    bool IncludeChild(CNodePtr child) override;
};

class CIssueNode : public CNode
{
public:
    // A stored issue.
    CIssueNode(CReposNodeFactory* factory, const VRO::TIssue& issue);
    // An issue not created yet, of a type in its initial state, under a parent (0: none).
    CIssueNode(CReposNodeFactory* factory, unsigned int typeID, unsigned int stateID,
               const VCM::CString& typeName, unsigned int parentID);
    ~CIssueNode() override;

    CReposNodeFactory* GetFactory() const;
    const VRO::TIssue& GetIssue() const { return m_tIssue; }
    unsigned int GetIssueID() const { return m_tIssue.ID; }
    bool IsNewIssue() const { return m_bNew; }
    void UpdateIssue(const VRO::TIssue& issue);
    // Whether the user (out: his ID, 0 offline) owns the issue himself or through a group.
    bool IsIssueOwner(unsigned int& userID);
    // The issue's lists, the user's issue table and "My Issues" after a change.
    void RefreshAllParents();
    void DoEditProperties(CPerspectivePtr psp);
    void DoEditPaste() override;

    VCM::CString GetTreeTxt() override;
    VCM::CString GetTabTxt() override { return GetTreeTxt(); }
    VCM::CString GetListColTxt(int column) override;
    EImageId GetTreeImage(bool selected) override;
    int GetDisplayWndType() override { return 13; }
    IWndDetail* GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                              unsigned int displayFlags) override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnListActivateItem(CPerspectivePtr psp) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;

    // The last menu's commands (tests read them).
    const std::map<unsigned int, bool>& GetMenuFlags() const { return m_mEnabled; }

private:
    CIssueViewsNode* Views() const;
    void RemoveParents();
    void PerformAction(const VRO::TIssueAction& action, CPerspectivePtr psp);
    bool DirectAction(const VRO::TIssueAction& action);
    void NewChild(const VRO::TIssueType& type, CPerspectivePtr psp);

    VRO::TIssue m_tIssue;
    bool m_bNew = false;
    VCM::CString m_strTypeName; // a new issue's type
    unsigned int m_nParentID = 0;
    std::map<unsigned int, VRO::TIssueAction> m_mActions;
    std::map<unsigned int, VRO::TIssueType> m_mChildTypes;
    std::map<unsigned int, bool> m_mEnabled;
};

class CIssueFindResultNode : public CNode
{
public:
    explicit CIssueFindResultNode(CReposNodeFactory* factory);
    ~CIssueFindResultNode() override;

    CReposNodeFactory* GetFactory() const;
    void SetParams(const VCM::CString& text, bool matchCase,
                   const VCM::CArray<unsigned int>& types);
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    int GetListColCount() const override { return 4; }
    VCM::CString GetListColHeader(int column) const override;
    int Sort(CNodePtr first, CNodePtr second, char column) override;

private:
    VCM::CString m_strText;
    bool m_bMatchCase = false;
    VCM::CArray<unsigned int> m_aTypes;
};

} // namespace TARNIX::VWX
