#pragma once

// The merge-issues wizard: the changes of issues merged into a workspace. The user merges the
// changes of every issue that has some to merge into the workspace's stream, of issues checked
// by hand, or of issues of an issue view (the last two need the issue views' family, through
// vwx/VWXIssuePickers.h). The workspace is brought up to date first; the pending merge
// changeset is then opened for the user to review and integrate.

#include "vcm/VCMRefCounted.h"
#include "vwx/dialogs/VWXWizard.h"
#include "vwx/nodes/VWXNodePtr.h"
#include "vwxmerge/VWXMergeNodeTypes.h"

namespace TARNIX::VRW
{
class CWorkspace;
}

namespace TARNIX::VWX
{

class CListView;
class CMappingNodeFactory;
class CMergeIssuesWizard;
class IIssueViewTree;
struct TWorkspaceMerge;

class CMergeIssuesWizTypePage : public CWizardPage
{
public:
    enum TMergeType : int
    {
        MERGE_ALL = 0,
        MERGE_SELECTED = 1,
        MERGE_VIEW = 2,
    };

    explicit CMergeIssuesWizTypePage(CMergeIssuesWizard* wizard);
    // None for all issues: the wizard finishes here.
    CWizardPage* GetNext() override;
    int GetMergeType() const;

private:
    void OnRadioButton(wxCommandEvent& event);

    CMergeIssuesWizard* m_pWizard;
};

class CMergeIssuesWizViewPage : public CWizardPage
{
public:
    explicit CMergeIssuesWizViewPage(CMergeIssuesWizard* wizard);
    // Forward: a view, not a folder, must be chosen.
    bool OnExit(CWizard::TDirection direction) override;
    unsigned int GetIssueViewID() const;

private:
    [[maybe_unused]] CMergeIssuesWizard* m_pWizard;
    IIssueViewTree* m_pTree = nullptr; // a child window; null without the issue views
};

class CMergeIssuesWizIssuesPage : public CWizardPage
{
public:
    explicit CMergeIssuesWizIssuesPage(CMergeIssuesWizard* wizard);
    // The view page for issues of a view, else the type page.
    CWizardPage* GetPrev() override;
    // Forward: refilled every time, nothing checked.
    bool OnEnter(CWizard::TDirection direction) override;
    // Finish: at least one issue must be checked.
    bool OnExit(CWizard::TDirection direction) override;
    // The checked issues in list order, one per call.
    bool GetFirstSelectedIssueID(unsigned int& id);
    bool GetNextSelectedIssueID(unsigned int& id);
    CListView* GetList() const { return m_pList; }

private:
    CMergeIssuesWizard* m_pWizard;
    CListView* m_pList = nullptr;
    CMergeIssuesNodePtr m_oNode;
    int m_nCursor = 0;
};

class CMergeIssuesWizard : public CWizard
{
public:
    CMergeIssuesWizard(wxWindow* parent, CMappingNodeFactory* factory);
    ~CMergeIssuesWizard() override;

    using CWizard::Run;
    // Builds the pages and runs the wizard from the type page; true when it ended with Finish.
    virtual bool Run();
    // Starts the merge as a background task and answers false; the task's completion part
    // closes the wizard after a merge, or enables it again.
    bool OnFinished() override;

    CMergeIssuesWizTypePage* GetTypePg() const { return m_pTypePage; }
    CMergeIssuesWizViewPage* GetViewPg() const { return m_pViewPage; }
    CMergeIssuesWizIssuesPage* GetIssuesPg() const { return m_pIssuesPage; }
    CMappingNodeFactory* GetMappingFactory() const { return m_pMapping; }
    VCM::TObjectRef<VRW::CWorkspace> GetWorkspace() const;
    bool IsMerging() const { return m_bMerging; }

private:
    void OnClose(wxCloseEvent& event);
    void OnCancelPressed(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void FinishMerge(TWorkspaceMerge& task);

    CMappingNodeFactory* m_pMapping; // not owned
    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace;
    CMergeIssuesWizTypePage* m_pTypePage = nullptr;
    CMergeIssuesWizViewPage* m_pViewPage = nullptr;
    CMergeIssuesWizIssuesPage* m_pIssuesPage = nullptr;
    bool m_bMerging = false;
};

} // namespace TARNIX::VWX
