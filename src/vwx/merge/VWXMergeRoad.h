#pragma once

// A merge into a workspace as one background task, the road both workspace merge wizards
// take: the workspace is brought up to date, the server's merge object is made and set up,
// the merge is recorded as a pending merge changeset and finalised, and the pending merge
// changeset this merge made is looked for. The server calls run on the task's thread over a
// clone of the connection; the completion part runs on the GUI thread. Whatever goes wrong,
// the merge object is cleaned up; an exception ends the road with its text.

#include "vcm/VCMRefCounted.h"
#include "vcm/VCMString.h"

#include <functional>
#include <memory>

class wxWindow;

namespace TARNIX::VRM
{
class IConnectionProxyBase;
class CMultiProgressBarAuto;
} // namespace TARNIX::VRM
namespace TARNIX::VRO
{
class CMergeState;
class CReposView;
class CReposViewProxy;
struct TChange;
enum TIntegType : int;
} // namespace TARNIX::VRO
namespace TARNIX::VRW
{
class CWorkspace;
}

namespace TARNIX::VWX
{

struct TWorkspaceMerge
{
    TWorkspaceMerge();
    ~TWorkspaceMerge();

    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace;
    VRO::TIntegType m_eIntegType;
    VCM::CString m_strTitle; // of the progress, 7 steps
    // Sets the merge object up, between its making and its start (on the task's thread).
    std::function<void(VRO::CReposView& view, VRO::CMergeState& merge)> m_fSetUp;

    // The outcome.
    bool m_bUpdated = false;                // the update succeeded without conflicts
    bool m_bMerged = false;                 // recorded and finalised
    std::unique_ptr<VRO::TChange> m_pMerge; // the pending merge changeset it made; null: none
    VCM::CString m_strError;                // an exception's text
    bool m_bCancelled = false;              // the user ended it at the progress

    // Kept by the task.
    VRO::CReposViewProxy* m_pPrevious = nullptr; // the workspace's own view
    VCM::TObjectInvokeRef<VRM::IConnectionProxyBase> m_oClone;
    std::unique_ptr<VRM::CMultiProgressBarAuto> m_pProgress; // the GUI's steps
};

// Starts the road; done runs on the GUI thread once it has ended (also when the task's
// thread could not start). The workspace has its own view back before done runs.
void StartWorkspaceMerge(wxWindow* parent, std::unique_ptr<TWorkspaceMerge> merge,
                         VRM::IConnectionProxyBase* connection,
                         std::function<void(TWorkspaceMerge&)> done);

} // namespace TARNIX::VWX
