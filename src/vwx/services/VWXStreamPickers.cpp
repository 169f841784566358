/*
 * Connects callers that need a stream or folder picker with the window families that supply one,
 * and holds the fallback answers of the picker interfaces. Each Make, Run and Has function looks
 * up the current services' group of slots, tests the slot it needs and forwards its arguments
 * unchanged. An empty slot gives null or the Cancel result. Selecting a stream by path is done
 * here as well: the path is turned into an ID through the repository, and the ID overload does the
 * rest.
 */
#include "vwx/services/VWXStreamPickers.h"
#include "vwx/services/VWXServices.h"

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
// Asks the services anew at each call, so an exchanged set takes effect at once. The group is made
// empty on the first ask, which is why slots are tested but the group is not.
CStreamPickerMakers& Makers()
{
    return Services().Get<CStreamPickerMakers>();
}

// Equals the dialogs' own Cancel result, so a caller handles a missing dialog and a cancelled one
// in the same way.
constexpr int ID_CANCEL = 5101;
} // namespace

// ---- the interface ----

CStreamSelectionInterface::~CStreamSelectionInterface() = default;

// False when there is no repository, the path names no stream, the lookup fails or the user
// cancels; the current selection is not touched in those cases.
bool CStreamSelectionInterface::SetSelection(const VCM::CFilePath& streamPath,
                                             const VCM::CFilePath& folderPath)
{
    VRO::CReposViewProxy* repos = m_pFactory ? m_pFactory->GetRepos() : nullptr;
    if (!repos)
        return false;
    VRO::TStream stream;
    bool found = false;
    {
        // The block ends the progress before the selection by ID starts.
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
            // A failed lookup counts as a stream not found; the exception goes no further.
            found = false;
        }
        // Cancelling wins even when the stream was found, and has to be asked while the progress
        // still exists.
        if (progress.WasCancelled())
            return false;
    }
    // ID 0 means no stream, so a lookup that succeeded with it is refused too.
    if (!found || stream.m_nID == 0)
        return false;
    const unsigned int id = stream.m_nID;
    return SetSelection(id, folderPath);
}

bool CStreamSelectionInterface::IsValidParent(const VRO::TStreamData&, bool)
{
    return false;
}

// The data is left as it came in, so callers must check the result before reading it.
bool CStreamSelectionInterface::GetSelectedData(VRO::TStreamData&, bool)
{
    return false;
}

// Runs the full query and drops the folder's ID and path.
bool IStreamSelectionPanel::GetSelectedStream(unsigned int& streamID, unsigned int& itemID)
{
    unsigned int folderID = 0;
    VCM::CFilePath folderPath;
    return GetSelectedStream(streamID, itemID, folderID, folderPath);
}

IStreamFolderTree::~IStreamFolderTree() = default;

IStreamTree::~IStreamTree() = default;

bool CStreamPickers::HasStreamTreeMaker()
{
    return static_cast<bool>(Makers().m_fStreamTree);
}

IStreamTree* CStreamPickers::MakeStreamTree(wxWindow* parent, VRO::CReposViewProxy* repository,
                                            long style, unsigned int streamID)
{
    return Makers().m_fStreamTree ? Makers().m_fStreamTree(parent, repository, style, streamID)
                                  : nullptr;
}

// ---- the makers ----

bool CStreamPickers::HasPanelMaker()
{
    return static_cast<bool>(Makers().m_fPanel);
}

// Replaces both slots together; an empty function passed for one clears it.
void CStreamPickerMakers::SetFolderTreeMakers(CStreamPickers::TReposFolderTreeMaker repository,
                                              CStreamPickers::TWorkspaceFolderTreeMaker workspace)
{
    m_fReposFolderTree = std::move(repository);
    m_fWorkspaceFolderTree = std::move(workspace);
}

void CStreamPickerMakers::SetDialogs(CStreamPickers::TStreamDialog streams,
                                     CStreamPickers::TFolderDialog folders)
{
    m_fStreamDialog = std::move(streams);
    m_fFolderDialog = std::move(folders);
}

// Needs both dialogs. With the stream dialog alone this is false, yet RunStreamSelection would
// still open it.
bool CStreamPickers::HasDialogs()
{
    return Makers().m_fStreamDialog && Makers().m_fFolderDialog;
}

IStreamSelectionPanel* CStreamPickers::MakePanel(wxWindow* parent, CPerspectivePtr perspective,
                                                 CReposNodeFactory* factory, unsigned int flags)
{
    return Makers().m_fPanel ? Makers().m_fPanel(parent, perspective, factory, flags) : nullptr;
}

// Without a maker, `title` keeps the caller's text.
CStreamSelectionInterface* CStreamPickers::MakeProjectTab(wxWindow* parent,
                                                          CReposNodeFactory* factory,
                                                          unsigned int flags, VCM::CString& title)
{
    return Makers().m_fProjectTab ? Makers().m_fProjectTab(parent, factory, flags, title) : nullptr;
}

CStreamSelectionInterface* CStreamPickers::MakeMyTasksTab(wxWindow* parent,
                                                          CReposNodeFactory* factory,
                                                          unsigned int flags, VCM::CString& title)
{
    return Makers().m_fMyTasksTab ? Makers().m_fMyTasksTab(parent, factory, flags, title) : nullptr;
}

bool CStreamPickers::HasProjectTabMaker()
{
    return static_cast<bool>(Makers().m_fProjectTab);
}

bool CStreamPickers::HasMyTasksTabMaker()
{
    return static_cast<bool>(Makers().m_fMyTasksTab);
}

IStreamFolderTree* CStreamPickers::MakeFolderTree(wxWindow* parent,
                                                  VRO::CReposViewProxy* repository, bool enabled,
                                                  bool readOnly)
{
    return Makers().m_fReposFolderTree
               ? Makers().m_fReposFolderTree(parent, repository, enabled, readOnly)
               : nullptr;
}

IStreamFolderTree* CStreamPickers::MakeFolderTree(wxWindow* parent,
                                                  const VRW::CWorkspacePtr& workspace, bool enabled,
                                                  bool readOnly)
{
    return Makers().m_fWorkspaceFolderTree
               ? Makers().m_fWorkspaceFolderTree(parent, workspace, enabled, readOnly)
               : nullptr;
}

// True only when both variants can be made, so a caller need not know which overload it will use.
bool CStreamPickers::HasFolderTreeMaker()
{
    return Makers().m_fReposFolderTree && Makers().m_fWorkspaceFolderTree;
}

int CStreamPickers::RunStreamSelection(wxWindow* parent, CReposNodeFactory* factory,
                                       unsigned int& streamID)
{
    return Makers().m_fStreamDialog ? Makers().m_fStreamDialog(parent, factory, streamID)
                                    : ID_CANCEL;
}

// When 5101 comes from the empty slot, `folderPath` is unchanged; an empty path after 5100 is a
// real choice, the stream's top.
int CStreamPickers::RunStreamFolderSelection(wxWindow* parent, VRO::CReposViewProxy* repository,
                                             unsigned int streamID, const VCM::CString& rootText,
                                             VCM::CString& folderPath)
{
    return Makers().m_fFolderDialog
               ? Makers().m_fFolderDialog(parent, repository, streamID, rootText, folderPath)
               : ID_CANCEL;
}

} // namespace TARNIX::VWX
