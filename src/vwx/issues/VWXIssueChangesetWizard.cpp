/*
 * Walks the user from a stream to one of its submitted changesets and asks the server to tie that
 * changeset to one history entry. The wizard makes and chains both pages; they point back to it
 * and read the factory and the chosen stream through it. Entering the second page forward loads
 * its list, so the stream must be chosen by then. On Finish that page checks the selection, and
 * OnFinished reads the changeset ID from it again and sends it with the entry's ID.
 */
#include "vwxissues/VWXIssueChangesetWizard.h"

#include "vro/VROIssueHistoryEnum.h"
#include "vro/VROReposView.h"
#include "vro/VROStreamEnum.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwx/nodes/VWXChangesetNode.h"
#include "vwx/nodes/VWXNodeTypes.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/services/VWXStreamPickers.h"
#include "vwx/views/VWXListView.h"
#include "vwxissues/VWXIssuesCommon.h"

#include <wx/listctrl.h>
#include <wx/treectrl.h>

namespace TARNIX::VWX
{

namespace
{
// One row at most can be selected, so the count test in the second page's OnExit is there for an
// empty selection.
constexpr long LIST_STYLE = wxLC_REPORT | wxLC_SINGLE_SEL;
} // namespace

CAssociateIssueChangesetWizard::CAssociateIssueChangesetWizard(wxWindow* parent,
                                                               CReposNodeFactory* factory,
                                                               const VRO::TIssueHistory& entry)
    : CWizard(parent, L"Issue Changeset Wizard",
              CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::ADMIN_CHAPTER_ISSUE_TRACKING, 1,
                                               VCM::CString())
                  .wc_str(),
              L"WizIssueChangesetAssoc", 28, CDlgConfig::SIZE_MEDIUM),
      m_pFactory(factory), m_tEntry(entry)
{
}

// The pages are made on the first run and reused on a later one; until then both pointers are
// null, which callers of the page getters have to allow for.
bool CAssociateIssueChangesetWizard::Run()
{
    if (!m_pStreamPage)
        m_pStreamPage = new CAssociateIssueChangesetWizStreamPage(this);
    if (!m_pChangesPage)
        m_pChangesPage = new CAssociateIssueChangesetWizChangesPage(this);
    CWizardPage::Chain(m_pStreamPage, m_pChangesPage);
    return CWizard::Run(m_pStreamPage);
}

unsigned int CAssociateIssueChangesetWizard::GetStreamID() const
{
    return m_pStreamPage ? m_pStreamPage->GetStreamID() : 0;
}

bool CAssociateIssueChangesetWizard::OnFinished()
{
    VCM::CString change;
    if (!m_pChangesPage || !m_pChangesPage->GetChangeID(change) || change.empty())
        return false;
    // Starts at a failure code, so only the answer of the association call can turn it to 0, the
    // one value taken as success.
    unsigned char result = 1;
    bool listed = false;
    const unsigned int historyID = m_tEntry.ID;
    RunIssueCall(m_pFactory, L"Associating the changeset...",
                 [&](VRO::CReposView& view, VRM::CConnection&)
                 {
                     VRO::CIssueHistoryEnum* history = view.GetIssueHistoryEnum();
                     listed = history != nullptr;
                     if (history)
                         result = history->AssociateChangeWithPerformedAction(historyID, change);
                 });
    // Without the history enum no association was tried, so the method ends before the messages
    // below, which speak of a failed one.
    if (!listed)
        return false;
    if (result == 0)
        return true;
    // Code 4 is reported as denied access; other codes, the starting 1 among them, get the general
    // text.
    IssueMessage(result == 4 ? L"Failed to associate changeset with issue action. Access was "
                               L"denied."
                             : L"Failed to associate changeset with issue action. Please check "
                               L"the event log.",
                 ISSUE_MSG_WARNING);
    return false;
}

// ---- the stream ----

CAssociateIssueChangesetWizStreamPage::CAssociateIssueChangesetWizStreamPage(
    CAssociateIssueChangesetWizard* wizard)
    : CWizardPage(wizard, L"IssueChangeMapStreamPg", L"Stream",
                  L"Which stream does the changeset belong?"),
      m_pWizard(wizard)
{
}

CAssociateIssueChangesetWizStreamPage::~CAssociateIssueChangesetWizStreamPage() = default;

// A second call finds m_pTree set and leaves, so the page does not get two trees. Without a
// factory the picker is given a null repository, and the tree's window is attached only if a tree
// was made.
void CAssociateIssueChangesetWizStreamPage::OnCreateControls()
{
    if (m_pTree)
        return;
    CReposNodeFactory* factory = m_pWizard->GetReposFactory();
    m_pTree =
        CStreamPickers::MakeStreamTree(this, factory ? factory->GetRepos() : nullptr,
                                       wxTR_HAS_BUTTONS | wxTR_NO_LINES | wxTR_FULL_ROW_HIGHLIGHT);
    if (m_pTree)
        CWindow::AttachCtrl(L"lstStreams", m_pTree->GetTreeWindow());
}

unsigned int CAssociateIssueChangesetWizStreamPage::GetStreamID() const
{
    return m_pTree ? m_pTree->GetSelectedStreamID() : 0;
}

// Only the step forward needs a valid stream; other directions are let through. With no tree the
// page cannot be left forward.
bool CAssociateIssueChangesetWizStreamPage::OnExit(CWizard::TDirection direction)
{
    if (direction != CWizard::DIRECTION_FORWARD)
        return true;
    return m_pTree && m_pTree->ValidateSelection();
}

// ---- the changeset ----

CAssociateIssueChangesetWizChangesPage::CAssociateIssueChangesetWizChangesPage(
    CAssociateIssueChangesetWizard* wizard)
    : CWizardPage(wizard, L"IssueChangeMapChangesPg", L"Changeset",
                  L"Which changeset do you want to associate with the issue action?"),
      m_pWizard(wizard)
{
    m_pList = new CListView(this, CPerspectivePtr(), 0, wxID_ANY, LIST_STYLE, 1);
    m_pList->SetEnableSingleSelection(false);
    m_pList->Initialise();
    CWindow::AttachCtrl(L"lstChangesets", m_pList);
}

CAssociateIssueChangesetWizChangesPage::~CAssociateIssueChangesetWizChangesPage()
{
    if (m_pList)
        m_pList->OnNavigateAway(true);
}

// Loads the list anew on each forward entry, so that a different stream chosen on the first page
// can take effect. A failed lookup still returns true: the page opens, and OnExit is what stops a
// Finish with nothing selected.
bool CAssociateIssueChangesetWizChangesPage::OnEnter(CWizard::TDirection direction)
{
    if (direction != CWizard::DIRECTION_FORWARD)
        return true;
    CReposNodeFactory* factory = m_pWizard->GetReposFactory();
    const unsigned int streamID = m_pWizard->GetStreamID();
    VRO::TStream stream;
    bool found = false;
    RunIssueCall(factory, L"Reading the stream...",
                 [&](VRO::CReposView& view, VRM::CConnection&)
                 {
                     VRO::CStreamEnum* streams = view.GetStreamEnum();
                     found = streams && streams->GetByID(streamID, stream);
                 });
    if (!found || !factory || !factory->GetStreamNode(stream).IsOk())
        return true;
    CStreamNodeFactory* streams = factory->FindStreamFactory(stream.m_nID);
    if (!streams || !streams->GetStreamNode().IsOk())
        return true;
    // The stream's children hold its submitted changesets.
    if (CNode* node = streams->FindKeptNode(NODE_STREAM))
        node->Refresh(0, true, false);
    CNode* changes = streams->FindKeptNode(NODE_ARCHIVED_CHANGESETS);
    if (!changes)
        return true;
    m_pList->OnNavigateAway(false);
    // The node is refreshed before the list takes it, so the rows are filled from what the refresh
    // brought.
    changes->Refresh(0, true, false);
    m_pList->SetNode(CNodePtr(changes));
    m_pList->PopulateIfNecessary(true);
    return true;
}

// Only the first selected node counts. The cast gives null for a node that is no changeset; the
// result is then false and changeID stays as it was.
bool CAssociateIssueChangesetWizChangesPage::GetChangeID(VCM::CString& changeID)
{
    VCM::CArray<CNodePtr> nodes;
    m_pList->GetSelectedNodes(nodes);
    auto* change =
        nodes.GetSize() > 0 ? dynamic_cast<CChangesetNode*>(nodes[0].GetNode()) : nullptr;
    if (!change)
        return false;
    changeID = change->GetChangeID();
    return true;
}

bool CAssociateIssueChangesetWizChangesPage::OnExit(CWizard::TDirection direction)
{
    if (direction != CWizard::DIRECTION_FINISH)
        return true;
    if (m_pList->GetSelectedItemCount() != 1)
    {
        IssueMessage(L"You must select a changeset.", ISSUE_MSG_WARNING);
        return false;
    }
    // A selected row may be no changeset, or one with an empty ID; this second test gives those
    // cases their own message.
    VCM::CString change;
    if (!GetChangeID(change) || change.empty())
    {
        IssueMessage(L"You must select a valid changeset.", ISSUE_MSG_WARNING);
        return false;
    }
    return true;
}

} // namespace TARNIX::VWX
