/*
 * Lets the user choose which issues to merge into a workspace and runs that merge. The type page
 * decides the path: all issues finish at once, checked issues go to the issues page, and issues of
 * a view pass through the view page first. OnFinished copies the choice into a task, starts it and
 * keeps the wizard open but disabled. FinishMerge is called back when the task is done, and either
 * closes the wizard or hands it back to the user. The merging flag ties the two together and holds
 * off closing in between.
 */
#include "vwxmerge/VWXMergeIssuesWiz.h"
#include "vwx/dialogs/VWXMsgBoxStyles.h"

#include "vro/VROChangeEnum.h"
#include "vro/VROIssueEnum.h"
#include "vro/VROIssueRecords.h"
#include "vro/VROListHold.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposView.h"
#include "vroops/VROIntegStateBase.h"
#include "vroops/VROMergeState.h"
#include "vrw/VRWWorkspace.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXFloatingFrame.h"
#include "vwx/services/VWXIssuePickers.h"
#include "vwx/views/VWXListView.h"
#include "vwxmerge/VWXMergeIssuesNode.h"
#include "vwxmerge/VWXMergeNodeRows.h"
#include "vwxmerge/VWXMergeRoad.h"

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

namespace
{
void TellIssues(const wchar_t* text)
{
    wxGetApp().DisplayMessage(text, MSGBOX_WARNING, nullptr, VCM::CString(), VCM::CString());
}

// Null when the page has no control of that name or it is no radio button; callers test for it.
wxRadioButton* Radio(wxWindow* page, const char* name)
{
    return dynamic_cast<wxRadioButton*>(page->FindWindow(XRCID(name)));
}
} // namespace

// ---- type ----

CMergeIssuesWizTypePage::CMergeIssuesWizTypePage(CMergeIssuesWizard* wizard)
    : CWizardPage(wizard, L"MergeIssuesTypePg", L"Merge Type", L"What would you like to merge?"),
      m_pWizard(wizard)
{
    wxFont bold = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    bold.SetWeight(wxFONTWEIGHT_BOLD);
    for (const char* name : {"btnAllIssues", "btnSelectedIssues", "btnIssueView"})
        if (wxRadioButton* button = Radio(this, name))
        {
            button->SetFont(bold);
            // The bold text is wider than the one the button was laid out for, so its best size is
            // taken anew.
            button->SetInitialSize(wxDefaultSize);
            button->SetValue(false);
        }
    // Issue rows and views come with the issue views' family; without it only all issues.
    const bool rows = CIssuePickers::HasIssueRows();
    // Exactly one choice is preset after all were cleared above: checked issues when issue rows
    // are available, else all issues, the one choice that stays enabled then.
    if (wxRadioButton* selected = Radio(this, rows ? "btnSelectedIssues" : "btnAllIssues"))
        selected->SetValue(true);
    if (!rows)
        for (const char* name : {"btnSelectedIssues", "btnIssueView"})
            if (wxRadioButton* button = Radio(this, name))
                button->Disable();
    Bind(wxEVT_RADIOBUTTON, &CMergeIssuesWizTypePage::OnRadioButton, this);
    Layout();
}

void CMergeIssuesWizTypePage::OnRadioButton(wxCommandEvent&)
{
    // GetNext depends on the chosen button, so the wizard has to work out its buttons again after
    // each change.
    UpdateWizardButtons();
}

int CMergeIssuesWizTypePage::GetMergeType() const
{
    auto chosen = [this](const char* name)
    {
        wxRadioButton* button = Radio(const_cast<CMergeIssuesWizTypePage*>(this), name);
        return button && button->GetValue();
    };
    if (chosen("btnAllIssues"))
        return MERGE_ALL;
    if (chosen("btnSelectedIssues"))
        return MERGE_SELECTED;
    if (chosen("btnIssueView"))
        return MERGE_VIEW;
    // With no button set, the answer is the cautious one: it leads to the issues page, where
    // something must be checked, and not to a merge of everything.
    return MERGE_SELECTED;
}

CWizardPage* CMergeIssuesWizTypePage::GetNext()
{
    switch (GetMergeType())
    {
    case MERGE_VIEW:
        return m_pWizard->GetViewPg();
    case MERGE_SELECTED:
        return m_pWizard->GetIssuesPg();
    default:
        return nullptr;
    }
}

// ---- view ----

CMergeIssuesWizViewPage::CMergeIssuesWizViewPage(CMergeIssuesWizard* wizard)
    : CWizardPage(wizard, L"MergeIssuesViewPg", L"Issue View",
                  L"Which view would you like to use?"),
      m_pWizard(wizard)
{
    CMappingNodeFactory* factory = wizard->GetMappingFactory();
    m_pTree = CIssuePickers::MakeViewTree(this, factory ? factory->GetReposFactory() : nullptr);
    if (m_pTree)
        CWindow::AttachCtrl(L"lstViews", m_pTree->GetTreeWindow());
}

unsigned int CMergeIssuesWizViewPage::GetIssueViewID() const
{
    // 0 stands for no view, which the issues node would take as no limit; OnExit stops the way
    // forward when there is no tree.
    return m_pTree ? m_pTree->GetIssueViewID() : 0;
}

bool CMergeIssuesWizViewPage::OnExit(CWizard::TDirection direction)
{
    // Only the way forward is checked, so the user can go back with a folder selected.
    if (direction != CWizard::DIRECTION_FORWARD)
        return true;
    if (!m_pTree || m_pTree->IsFolder())
    {
        TellIssues(L"You must select a valid issue view.");
        return false;
    }
    return true;
}

// ---- issues ----

CMergeIssuesWizIssuesPage::CMergeIssuesWizIssuesPage(CMergeIssuesWizard* wizard)
    : CWizardPage(wizard, L"MergeIssuesIssuesPg", L"Issues",
                  L"Which Issues would you like to merge?"),
      m_pWizard(wizard)
{
    CMappingNodeFactory* factory = wizard->GetMappingFactory();
    if (CReposNodeFactory* repos = factory ? factory->GetReposFactory() : nullptr)
        m_oNode = GetMergeIssuesNode(*repos);
    m_pList = new CListView(this, CPerspectivePtr(), 0, wxID_ANY, wxLC_REPORT, 1);
    m_pList->EnableChecks(true);
    m_pList->SetEnableSingleSelection(false);
    m_pList->Initialise();
    CWindow::AttachCtrl(L"lstIssues", m_pList);
}

// Run chains the issues page behind the view page, but a user who chose to check issues by hand
// has never seen that page. Going back must therefore skip it.
CWizardPage* CMergeIssuesWizIssuesPage::GetPrev()
{
    CMergeIssuesWizTypePage* type = m_pWizard->GetTypePg();
    if (type && type->GetMergeType() == CMergeIssuesWizTypePage::MERGE_VIEW)
        return m_pWizard->GetViewPg();
    return type;
}

bool CMergeIssuesWizIssuesPage::OnEnter(CWizard::TDirection direction)
{
    if (direction != CWizard::DIRECTION_FORWARD || !m_oNode.IsOk())
        return true;
    // Done before SetParams, which drops the rows the list may still show from an earlier visit.
    m_pList->OnNavigateAway(false);
    CMergeIssuesWizTypePage* type = m_pWizard->GetTypePg();
    // The view counts only while the type page still asks for one. A user who picks view 7, goes
    // back and chooses checked issues gets 0 here, and so the issues of all views.
    const unsigned int view = type && type->GetMergeType() == CMergeIssuesWizTypePage::MERGE_VIEW &&
                                      m_pWizard->GetViewPg()
                                  ? m_pWizard->GetViewPg()->GetIssueViewID()
                                  : 0;
    VCM::TObjectRef<VRW::CWorkspace> workspace = m_pWizard->GetWorkspace();
    m_oNode->SetParams(workspace.IsOk() ? workspace.GetObject()->GetStreamID() : 0, view);
    m_oNode->Refresh(0, true, false);
    // The node belongs to the repository's factory and not to this page, so checks could be left
    // from earlier use. They are cleared after the refresh, when the rows exist, and before the
    // list shows them.
    m_oNode->SetChildrenChecked(false);
    m_pList->SetNode(CNodePtr(m_oNode));
    m_pList->PopulateIfNecessary(true);
    return true;
}

bool CMergeIssuesWizIssuesPage::GetFirstSelectedIssueID(unsigned int& id)
{
    // The cursor is a member shared by both methods: this call rewinds it, the next ones go on
    // from there. Two walks through the issues can therefore not be nested.
    m_nCursor = 0;
    return GetNextSelectedIssueID(id);
}

bool CMergeIssuesWizIssuesPage::GetNextSelectedIssueID(unsigned int& id)
{
    if (!m_oNode.IsOk())
        return false;
    const VCM::CArray<CNodePtr>& children = m_oNode->GetChildren();
    while (m_nCursor < children.GetCount())
    {
        // The cursor moves on before the row is tested, so the next call starts behind this row
        // whatever the outcome. With rows 0 and 2 checked, the calls answer with row 0, then row
        // 2, then false.
        CNodePtr child = children[m_nCursor++];
        if (child.IsOk() && child.GetType() == NODE_ISSUE && child->IsChecked() &&
            CIssuePickers::ReadIssueID(child, id))
            return true;
    }
    return false;
}

bool CMergeIssuesWizIssuesPage::OnExit(CWizard::TDirection direction)
{
    if (direction != CWizard::DIRECTION_FINISH)
        return true;
    unsigned int id = 0;
    // Looking for the first checked issue is the whole test. It moves the cursor, which does no
    // harm because OnFinished starts its own walk from the first row.
    if (!GetFirstSelectedIssueID(id))
    {
        TellIssues(L"You must check one or more issues.");
        return false;
    }
    return true;
}

// ---- the wizard ----

CMergeIssuesWizard::CMergeIssuesWizard(wxWindow* parent, CMappingNodeFactory* factory)
    : CWizard(parent, L"Merge Issues Wizard",
              CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::ADMIN_CHAPTER_ISSUE_TRACKING, 1,
                                               VCM::CString())
                  .wc_str(),
              L"WizMergeIssues", 28, CDlgConfig::SIZE_MEDIUM),
      m_pMapping(factory),
      m_oWorkspace(factory ? factory->GetWorkspace() : VCM::TObjectRef<VRW::CWorkspace>())
{
    // These handlers are bound after those of the base class and are therefore called ahead of
    // them. An event they do not skip ends here, which is how they keep the wizard open during a
    // merge.
    Bind(wxEVT_CLOSE_WINDOW, &CMergeIssuesWizard::OnClose, this);
    Bind(wxEVT_CHAR_HOOK, &CMergeIssuesWizard::OnCharHook, this);
    if (wxButton* cancel = GetCancelButton())
        Bind(wxEVT_BUTTON, &CMergeIssuesWizard::OnCancelPressed, this, cancel->GetId());
}

CMergeIssuesWizard::~CMergeIssuesWizard() = default;

VCM::TObjectRef<VRW::CWorkspace> CMergeIssuesWizard::GetWorkspace() const
{
    return m_oWorkspace;
}

void CMergeIssuesWizard::OnClose(wxCloseEvent& event)
{
    // A close that cannot be vetoed is let through even while merging.
    if (m_bMerging && event.CanVeto())
    {
        event.Veto();
        return;
    }
    event.Skip();
}

void CMergeIssuesWizard::OnCancelPressed(wxCommandEvent& event)
{
    if (!m_bMerging)
        event.Skip();
}

void CMergeIssuesWizard::OnCharHook(wxKeyEvent& event)
{
    // Escape would otherwise be turned into a cancel by the dialog.
    if (m_bMerging && event.GetKeyCode() == WXK_ESCAPE)
        return;
    event.Skip();
}

bool CMergeIssuesWizard::Run()
{
    // Each page is made once and kept, so a second run finds the earlier choices. A page can be
    // chained only once the one before it exists, hence the order.
    if (!m_pTypePage)
        m_pTypePage = new CMergeIssuesWizTypePage(this);
    if (!m_pViewPage)
    {
        m_pViewPage = new CMergeIssuesWizViewPage(this);
        CWizardPage::Chain(m_pTypePage, m_pViewPage);
    }
    if (!m_pIssuesPage)
    {
        m_pIssuesPage = new CMergeIssuesWizIssuesPage(this);
        CWizardPage::Chain(m_pViewPage, m_pIssuesPage);
    }
    return CWizard::Run(m_pTypePage);
}

bool CMergeIssuesWizard::OnFinished()
{
    // The flag keeps a second Finish from starting another merge while one is running.
    if (m_bMerging || !m_oWorkspace.IsOk() || !m_pMapping || !m_pMapping->GetReposFactory())
        return false;
    auto task = std::make_unique<TWorkspaceMerge>();
    task->m_oWorkspace = m_oWorkspace;
    task->m_eIntegType =
        VRO::COptionsConfig().GetAutoMerge() ? VRO::IntegTypeAutoMerge : VRO::IntegTypeNormal;
    task->m_strTitle = L"Merging Issues";
    const bool all =
        !m_pTypePage || m_pTypePage->GetMergeType() == CMergeIssuesWizTypePage::MERGE_ALL;
    VCM::CArray<unsigned int> checked;
    unsigned int id = 0;
    // For issues of a view the checked rows count too: the view only decides which issues the page
    // offers.
    if (!all && m_pIssuesPage)
        for (bool more = m_pIssuesPage->GetFirstSelectedIssueID(id); more;
             more = m_pIssuesPage->GetNextSelectedIssueID(id))
            checked.Add(id);
    const unsigned int stream = m_oWorkspace.GetObject()->GetStreamID();
    // The set-up part gets copies of all it needs, read from the pages here, so that the
    // background task does not touch any window.
    task->m_fSetUp = [all, checked, stream](VRO::CReposView& view, VRO::CMergeState& merge)
    {
        // The captured array is constant inside the lambda, so the list is built in a copy. It
        // starts empty for all issues and is filled from the server below; otherwise it holds the
        // checked issues already.
        VCM::CArray<unsigned int> ids = checked;
        if (all)
        {
            // The server's list, not the page's: every issue with changes to merge.
            VCM::TObjectInvokeRef<VRO::CIssueEnum> list(view.GetMergedIssueEnum(stream, 0, 1));
            VRO::TListHold<VRO::CIssueEnum> release(list.GetObject());
            if (list.IsOk())
            {
                VRO::TIssue issue;
                TARNIX::__POSITION* pos = nullptr;
                for (bool more = list->GetFirst(issue, pos); more; more = list->GetNext(issue, pos))
                    ids.Add(issue.ID);
            }
        }
        merge.ProcessIssues(ids);
    };
    // Flag and disabling come before the start because FinishMerge undoes both. Set afterwards,
    // they could follow a completion that came early and leave the wizard locked for good.
    m_bMerging = true;
    Disable();
    // The callback uses this, so the wizard has to exist until FinishMerge has run.
    StartWorkspaceMerge(this, std::move(task), m_pMapping->GetConnection(),
                        [this](TWorkspaceMerge& done) { FinishMerge(done); });
    // Not finished yet: answering true would end the wizard before the outcome is known.
    // FinishMerge ends it with EndModal instead.
    return false;
}

void CMergeIssuesWizard::FinishMerge(TWorkspaceMerge& task)
{
    m_bMerging = false;
    // Looked at before the outcome of the merge: the workspace may have been updated although the
    // merge after it failed, and its nodes must show that.
    if (task.m_bUpdated && m_pMapping)
    {
        m_pMapping->ResetSynchronisedChangesetRef();
        m_pMapping->Refresh(true);
    }
    if (!task.m_strError.empty())
        wxGetApp().DisplayMessage(
            VCM::CString().Format(L"The merge failed: %s", task.m_strError.wc_str()),
            MSGBOX_WARNING, nullptr, VCM::CString(), VCM::CString());
    // Needed before the focus is set below, since a disabled window cannot take it.
    Enable();
    // Without a merge the wizard stays open with its pages as they were, and as the flag is
    // cleared the user can press Finish again.
    if (!task.m_bMerged)
    {
        SetButtonFocus();
        return;
    }
    // A merge that succeeded without a pending changeset had nothing to bring in. The user is
    // told, and the wizard still closes as finished.
    if (!task.m_pMerge)
        wxGetApp().DisplayMessage(L"The merge brought no changes into the workspace.",
                                  MSGBOX_WARNING, nullptr, VCM::CString(), VCM::CString());
    else if (m_pMapping)
    {
        // Opened for the user to review and integrate.
        CNodePtr node = m_pMapping->GetPendingChangesetRow(*task.m_pMerge);
        if (node.IsOk())
        {
            auto* frame = new CFloatingFrame(false);
            frame->OpenWindow(node, 0, 0);
        }
    }
    // Reached after every successful merge, also when no row could be had for the changeset and no
    // frame was opened.
    EndModal(wxID_OK);
}

} // namespace TARNIX::VWX
