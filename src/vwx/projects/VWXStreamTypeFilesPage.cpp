/*
 * Shows an item's attachments on a property sheet page and sends the recorded changes when asked.
 * PopulateForData obtains a files node for the item, refreshes it and hands it to the list;
 * CommitPending passes that node to a registered opener and reads it again. The page remembers the
 * node by ID and looks it up for each use, and DropFiles ends the node when the item changes or
 * the page goes.
 */
#include "vrm/VRMConnectionProxyBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXProjectOpeners.h"
#include "vwx/services/VWXServices.h"
#include "vwx/views/VWXListView.h"
#include "vwxprojects/VWXProjectSheetSupport.h"
#include "vwxprojects/VWXStreamTypePropPages.h"

namespace TARNIX::VWX
{

namespace
{

// Gives null for ID 0, for a node that is gone and for one of another kind, so callers need no
// checks of their own on a remembered ID.
CNode* FindFilesNode(unsigned int id)
{
    CNode* node = id ? CNode::FindNode(id) : nullptr;
    return node && node->GetType() == NODE_ISSUE_FILES ? node : nullptr;
}

} // namespace

CStreamTypePropSheetFilesPg::CStreamTypePropSheetFilesPg(CStreamTypePropSheet* sheet)
    : CStreamTypePropSheetPgBase(sheet, L"StreamTypePropSheetHistoryPg", false)
{
    m_pList = new CListView(this, CPerspectivePtr(), 0, wxID_ANY, wxLC_REPORT, 1);
    m_pList->SetName(L"lstFiles");
    CWindow::AttachCtrl(L"fcList", m_pList);
    m_pList->Initialise();
    // Selecting several rows takes both steps: clearing the window style and telling the view
    // itself.
    m_pList->SetWindowStyleFlag(m_pList->GetWindowStyleFlag() & ~wxLC_SINGLE_SEL);
    m_pList->SetEnableSingleSelection(false);
}

CStreamTypePropSheetFilesPg::~CStreamTypePropSheetFilesPg()
{
    DropFiles();
}

// Both openers are required, since the page can neither detect nor send changes without them. The
// server must be connected and at least 2011.2.
bool CStreamTypePropSheetFilesPg::IsAvailable(CReposNodeFactory* factory)
{
    if (!factory || !Services().Get<CProjectOpeners>().m_fFilesPending ||
        !Services().Get<CProjectOpeners>().m_fCommitFiles)
        return false;
    VRM::IConnectionProxyBase* connection = factory->GetConnection();
    return connection && connection->IsConnected() &&
           connection->IsServerVersionAtLeast(2011, 2, 0, false);
}

void CStreamTypePropSheetFilesPg::PopulateForData(const VRO::TStreamData& item)
{
    // A page filled again for the same item keeps what the user recorded.
    if (m_nItemID == item.ID && FindFilesNode(m_nNodeID))
        return;
    DropFiles();
    // Set after DropFiles, which zeroes it. If no node is obtained below, m_nNodeID stays 0, so
    // the next call for this item tries again.
    m_nItemID = item.ID;
    CReposNodeFactory* factory = m_pSheet->GetReposFactory();
    CNodePtr node =
        factory ? factory->GetIssueFilesRow(item.ID, true, !m_pSheet->MayModify()) : CNodePtr();
    if (!node.IsOk())
        return;
    m_nNodeID = node->GetID();
    // The node reads the list under the connection's progress.
    node->Refresh(0, true, false);
    m_pList->SetNode(node);
    m_pList->PopulateIfNecessary(true);
}

CNodePtr CStreamTypePropSheetFilesPg::GetFilesNode() const
{
    return CNodePtr(FindFilesNode(m_nNodeID));
}

bool CStreamTypePropSheetFilesPg::HasPendingChanges() const
{
    CNodePtr node = GetFilesNode();
    return node.IsOk() && Services().Get<CProjectOpeners>().m_fFilesPending &&
           Services().Get<CProjectOpeners>().m_fFilesPending(node);
}

// True means nothing is left to send from here, which includes having no node or no opener.
bool CStreamTypePropSheetFilesPg::CommitPending()
{
    CNodePtr node = GetFilesNode();
    if (!node.IsOk() || !Services().Get<CProjectOpeners>().m_fCommitFiles)
        return true;
    // Under the connection's progress: a cancel leaves the rest recorded for the next OK.
    bool sent = false;
    RunSheetCall(m_pSheet->GetReposFactory(), L"Saving the attachments",
                 [&] { sent = Services().Get<CProjectOpeners>().m_fCommitFiles(node, m_nItemID); });
    // The list shows what the server now holds, or what is still waiting.
    node->Refresh(0, true, false);
    // Still false if the call was cancelled before the opener ran.
    return sent;
}

// The list lets go of the node before it is deleted, so the view is not left on a dead node.
// Zeroing both IDs makes a repeated call harmless and forces the next PopulateForData to start
// afresh.
void CStreamTypePropSheetFilesPg::DropFiles()
{
    if (m_pList && m_pList->GetNode().IsOk())
    {
        m_pList->OnNavigateAway(false);
        m_pList->SetNode(CNodePtr());
    }
    if (CNode* node = FindFilesNode(m_nNodeID))
        node->Delete();
    m_nNodeID = 0;
    m_nItemID = 0;
}

} // namespace TARNIX::VWX
