// The folder node's texts, images, identifiers and server status.

#include "vwxworkspace/VWXMappingFolderNode.h"
#include "vro/VROReposAccess.h"

#include "vwxworkspace/VWXCommandWait.h"

#include "vcm/VCMException.h"
#include "vcm/VCMFileUtils.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROCustomActionEnum.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWChangeEnum.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwxworkspace/VWXWorkspaceNodeFactory.h"

#include <wx/filefn.h>

#include <atomic>
#include <memory>

namespace TARNIX::VWX
{

// Answers what the tree, lists, tabs and tool bars ask about a workspace folder, reading from the
// workspace object and from values the node keeps. Folder ID, change count, path-map match and
// server status are worked out on first demand and then held, so repeated painting stays cheap.
// Code that needs the database first attaches the workspace through CWorkspacePtr and catches
// EBaseException, falling back to a neutral value. RefreshServerStatus has the workspace renew its
// status, then UpdateServerStatus turns that into the 0, 1 or 2 that images and colours use. Once
// the workspace is marked deleted, the texts, count and images turn empty without consulting it.
CMappingFolderNode::CMappingFolderNode(CWorkspaceNodeFactory* factory, const VRO::TFolder& folder,
                                       unsigned int parentFolderID, const VCM::CFilePath& path)
    : CMappingFolderItemNode(NODE_MAPPING_FOLDER, factory, path, IMAGE_FOLDER_SELECTED,
                             IMAGE_FOLDER, 0x1E),
      m_bTopLevel(folder.m_nID == 0), m_tFolder(folder), m_nParentFolderID(parentFolderID)
{
    if (VRW::CWorkspace* workspace = GetWorkspaceObject())
        SetExistsOnClient(wxDirExists(workspace->MakeExternalPath(GetFilePath())));
    // Needs m_bTopLevel and the factory's workspace, both in place by now; below the top level the
    // call changes nothing, because GetTreeTxt builds those names from the path each time.
    UpdateTreeText();
    SetSupportsMultiSelectMenu(true);
    if (m_bTopLevel)
    {
        // Paste accepts nodes by type, and the workspace node has the same type as an ordinary
        // folder, so it is barred from cut and copy here.
        SetCanCut(false);
        SetCanCopy(false);
    }
}

unsigned int CMappingFolderNode::GetFolderID()
{
    // When the root folder cannot be read yet, the result is still 0, so callers must be ready for
    // that value.
    CheckFolderID();
    return m_tFolder.m_nID;
}

// Replaces the placeholder ID 0 of the top-level node with the workspace's root folder ID.
// m_bTopLevel was settled in the constructor, so a node whose ID has gone from 0 to, say, 17 still
// counts as the workspace itself.
void CMappingFolderNode::CheckFolderID()
{
    if (m_tFolder.m_nID != 0)
        return;
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    if (!workspace)
        return;
    try
    {
        VRW::CWorkspacePtr attached(workspace);
        if (attached.IsOk())
            m_tFolder.m_nID = workspace->GetRootFolderID();
    }
    catch (const EBaseException&)
    {
        // No database yet: the ID is looked for again next time.
    }
}

void CMappingFolderNode::UpdateFolder(const VRO::TFolder& folder, const VCM::CFilePath& path)
{
    // Overwrites the ID as well: a record with ID 0 makes CheckFolderID look up the root folder
    // again at the next request.
    m_tFolder = folder;
    if (path != GetFilePath())
        SetFilePath(path);
    // Runs after the path was replaced, so that the disk test looks at the new location.
    if (VRW::CWorkspace* workspace = GetWorkspaceObject())
        SetExistsOnClient(wxDirExists(workspace->MakeExternalPath(GetFilePath())));
}

void CMappingFolderNode::SetWorkspaceDeleted()
{
    m_bWorkspaceDeleted = true;
    m_bMappedChecked = false;
}

// Builds the stored label by preference: friendly name with stream, else the first mapping's
// destination with stream for a simple workspace, else the stream alone. The change count is left
// out, since GetTreeTxt appends it at each call and it can vary while the label stays.
void CMappingFolderNode::UpdateTreeText()
{
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    if (!workspace || !m_bTopLevel)
        return;
    const VCM::CString stream = VCM::GetShortPath(workspace->GetDisplayStreamPath(), 30, L'/');
    if (!workspace->GetFriendlyName().empty())
        m_strTreeText = VCM::CString().Format(L"%s [%s]", workspace->GetFriendlyName().wc_str(),
                                              stream.wc_str());
    else if (workspace->IsSimpleWorkspace())
        m_strTreeText = VCM::CString().Format(
            L"%s [%s]", workspace->GetPathMapDest(0).GeneratePath().wc_str(), stream.wc_str());
    else
        m_strTreeText = stream;
}

VCM::CString CMappingFolderNode::GetTreeTxt()
{
    if (m_bWorkspaceDeleted)
        return VCM::CString();
    if (m_bTopLevel)
    {
        // A label "Main [stream]" with 7 changed items reads "Main [stream] (7)"; with none the
        // suffix is dropped.
        const int count = GetChangesCount();
        return count != 0 ? VCM::CString().Format(L"%s (%d)", m_strTreeText.wc_str(), count)
                          : m_strTreeText;
    }
    const VCM::CFilePath& path = GetFilePath();
    // An empty path has no last item to ask for, so the name stays empty.
    const VCM::CString name =
        path.GetItemCount() > 0 ? VCM::CString(path.GetLastItemText()) : VCM::CString();
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    // Must start at 0, because IsMappedFolder begins its search at the index passed in.
    int index = 0;
    if (workspace && IsMappedFolder(index))
        return VCM::CString().Format(L"%s [%s]", name.wc_str(),
                                     workspace->GetPathMapDest(index).GeneratePath().wc_str());
    return name;
}

// Follows the same order of preference as UpdateTreeText, but shows one part only and shortens
// with 20 instead of 30. No change count appears on the tab of a top-level node that has its
// workspace.
VCM::CString CMappingFolderNode::GetTabTxt()
{
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    if (!m_bTopLevel || !workspace)
        return GetTreeTxt();
    if (!workspace->GetFriendlyName().empty())
        return workspace->GetFriendlyName();
    if (workspace->IsSimpleWorkspace())
        return VCM::GetShortFilePath(workspace->GetPathMapDest(0), 20).GeneratePath();
    return VCM::GetShortPath(workspace->GetDisplayStreamPath(), 20, L'/');
}

VCM::CString CMappingFolderNode::GetStatusText()
{
    if (m_bWorkspaceDeleted)
        return VCM::CString();
    if (m_nFolderCount != 0 && m_nFileCount != 0)
        return VCM::CString().Format(L"%u Folders %u Files", m_nFolderCount, m_nFileCount);
    if (m_nFolderCount != 0)
        return VCM::CString().Format(L"%u Folders", m_nFolderCount);
    // Also covers the empty folder, which reads "0 Files".
    return VCM::CString().Format(L"%u Files", m_nFileCount);
}

VCM::CString CMappingFolderNode::GetToolTipTxt()
{
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    if (!workspace)
        return VCM::CString();
    // With several mappings no single destination stands for the workspace, so the tip is left
    // empty, as it is with none.
    if (m_bTopLevel)
        return workspace->GetMappedPathsDests().GetCount() == 1
                   ? workspace->GetMappedPathsDests()[0].GeneratePath()
                   : VCM::CString();
    return CNode::GetToolTipTxt();
}

VCM::CString CMappingFolderNode::GetStreamPath() const
{
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    // This is the workspace's name, whereas the labels above use GetDisplayStreamPath.
    return workspace ? workspace->GetName() : VCM::CString();
}

VCM::CString CMappingFolderNode::GetDisplayStreamType() const
{
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    return workspace ? workspace->GetDisplayStreamType() : VCM::CString();
}

VCM::CString CMappingFolderNode::GetFriendlyName() const
{
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    // Returns the display name, not the GetFriendlyName value that the label code tests for being
    // empty.
    return workspace ? workspace->GetDisplayName() : VCM::CString();
}

VCM::CString CMappingFolderNode::GetLocalPath() const
{
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    return workspace ? workspace->GetPathMapDest(0).GeneratePath() : VCM::CString();
}

int CMappingFolderNode::GetChangesCount()
{
    if (m_bWorkspaceDeleted)
        return 0;
    // Tested before the held count, so switching the option off hides a number that was already
    // counted.
    if (!VRO::COptionsConfig().ShowChangesCountInWS())
        return 0;
    // Below the top level nothing is counted here, and the result may be -1; callers test
    // m_bTopLevel before using it.
    if (!m_bTopLevel || m_nChangesCount != -1)
        return m_nChangesCount;
    // Set before the checks below, so that an early return also leaves 0 as the held answer and
    // the checks are not repeated at each paint.
    m_nChangesCount = 0;
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    if (!factory || !workspace || !(factory->GetReposAccess() & VRO::ACCESS_WRITE) ||
        workspace->HasNoDatabase())
        return m_nChangesCount;
    try
    {
        // Declared before the enumeration, so it is destroyed after it and the workspace stays
        // attached while changes are read.
        VRW::CWorkspacePtr attached(workspace);
        if (!attached.IsOk())
            return m_nChangesCount;
        // Adds up items rather than changes: two changes with 3 and 4 items give 7.
        VCM::TObjectInvokeRef<VRW::CChangeEnum> changes = workspace->GetLocalChanges();
        if (changes.IsOk())
            for (bool more = changes->GetFirst(); more; more = changes->GetNext())
                if (VRO::TChange* change = changes->GetChange())
                    m_nChangesCount += static_cast<int>(change->m_nItemCount);
    }
    catch (const EBaseException&)
    {
        // Drops a partial sum, so a failure halfway never shows as a smaller but plausible count.
        m_nChangesCount = 0;
    }
    return m_nChangesCount;
}

bool CMappingFolderNode::IsBold()
{
    return !m_bWorkspaceDeleted && m_bTopLevel && GetChangesCount() != 0;
}

int CMappingFolderNode::GetListItemColourEnum()
{
    if (!m_bTopLevel)
        return 0;
    UpdateServerStatusIfNecessary();
    // A status still at 0, for instance after a failed read, gets colour 5 just like out of date.
    return m_nServerStatus != 1 ? 5 : 0;
}

EImageId CMappingFolderNode::GetTreeImage(bool selected)
{
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    if (!workspace || m_bWorkspaceDeleted)
        return IMAGE_NONE_WS;
    if (m_bTopLevel)
    {
        UpdateServerStatusIfNecessary();
        // The lock outranks the server status, so a locked workspace shows the lock image whether
        // or not it is up to date.
        if (workspace->IsLockedByUs())
            return IMAGE_LOCKED_BY_US;
        return m_nServerStatus == 1 ? IMAGE_UP_TO_DATE : IMAGE_OUT_OF_DATE;
    }
    int index = 0;
    // Tested before the disk, so a mapped folder shows the mapped image even when its directory is
    // missing.
    if (IsMappedFolder(index))
        return IMAGE_MAPPED;
    if (ExistsOnClient())
        return selected ? IMAGE_FOLDER_SELECTED : IMAGE_FOLDER;
    return selected ? IMAGE_MISSING_SELECTED : IMAGE_MISSING;
}

// On true, index is the matching path map. On false it means nothing: a fresh search leaves it at
// the number of maps, while a held answer leaves it as passed.
bool CMappingFolderNode::IsMappedFolder(int& index)
{
    if (m_bWorkspaceDeleted)
        return false;
    if (m_bMappedChecked)
    {
        if (m_bMapped)
            index = m_nMappedIndex;
        return m_bMapped;
    }
    m_bMappedChecked = true;
    m_bMapped = false;
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    if (!workspace)
        return false;
    for (; index < workspace->GetPathMapCount(); ++index)
        if (GetFilePath() == workspace->GetPathMapSource(index))
        {
            m_nMappedIndex = index;
            m_bMapped = true;
            return true;
        }
    return false;
}

bool CMappingFolderNode::IsInMappedFolder() const
{
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    // Unlike IsMappedFolder this also accepts folders below a mapping's source, and it holds no
    // answer.
    return workspace && workspace->ManagesPathSrc(GetFilePath());
}

// ---- server status ----

void CMappingFolderNode::UpdateServerStatus()
{
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    if (!workspace || m_bStatusFailed)
        return;
    int status = m_nServerStatus;
    try
    {
        VRW::CWorkspacePtr attached(workspace);
        if (!attached.IsOk())
            return;
        // Only a simple workspace is asked whether it is out of date; others count as up to date.
        status = !workspace->IsSimpleWorkspace() ? 1 : (workspace->IsOutOfDate() ? 2 : 1);
    }
    catch (const EBaseException& error)
    {
        // Once until the next refresh: the status is asked for at every paint.
        m_bStatusFailed = true;
        if (CWorkspaceNodeFactory* factory = GetMappingFactory())
            if (VRM::IConnectionProxyBase* connection = factory->GetConnection())
                connection->DisplayErrorMsg(
                    L"Handled exception whilst updating workspace status (%s)",
                    error.GetErrorMessage().wc_str());
        return;
    }
    if (status == m_nServerStatus)
        return;
    // The new value is stored before the frame is told, so code that reads the status during the
    // notification sees it. The first determination, such as 0 to 2, is silent; 1 to 2 notifies.
    const int old = m_nServerStatus;
    m_nServerStatus = status;
    if (old != 0)
    {
        if (auto* frame = dynamic_cast<CFrame*>(wxGetApp().GetFrame()))
            frame->NtfWorkspaceUpdate();
        SetDirty(false);
    }
}

void CMappingFolderNode::UpdateServerStatusIfNecessary()
{
    // A status of 1 or 2 is taken as it stands; noticing a later change takes a direct call to
    // UpdateServerStatus.
    if (m_nServerStatus == 0)
        UpdateServerStatus();
}

int CMappingFolderNode::GetServerStatus()
{
    UpdateServerStatusIfNecessary();
    return m_nServerStatus;
}

bool CMappingFolderNode::RefreshServerStatus(bool flag)
{
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    // Without an online repository view nothing is asked, and the status shown stays as it was.
    if (!repos || !repos->GetReposViewOnline().IsOk())
        return false;
    VRW::CWorkspace* workspace = GetWorkspaceObject();
    if (!workspace)
        return false;
    if (!m_bTopLevel || !wxIsMainThread())
    {
        // Off the GUI thread, or below the top: what the server last reported.
        const int old = m_nServerStatus;
        UpdateServerStatus();
        // A first determination from 0 does not count as a change.
        return old != 0 && old != m_nServerStatus;
    }
    // Everything the thread writes lives here, so that a cancel leaves it nothing stale.
    auto changed = std::make_shared<std::atomic<bool>>(false);
    // The thread's function copies this reference, which keeps the workspace object alive even if
    // the wait ends before the thread does.
    const VCM::TObjectRef<VRW::CWorkspace> held(workspace);
    VCM::CString failure;
    const CCommandWait::TOutcome outcome = CCommandWait::Run(
        workspace, L"Refreshing the workspace status",
        [held, changed, flag](CCommandWait::CRun&)
        { changed->store(held.GetObject()->RefreshServerStatus(flag)); },
        &failure);
    // Any other outcome leaves the status and the failure flag untouched.
    if (outcome != CCommandWait::WAIT_DONE)
        return false;
    if (!failure.IsEmpty())
    {
        if (VRM::IConnectionProxyBase* connection = factory->GetConnection())
            connection->DisplayErrorMsg(
                L"Handled exception whilst refreshing workspace serverstatus (%s)",
                failure.wc_str());
        return false;
    }
    // Cleared first, because UpdateServerStatus returns at once while the flag is set.
    m_bStatusFailed = false;
    UpdateServerStatus();
    // Reports what the workspace's own refresh returned, not whether m_nServerStatus moved.
    return changed->load();
}

// ---- activation ----

bool CMappingFolderNode::OnListMultiCmd(unsigned int id, const VCM::CArray<CNodePtr>& nodes,
                                        CPerspectivePtr psp)
{
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    // The factory's router goes first; the base class sees only commands it did not take.
    if (factory && factory->OnMappingItemMultiCmd(id, nodes, psp))
        return true;
    return CMappingFolderItemNode::OnListMultiCmd(id, nodes, psp);
}

bool CMappingFolderNode::OnListMultiUpdateUI(unsigned int id, const VCM::CArray<CNodePtr>& nodes)
{
    CWorkspaceNodeFactory* factory = GetMappingFactory();
    return factory && factory->OnMappingItemMultiUpdateUI(id, nodes);
}

bool CMappingFolderNode::OnListActivateItem(CPerspectivePtr psp)
{
    CPerspective* perspective = psp.GetPerspective();
    if (!m_bTopLevel || !perspective ||
        (perspective->GetType() != PSP_MY_WORKSPACES && perspective->GetType() != PSP_MY_WORK))
        return false;
    if (CFrameBase* frame = wxGetApp().GetFrame())
        frame->CreateWorkspacePerspective(CMappingFolderNodePtr(this));
    // True means the activation was taken, even when there was no frame to open the perspective.
    return true;
}

} // namespace TARNIX::VWX
