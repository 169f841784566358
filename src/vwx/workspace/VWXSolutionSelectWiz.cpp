/*
 * Runs a two-page wizard in which the user picks a solution file from a stream and then a
 * workspace to open it in. The first page fills its tree one folder at a time, asking the server
 * for a subfolder's contents only when it is expanded. The second page lists the repository's
 * workspaces and can make a new one through a property sheet. Both pages reach the repository
 * through the wizard, which holds the node factory, the stream and task IDs and the workspace
 * chosen last; the chosen solution is read from the tree's selection.
 */
#include "vwxworkspace/VWXSolutionSelectWiz.h"

#include "vcm/VCMException.h"
#include "vcm/VCMFilePath.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vro/VROFileEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspaceEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXProjectItem.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxworkspace/VWXMappingFolderNode.h"
#include "vwxworkspace/VWXMyWorkspacesNode.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"
#include "vwxworkspace/VWXWorkspacePropSheet.h"
#include "vwxworkspace/VWXWorkspaceSelectionDlg.h"

#include <wx/log.h>
#include <wx/treectrl.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

namespace
{
// Indexes into the image list of the main frame, which the tree borrows; without a frame the tree
// gets no list.
constexpr int IMAGE_SHARED_FOLDER = 102;
constexpr int IMAGE_FOLDER = 20;
constexpr int IMAGE_FOLDER_SELECTED = 19;
constexpr int IMAGE_SOLUTION = 140;

// A name whose extension, after its last ".", is "sln" in any case.
bool IsSolutionName(const VCM::CString& name)
{
    // The search runs from the end, so "App.SLN" matches, while "App.sln.bak" and a name without a
    // dot do not.
    const int dot = name.Find(L'.', true);
    return dot != wxNOT_FOUND && name.Mid(static_cast<size_t>(dot) + 1).IsSameAs(L"sln", false);
}

VRO::CReposViewProxy* ReposOf(CReposNodeFactory* factory)
{
    return factory ? factory->GetRepos() : nullptr;
}

VRM::IConnectionProxyBase* ConnectionOf(CReposNodeFactory* factory)
{
    VRO::CReposViewProxy* repos = ReposOf(factory);
    return repos ? repos->GetConnection() : nullptr;
}
} // namespace

// ---- the wizard ----

CSolutionSelectWiz::CSolutionSelectWiz(wxWindow* parent, CReposNodeFactory* factory,
                                       unsigned int streamID, unsigned int taskID)
    : CWizard(parent, L"Open a Solution", L"", L"WizSolutionSelect", 5, CDlgConfig::SIZE_MEDIUM),
      m_pFactory(factory), m_nStreamID(streamID), m_nTaskID(taskID)
{
    m_pSolutionPage = new CSolutionSelectWizSLNPage(this);
    m_pWorkspacePage = new CSolutionSelectWizWSPage(this);
    CWizardPage::Chain(m_pSolutionPage, m_pWorkspacePage);
}

CSolutionSelectWiz::~CSolutionSelectWiz() = default;

bool CSolutionSelectWiz::Run()
{
    return CWizard::Run(m_pSolutionPage);
}

void CSolutionSelectWiz::SetWorkspace(VCM::TObjectRef<VRW::CWorkspace> workspace)
{
    m_oWorkspace = std::move(workspace);
}

// ---- the tree's items ----

TSLNStreamFolderData::TSLNStreamFolderData(const VCM::CString& parentPath, const VCM::CString& name)
    : m_strPath(parentPath.IsEmpty() ? name : VCM::CString(parentPath + L"/" + name))
{
}

// ---- the solution page ----

CSolutionSelectWizSLNPage::CSolutionSelectWizSLNPage(CSolutionSelectWiz* wizard)
    : CWizardPage(wizard, L"SolutionSelectWizSLNPg", L"Solution",
                  L"Which solution do you want to work on?"),
      m_pWiz(wizard)
{
}

// The handler is bound before the first listing, but m_bListing holds it off meanwhile. The root
// is listed at once and then marked as expanded, or opening it would list the same folder again
// and double its items.
void CSolutionSelectWizSLNPage::OnCreateControls()
{
    m_pTree = dynamic_cast<wxTreeCtrl*>(FindWindow(XRCID("treeStreamFolders")));
    if (!m_pTree)
        return;
    if (CFrameBase* frame = wxGetApp().GetFrame())
        if (wxImageList* images = frame->GetImageList())
            m_pTree->SetImageList(images);
    m_pTree->Bind(wxEVT_TREE_ITEM_EXPANDING, &CSolutionSelectWizSLNPage::OnTreeItemExpanding, this);
    const wxTreeItemId root = m_pTree->AddRoot(L"/", -1, -1, new TSLNStreamFolderData(L"", L""));
    ProcessStreamFolder(VCM::CString(), root);
    static_cast<TSLNStreamFolderData*>(m_pTree->GetItemData(root))->SetExpanded();
}

// Folders, the root and an empty selection give an empty path, as does a page whose tree control
// was not found.
VCM::CString CSolutionSelectWizSLNPage::GetSelectedSolution() const
{
    const wxTreeItemId item = m_pTree ? m_pTree->GetSelection() : wxTreeItemId();
    auto* data =
        item.IsOk() ? static_cast<TSLNStreamFolderData*>(m_pTree->GetItemData(item)) : nullptr;
    return data && data->IsValidSolution() ? data->GetPath() : VCM::CString();
}

void CSolutionSelectWizSLNPage::ProcessStreamFolder(const VCM::CString& path,
                                                    const wxTreeItemId& parent)
{
    // While this is set OnTreeItemExpanding does nothing, so an expansion during a listing cannot
    // start a second one inside it.
    m_bListing = true;
    ++m_nListings;
    int folders = 0;
    VRO::CReposViewProxy* repos = ReposOf(m_pWiz->GetFactory());
    try
    {
        CServerProgressScope progress(repos ? repos->GetConnection() : nullptr,
                                      L"Listing the stream folder");
        VCM::TObjectInvokeRef<VRO::CReposView> view =
            repos ? repos->GetReposViewOnline() : VCM::TObjectInvokeRef<VRO::CReposView>();
        VCM::CFilePath folderPath;
        folderPath.Parse(path);
        VRO::CFileEnum* list =
            view.IsOk() ? view->GetStreamFileEnum(m_pWiz->GetStreamID(), folderPath, false, false)
                        : nullptr;
        // Declared after progress and view and so destroyed before them, on an exception as well.
        VRO::TListHold<VRO::CFileEnum> release(list);
        if (list)
        {
            VRO::TFolder folder;
            for (bool more = list->GetFirstFolder(folder); more; more = list->GetNextFolder(folder))
            {
                const int image = folder.m_bFlag ? IMAGE_SHARED_FOLDER : IMAGE_FOLDER;
                const int selected = folder.m_bFlag ? IMAGE_SHARED_FOLDER : IMAGE_FOLDER_SELECTED;
                // The item's path is joined from its parent's: "App.sln" in folder "src" of the
                // root gives "src/App.sln", with no leading slash. The tree owns the data object
                // and deletes it with the item.
                const wxTreeItemId item =
                    m_pTree->AppendItem(parent, folder.m_strName, image, selected,
                                        new TSLNStreamFolderData(path, folder.m_strName));
                // Shows the expander although nothing is known of the contents yet; opening the
                // folder is what lists them.
                m_pTree->SetItemHasChildren(item, true);
                ++folders;
            }
            VRO::TFile file;
            for (bool more = list->GetFirstFile(file); more; more = list->GetNextFile(file))
            {
                if (!IsSolutionName(file.m_strName))
                    continue;
                auto* data = new TSLNStreamFolderData(path, file.m_strName);
                data->SetValidSolution();
                const wxTreeItemId item = m_pTree->AppendItem(parent, file.m_strName,
                                                              IMAGE_SOLUTION, IMAGE_SOLUTION, data);
                // Only the first solution found in the life of the page is selected; later
                // listings leave the user's choice alone.
                if (!m_bSolutionSelected)
                {
                    m_bSolutionSelected = true;
                    m_pTree->SelectItem(item);
                }
            }
        }
    }
    catch (const VRM::EProgressCancel&)
    {
        folders = 0;
    }
    catch (const EBaseException& error)
    {
        wxLogError(L"Caught exception during Stream solution enumeration: %s",
                   error.GetErrorMessage().wc_str());
        folders = 0;
    }
    if (folders == 0)
        m_pTree->SetItemHasChildren(parent, false);
    m_bListing = false;
}

void CSolutionSelectWizSLNPage::OnTreeItemExpanding(wxTreeEvent& event)
{
    if (m_bListing)
        return;
    const wxTreeItemId item = event.GetItem();
    auto* data =
        item.IsOk() ? static_cast<TSLNStreamFolderData*>(m_pTree->GetItemData(item)) : nullptr;
    // A folder is listed once; opening it again shows the items it already has.
    if (!data || data->IsExpanded())
        return;
    data->SetExpanded();
    ProcessStreamFolder(data->GetPath(), item);
}

// ---- the workspace page ----

CSolutionSelectWizWSPage::CSolutionSelectWizWSPage(CSolutionSelectWiz* wizard)
    : CWizardPage(wizard, L"SolutionSelectWizWSPg", L"Workspace",
                  L"Which workspace do you want to work in?"),
      m_pWiz(wizard)
{
}

CSolutionSelectWizWSPage::~CSolutionSelectWizWSPage() = default;

void CSolutionSelectWizWSPage::OnCreateControls()
{
    m_pList = new CWorkspaceSelectionListCtrl(this);
    m_pList->SetEnableSingleSelection(true);
    m_pList->Initialise();
    CWindow::AttachCtrl(L"lstWorkspaces", m_pList);
    CReposNodeFactory* factory = m_pWiz->GetFactory();
    CMyWorkspacesNodePtr mine = factory ? factory->GetMyWorkspacesNode() : CMyWorkspacesNodePtr();
    m_pList->SetNode(CNodePtr(mine.GetNode()));
    m_pList->PopulateIfNecessary(true);
    // Bound after the list is filled, so selection events sent while filling do not reach
    // OnItemActivated. Despite its name, the handler runs when a row is selected, not when it is
    // activated.
    m_pList->Bind(wxEVT_LIST_ITEM_SELECTED, &CSolutionSelectWizWSPage::OnItemActivated, this);
    if (wxWindow* button = FindWindow(XRCID("btnNew")))
    {
        button->Bind(wxEVT_BUTTON, &CSolutionSelectWizWSPage::OnNew, this);
        button->Bind(wxEVT_UPDATE_UI, &CSolutionSelectWizWSPage::OnNewUpdateUI, this);
    }
    Layout();
}

void CSolutionSelectWizWSPage::OnItemActivated(wxListEvent& event)
{
    event.Skip();
    VCM::CArray<CNodePtr> selected;
    m_pList->GetSelectedNodes(selected);
    // Anything but exactly one workspace row leaves the wizard's earlier choice as it is; the type
    // check also makes the cast below valid.
    if (selected.GetSize() != 1 || selected[0].GetType() != NODE_MAPPING_FOLDER)
        return;
    auto* root = static_cast<CMappingFolderNode*>(selected[0].GetNode());
    if (CWorkspaceNodeFactory* factory = root->GetFactory())
        m_pWiz->SetWorkspace(factory->GetWorkspace());
}

void CSolutionSelectWizWSPage::OnNew(wxCommandEvent&)
{
    CReposNodeFactory* factory = m_pWiz->GetFactory();
    if (!factory)
        return;
    m_pSheet.reset();
    if (m_pWiz->GetTaskID() != 0)
    {
        // The call's result is not used; FindTableNode then looks the node up. If that gives no
        // project item the sheet is made from the stream ID below, as when there is no task.
        factory->GetStreamDataNode(m_pWiz->GetTaskID(), true);
        if (auto* item = dynamic_cast<IProjectItem*>(
                factory->FindTableNode(NODE_STREAM_TYPE, m_pWiz->GetTaskID())))
            m_pSheet =
                std::make_unique<CWorkspacePropSheet>(this, factory, item->GetStreamData(), true);
    }
    if (!m_pSheet)
        m_pSheet = std::make_unique<CWorkspacePropSheet>(this, factory, m_pWiz->GetStreamID(),
                                                         VCM::CFilePath());
    m_pSheet->EnableStreamChange(false);
    m_pSheet->EnableDeferredChanges();
    const int result = m_pSheet->RunPropertySheet();
    if (result == wxID_CANCEL)
        return;
    // A cancel ends quietly, while an OK without a mapping ID counts as a failure, since the new
    // workspace is looked up by that ID.
    if (result != wxID_OK || m_pSheet->GetNewMappingID() == 0)
    {
        wxGetApp().DisplayMessage(L"Failed to create new workspace.", wxOK | wxICON_WARNING, this,
                                  VCM::CString(), VCM::CString());
        return;
    }
    const unsigned int id = m_pSheet->GetNewMappingID();
    VRO::CReposViewProxy* repos = factory->GetRepos();
    VRW::CWorkspaceEnum* workspaces = repos ? repos->GetWorkspaceEnum() : nullptr;
    if (workspaces)
        m_pWiz->SetWorkspace(workspaces->GetWorkspaceByID(id));
    CMyWorkspacesNodePtr mine = factory->GetMyWorkspacesNode();
    if (mine.IsOk())
    {
        // The order matters: the node is refreshed before the list is filled from it, and the list
        // is filled before the new workspace is selected, or there might be no row to select.
        mine->Refresh(-1, true, false);
        m_pList->SetNode(CNodePtr(mine.GetNode()));
        m_pList->PopulateIfNecessary(true);
    }
    m_pList->SetSelectedWorkspace(id);
}

// The state is worked out again at each update event, so the button follows a connection that
// drops or comes back while the page is open. A missing factory or repository disables it too.
void CSolutionSelectWizWSPage::OnNewUpdateUI(wxUpdateUIEvent& event)
{
    VRM::IConnectionProxyBase* connection = ConnectionOf(m_pWiz->GetFactory());
    event.Enable(connection && connection->IsConnected());
}

} // namespace TARNIX::VWX
