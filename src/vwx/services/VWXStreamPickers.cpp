#include "vwx/services/VWXStreamPickers.h"

#include "vcm/VCMException.h"
#include "vcm/VCMFilePath.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/nodes/VWXServerTree.h"

namespace TARNIX::VWX
{

namespace
{
struct TMakers
{
    CStreamPickers::TPanelMaker panel;
    CStreamPickers::TStreamTreeMaker streamTree;
    CStreamPickers::TTabMaker projects;
    CStreamPickers::TTabMaker myTasks;
    CStreamPickers::TReposFolderTreeMaker reposTree;
    CStreamPickers::TWorkspaceFolderTreeMaker workspaceTree;
    CStreamPickers::TStreamDialog streamDialog;
    CStreamPickers::TFolderDialog folderDialog;
};

TMakers& Makers()
{
    static TMakers makers;
    return makers;
}

constexpr int ID_CANCEL = 5101;
} // namespace

// ---- the interface ----

CStreamSelectionInterface::~CStreamSelectionInterface() = default;

bool CStreamSelectionInterface::SetSelection(const VCM::CFilePath& streamPath,
                                             const VCM::CFilePath& folderPath)
{
    VRO::CReposViewProxy* repos = m_pFactory ? m_pFactory->GetRepos() : nullptr;
    if (!repos)
        return false;
    VRO::TStream stream;
    bool found = false;
    {
        CServerProgressScope progress(m_pFactory->GetConnection(), L"Finding the stream...");
        try
        {
            VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
            VRO::CStreamEnum* streams = view.IsOk() ? view->GetStreamEnum() : nullptr;
            // An empty path names no stream (the list's lookup answers true for it).
            found = streams && streamPath.GetItemCount() > 0 &&
                    streams->GetStreamFromPath(streamPath, stream);
        }
        catch (const EBaseException&)
        {
            found = false;
        }
        if (progress.WasCancelled())
            return false;
    }
    if (!found || stream.m_nID == 0)
        return false;
    const unsigned int id = stream.m_nID;
    return SetSelection(id, folderPath);
}

bool CStreamSelectionInterface::IsValidParent(const VRO::TStreamData&, bool)
{
    return false;
}

bool CStreamSelectionInterface::GetSelectedData(VRO::TStreamData&, bool)
{
    return false;
}

bool IStreamSelectionPanel::GetSelectedStream(unsigned int& streamID, unsigned int& itemID)
{
    unsigned int folderID = 0;
    VCM::CFilePath folderPath;
    return GetSelectedStream(streamID, itemID, folderID, folderPath);
}

IStreamFolderTree::~IStreamFolderTree() = default;

IStreamTree::~IStreamTree() = default;

void CStreamPickers::SetStreamTreeMaker(TStreamTreeMaker maker)
{
    Makers().streamTree = std::move(maker);
}

bool CStreamPickers::HasStreamTreeMaker()
{
    return static_cast<bool>(Makers().streamTree);
}

IStreamTree* CStreamPickers::MakeStreamTree(wxWindow* parent, VRO::CReposViewProxy* repository,
                                            long style)
{
    return Makers().streamTree ? Makers().streamTree(parent, repository, style) : nullptr;
}

// ---- the makers ----

void CStreamPickers::SetPanelMaker(TPanelMaker maker)
{
    Makers().panel = std::move(maker);
}

bool CStreamPickers::HasPanelMaker()
{
    return static_cast<bool>(Makers().panel);
}

void CStreamPickers::SetProjectTabMaker(TTabMaker maker)
{
    Makers().projects = std::move(maker);
}

void CStreamPickers::SetMyTasksTabMaker(TTabMaker maker)
{
    Makers().myTasks = std::move(maker);
}

void CStreamPickers::SetFolderTreeMakers(TReposFolderTreeMaker repository,
                                         TWorkspaceFolderTreeMaker workspace)
{
    Makers().reposTree = std::move(repository);
    Makers().workspaceTree = std::move(workspace);
}

void CStreamPickers::SetDialogs(TStreamDialog streams, TFolderDialog folders)
{
    Makers().streamDialog = std::move(streams);
    Makers().folderDialog = std::move(folders);
}

bool CStreamPickers::HasDialogs()
{
    return Makers().streamDialog && Makers().folderDialog;
}

IStreamSelectionPanel* CStreamPickers::MakePanel(wxWindow* parent, CPerspectivePtr perspective,
                                                 CReposNodeFactory* factory, unsigned int flags)
{
    return Makers().panel ? Makers().panel(parent, perspective, factory, flags) : nullptr;
}

CStreamSelectionInterface* CStreamPickers::MakeProjectTab(wxWindow* parent,
                                                          CReposNodeFactory* factory,
                                                          unsigned int flags, VCM::CString& title)
{
    return Makers().projects ? Makers().projects(parent, factory, flags, title) : nullptr;
}

CStreamSelectionInterface* CStreamPickers::MakeMyTasksTab(wxWindow* parent,
                                                          CReposNodeFactory* factory,
                                                          unsigned int flags, VCM::CString& title)
{
    return Makers().myTasks ? Makers().myTasks(parent, factory, flags, title) : nullptr;
}

bool CStreamPickers::HasProjectTabMaker()
{
    return static_cast<bool>(Makers().projects);
}

bool CStreamPickers::HasMyTasksTabMaker()
{
    return static_cast<bool>(Makers().myTasks);
}

IStreamFolderTree* CStreamPickers::MakeFolderTree(wxWindow* parent,
                                                  VRO::CReposViewProxy* repository, bool enabled,
                                                  bool readOnly)
{
    return Makers().reposTree ? Makers().reposTree(parent, repository, enabled, readOnly) : nullptr;
}

IStreamFolderTree* CStreamPickers::MakeFolderTree(wxWindow* parent,
                                                  const VRW::CWorkspacePtr& workspace, bool enabled,
                                                  bool readOnly)
{
    return Makers().workspaceTree ? Makers().workspaceTree(parent, workspace, enabled, readOnly)
                                  : nullptr;
}

bool CStreamPickers::HasFolderTreeMaker()
{
    return Makers().reposTree && Makers().workspaceTree;
}

int CStreamPickers::RunStreamSelection(wxWindow* parent, CReposNodeFactory* factory,
                                       unsigned int& streamID)
{
    return Makers().streamDialog ? Makers().streamDialog(parent, factory, streamID) : ID_CANCEL;
}

int CStreamPickers::RunStreamFolderSelection(wxWindow* parent, VRO::CReposViewProxy* repository,
                                             unsigned int streamID, const VCM::CString& rootText,
                                             VCM::CString& folderPath)
{
    return Makers().folderDialog
               ? Makers().folderDialog(parent, repository, streamID, rootText, folderPath)
               : ID_CANCEL;
}

} // namespace TARNIX::VWX
