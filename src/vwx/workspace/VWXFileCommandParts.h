#pragma once

// What the file commands of the workspace factory share (VWXWorkspaceFileCommands.cpp,
// VWXWorkspaceFileMove.cpp, VWXWorkspaceFileRevert.cpp): the nodes' paths, the attached
// workspace, and the run of a command's server part through the wait (VWXCommandWait.h).

#include "vcm/VCMArray.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMRefCounted.h"
#include "vcm/VCMString.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/nodes/VWXNodePtr.h"
#include "vwxworkspace/VWXCommandWait.h"

#include <functional>
#include <utility>
#include <vector>

namespace TARNIX::VRW
{
class CChangeProxy;
}

namespace TARNIX::VWX::FileCmd
{

// Shown in the main window's message list; nothing without one.
void Warn(const VCM::CString& text);

// The change proxy's calls whose refusals the user is told with their reason.
enum class TRefusedCall
{
    ADD_FILE,   // "Failed to add file '%s' - "
    ADD_FOLDER, // "Failed to add folder '%s' - "
    EDIT,       // "Failed to edit file '%s' - "
    CHECKIN,    // "Failed to checkin file '%s' - "
};
// The warning for a refusal: the call's head with the disk path, then the reason the result
// code (VRWFileResult.h, and 13 for a file of a static shared folder) gives, "an unexpected
// error occurred" for a code without one.
VCM::CString RefusalText(TRefusedCall call, unsigned int result, const VCM::CString& path);
// The workspace attached for a command; empty when it cannot be.
VRW::CWorkspacePtr Attached(const VCM::TObjectRef<VRW::CWorkspace>& workspace);
// The workspace node a local-changeset item stands for; the node itself otherwise.
CNodePtr Linked(const CNodePtr& node);
// The item path of a file or folder node; null for other nodes.
const VCM::CFilePath* PathOfNode(const CNodePtr& node);
// An entry of the disk: lstat succeeds.
bool ExistsOnDisk(const VCM::CString& path);

// What a command's server part leaves for the GUI thread. Written by the work only.
struct TServerResult
{
    std::vector<VCM::CString> m_aWarnings; // shown in order once the work is over
    std::vector<VCM::CString> m_aErrors;   // shown after them, as errors of the connection
    VCM::CArray<VCM::CFilePath> m_aDone;   // the paths the command did
    bool m_bCommitted = false;             // the records were committed
    bool m_bLocked = false;                // a file was locked by another developer
    bool m_bFailed = false;                // a step failed and stopped the command
    bool m_bRecorded = false;              // something was recorded
};
// The server part: it makes its own change proxy (lock pull on), records and commits unless
// cancelled or failed. It captures what it needs by value and never touches nodes, factories
// or windows.
using TServerWork = std::function<void(VRW::CWorkspacePtr& workspace, CCommandWait::CRun& run,
                                       TServerResult& result)>;
// The work's change proxy, pulling what other clients lock first; null without one.
VCM::TObjectInvokeRef<VRW::CChangeProxy> WorkProxy(VRW::CWorkspacePtr& workspace);
// Commits unless the wait was cancelled (a cancelled proxy goes uncommitted).
void CommitUnlessCancelled(VRW::CChangeProxy& proxy, CCommandWait::CRun& run,
                           TServerResult& result);
// Runs the work through the wait and shows its warnings; false unless it ran to its end
// (cancelled, refused while another long task holds the workspace, or failed by exception,
// which is reported as "<failureText> - <reason>.").
bool RunServerPart(const VCM::TObjectRef<VRW::CWorkspace>& workspace, const VCM::CString& title,
                   const VCM::CString& failureText, TServerWork work, TServerResult& result);

// Records the type for each file (ID, path) through one change proxy and one commit, in the
// background while the window waits; false (after telling the user of a database failure)
// when nothing was committed.
bool RecordFileTypes(const VCM::TObjectRef<VRW::CWorkspace>& workspace,
                     const std::vector<std::pair<unsigned int, VCM::CFilePath>>& files,
                     const VCM::CString& type);

} // namespace TARNIX::VWX::FileCmd
