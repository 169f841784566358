/*
 * Puts an issue's files node into a list and later commits what was recorded on that node. The
 * panel and the sheet page share the helpers here: MakeList builds the list, ShowFiles makes or
 * reuses the node, CommitIssueFiles sends the changes and DeleteFiles ends the node. Both hosts
 * keep the node's ID instead of a pointer and look it up at each use. The last function registers
 * the page and the commit callbacks with the sheet and the project windows.
 */
#include "vwxissues/VWXUserIssueFilesCtrl.h"

#include "vcm/VCMResources.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXProjectOpeners.h"
#include "vwx/services/VWXServices.h"
#include "vwx/views/VWXListView.h"
#include "vwxissues/VWXIssueFileNodes.h"
#include "vwxissues/VWXUserIssuePropSheet.h"

#include <wx/sizer.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

namespace
{

constexpr long kListStyle = 0x2020; // report, single selection
constexpr unsigned int kListRefreshAfterCmd = 4;

// Looks the node up afresh. ID 0, an ID that finds nothing and a node of another type all give
// null, so callers need a single check.
CIssueFilesNode* FilesNodeOf(unsigned int id)
{
    CNode* node = id ? CNode::FindNode(id) : nullptr;
    return node && node->GetType() == NODE_ISSUE_FILES ? static_cast<CIssueFilesNode*>(node)
                                                       : nullptr;
}

CListView* MakeList(wxWindow* parent)
{
    auto* list = new CListView(parent, CPerspectivePtr(), 0, -1, kListStyle, kListRefreshAfterCmd);
    list->SetName(L"lstFiles");
    list->Initialise();
    // The lookup by ID may find the new list itself, which does not count as a placeholder. A real
    // placeholder takes the list in; a parent without a sizer gets one that stretches the list
    // over it.
    if (parent->FindWindow(XRCID("lstFiles")) && parent->FindWindow(XRCID("lstFiles")) != list)
        CWindow::AttachCtrl(L"lstFiles", list);
    else if (!parent->GetSizer())
    {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(list, 1, wxEXPAND | wxALL, 5);
        parent->SetSizer(sizer);
    }
    return list;
}

// Makes the node when there is none yet and shows it in the list; returns its ID.
unsigned int ShowFiles(CListView* list, CReposNodeFactory* factory, unsigned int nodeID,
                       unsigned int issueID, bool readOnly)
{
    // An existing node is reused, so showing the files again keeps the changes already recorded on
    // it.
    CIssueFilesNode* node = FilesNodeOf(nodeID);
    if (!node && factory)
    {
        CIssueFilesNodePtr made = factory->GetIssueFilesNode(issueID, false, readOnly);
        node = made.IsOk() ? made.GetNode() : nullptr;
    }
    if (!node)
        return 0;
    node->Refresh(0, true, false);
    if (list)
    {
        list->SetNode(CNodePtr(node));
        list->PopulateIfNecessary(true);
    }
    // Callers store this ID; 0 tells them that no node could be made.
    return node->GetID();
}

// Takes the node out of the list first, so that the list does not go on showing a node that is
// being deleted.
void DeleteFiles(CListView* list, unsigned int nodeID)
{
    if (list && list->GetNode().IsOk())
        list->SetNode(CNodePtr());
    if (CIssueFilesNode* node = FilesNodeOf(nodeID))
        node->Delete();
}

} // namespace

bool CommitIssueFiles(CIssueFilesNode* node, unsigned int issueID)
{
    if (!node)
        return false;
    VRO::CIssueFilePendingEnum* list = node->GetFilePendingEnum();
    if (!list)
        return false;
    // Having nothing to send counts as success, and the pending list is then kept.
    if (!list->HasPendingChanges())
        return true;
    // 0 is the success code. Returning before the release below is what keeps unsent entries for
    // another try.
    if (list->CommitPending(issueID) != 0)
        return false;
    node->ReleaseFilePendingEnum();
    return true;
}

// ---- the form's control ----

CUserIssueFilesCtrl::CUserIssueFilesCtrl(wxWindow* parent, CReposNodeFactory* factory,
                                         unsigned int issueID, bool readOnly)
    : m_pFactory(factory), m_nIssueID(issueID), m_bReadOnly(readOnly)
{
    wxXmlResource* resources = wxXmlResource::Get();
    const VCM::CResourcePath file(L"IssueFilesPg");
    // If the resource cannot be loaded, a bare panel is created instead, and MakeList then gives
    // it a sizer.
    if (!(resources->Load(file) && resources->LoadPanel(this, parent, L"IssueFilesPg")))
        Create(parent, wxID_ANY);
    resources->Unload(file);
    OnCreateControls();
    PopulateList();
}

// The list is a child window and still exists here, because the base class destroys children after
// this body has run.
CUserIssueFilesCtrl::~CUserIssueFilesCtrl()
{
    DeleteFiles(m_pList, m_nNodeID);
}

void CUserIssueFilesCtrl::OnCreateControls()
{
    m_pList = MakeList(this);
}

void CUserIssueFilesCtrl::PopulateList()
{
    m_nNodeID = ShowFiles(m_pList, m_pFactory, m_nNodeID, m_nIssueID, m_bReadOnly);
}

CIssueFilesNode* CUserIssueFilesCtrl::GetFilesNode() const
{
    return FilesNodeOf(m_nNodeID);
}

bool CUserIssueFilesCtrl::CommitPending(unsigned int issueID)
{
    return CommitIssueFiles(GetFilesNode(), issueID);
}

// ---- the classic sheet's page ----

CUserIssueFilesPg::CUserIssueFilesPg(CUserIssuePropSheet* sheet)
    : CPropertySheetPageBase(sheet, L"IssueFilesPg"), m_pSheet(sheet)
{
}

CUserIssueFilesPg::~CUserIssueFilesPg()
{
    DeleteFiles(m_pList, m_nNodeID);
}

void CUserIssueFilesPg::OnCreateControls()
{
    m_pList = MakeList(this);
}

// The node is made when the page is first selected, not when the sheet is built, so an unvisited
// page keeps node ID 0.
void CUserIssueFilesPg::OnInitialPageSelection()
{
    m_nNodeID = ShowFiles(m_pList, m_pSheet->GetReposNodeFactory(), m_nNodeID, m_pSheet->GetIssue(),
                          m_pSheet->IsReadOnly());
}

CIssueFilesNode* CUserIssueFilesPg::GetFilesNode() const
{
    return FilesNodeOf(m_nNodeID);
}

bool CUserIssueFilesPg::CommitPending(unsigned int issueID)
{
    return CommitIssueFiles(GetFilesNode(), issueID);
}

// Must run before a sheet is constructed, because the sheet's constructor asks for the page maker.
void InstallIssueFilesPages(CServices& services)
{
    CUserIssuePropSheetPages& pages = CUserIssuePropSheetPages::Get();
    pages.m_fFiles = [](CUserIssuePropSheet* sheet) -> CPropertySheetPageBase*
    { return new CUserIssueFilesPg(sheet); };
    // A page never shown has no node: nothing was recorded, so nothing is sent.
    pages.m_fCommitFiles = [](CPropertySheetPageBase* page, unsigned int issueID)
    {
        auto* files = dynamic_cast<CUserIssueFilesPg*>(page);
        if (!files || !files->GetFilesNode())
            return true;
        return files->CommitPending(issueID);
    };
    // The attachments page of a project item's sheet holds one of these nodes too.
    services.Get<CProjectOpeners>().m_fFilesPending = [](CNodePtr files)
    {
        // A missing node, or one without a pending list, reports no pending changes.
        CIssueFilesNode* node = files.IsOk() ? FilesNodeOf(files->GetID()) : nullptr;
        VRO::CIssueFilePendingEnum* list =
            node && node->HasFilePendingEnum() ? node->GetFilePendingEnum() : nullptr;
        return list && list->HasPendingChanges();
    };
    services.Get<CProjectOpeners>().m_fCommitFiles = [](CNodePtr files, unsigned int itemID)
    { return CommitIssueFiles(files.IsOk() ? FilesNodeOf(files->GetID()) : nullptr, itemID); };
}

} // namespace TARNIX::VWX
