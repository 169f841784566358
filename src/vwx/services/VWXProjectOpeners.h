#pragma once

// The windows that the commands of a project item node open and that other families bring:
// the sheets that create features, tasks, versions and releases, the picker of a new parent,
// the item's property sheet and the user selection of an assignment. Each is set once at
// start-up by its family; a command whose window has no opener is disabled. Web addresses of
// items go through one launcher, which the tests replace.

#include "vcm/VCMArray.h"
#include "vcm/VCMString.h"
#include "vrm/VRMPerspectivePtr.h"
#include "vwx/nodes/VWXNodePtr.h"

#include <functional>

class wxWindow;

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}
namespace TARNIX::VRO
{
class TStreamData;
struct TChange;
} // namespace TARNIX::VRO

namespace TARNIX::VWX
{

class CReposNodeFactory;
class CStreamNodeFactory;

struct CProjectOpeners
{
    // The new feature sheet below the parent item (`folder`: a project folder); its result
    // (5100 OK).
    using TNewFeature = std::function<int(wxWindow* parent, CStreamTypeNodePtr item, bool folder)>;
    // The new task sheet below the parent item: its result; `reopen` tells whether the user
    // asked for another sheet after this one ("New on OK").
    using TNewTask = std::function<int(wxWindow* parent, CStreamTypeNodePtr item,
                                       unsigned int ownerID, bool advanced, bool& reopen)>;
    // The new version sheet from the item: its result; on OK `newID` is the new version's ID.
    using TNewVersion = std::function<int(wxWindow* parent, CStreamTypeNodePtr item,
                                          unsigned int changeRef, unsigned int& newID)>;
    // The new release sheet below the item: its result.
    using TNewRelease =
        std::function<int(wxWindow* parent, CStreamTypeNodePtr item, unsigned int option)>;
    // The picker of a project item (mode 0 new parent of an item, 1 of a project, 2 of a
    // version): its result; on OK `chosen` is the chosen item's record.
    using TSelectItem =
        std::function<int(wxWindow* parent, const VRO::TStreamData& item,
                          CReposNodeFactory* factory, int mode, VRO::TStreamData& chosen)>;
    // The item's property sheet (of `item`; `owner` the list node it was opened from, else
    // empty): its result.
    using TProperties = std::function<int(wxWindow* parent, CReposNodeFactory* factory,
                                          CStreamTypeNodePtr item, CStreamTypeNodePtr owner)>;
    // The user and group selection of an assignment, with the IDs preselected: its result; on
    // OK the chosen user's ID (0 none) and group's ID (0 none).
    using TSelectUser = std::function<int(wxWindow* parent, VRM::IConnectionProxyBase* connection,
                                          const VCM::CArray<unsigned int>& preselected, bool groups,
                                          unsigned int& userID, unsigned int& groupID)>;
    // The workspace selection of an item with a stream (the user picks or makes the workspace
    // to work on it in), and the new workspace sheet of an item when the user has none.
    using TWorkspaceSelection = std::function<void(wxWindow* parent, CReposNodeFactory* factory,
                                                   unsigned int streamID, unsigned int itemID)>;
    using TItemWorkspace = std::function<void(wxWindow* parent, CReposNodeFactory* factory,
                                              const VRO::TStreamData& item)>;
    // The completion of a feature: the merge of the feature's stream into the stream of its
    // nearest ancestor that has one, which marks the feature completed (the family of the
    // merge windows brings it).
    using TCompleteFeature =
        std::function<void(CPerspectivePtr psp, CReposNodeFactory* factory,
                           const VRO::TStreamData& feature, const VRO::TStreamData& ancestor)>;
    // The wizard that puts a local folder under version control in the stream of a project
    // item, making that stream when the item has none yet: true when it imported.
    using TImportItemFiles = std::function<bool(wxWindow* parent, CReposNodeFactory* factory,
                                                const VRO::TStreamData& item)>;
    // Opens a web address in the system's browser; true when it was handed on.
    using TOpenURL = std::function<bool(const VCM::CString& url)>;
    static bool OpenInDefaultBrowser(const VCM::CString& url);
    // The attachment list of an item is the issue family's files node (asked of the factory
    // with the task flag): whether it holds changes not yet sent, and sending them for the
    // item (true when nothing was left to send or all of it was taken; the unsent stay).
    using TFilesPending = std::function<bool(CNodePtr files)>;
    using TCommitFiles = std::function<bool(CNodePtr files, unsigned int itemID)>;
    // The modal changeset window of a submitted changeset of the factory's stream (View
    // Changeset of an item's history): its result.
    using TViewChangeset = std::function<int(wxWindow* parent, CStreamNodeFactory* factory,
                                             const VRO::TChange& change)>;

    TNewFeature m_fNewFeature;
    TNewTask m_fNewTask;
    TNewVersion m_fNewVersion;
    TNewRelease m_fNewRelease;
    TSelectItem m_fSelectItem;
    TProperties m_fProperties;
    TSelectUser m_fSelectUser;
    TWorkspaceSelection m_fWorkspaceSelection;
    TItemWorkspace m_fItemWorkspace;
    TCompleteFeature m_fCompleteFeature;
    TImportItemFiles m_fImportItemFiles;
    // The system's default browser unless set.
    TOpenURL m_fOpenURL = &OpenInDefaultBrowser;
    // Set with the files node's maker; without them an item sheet has no attachments.
    TFilesPending m_fFilesPending;
    TCommitFiles m_fCommitFiles;
    // Set by the changesets' family.
    TViewChangeset m_fViewChangeset;
};

} // namespace TARNIX::VWX
