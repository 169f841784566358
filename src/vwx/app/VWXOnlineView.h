#pragma once

// The online view of a repository for a lookup of the GUI thread: only over a connection that
// is up (a lookup never connects), and made cancellable (RunCancellableLookup, "Connecting to
// the repository"). Empty when the repository or the connection is missing, the connection is
// down, or the user cancelled.

#include "vcm/VCMRefCounted.h"

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VRO
{
class CReposView;
class CReposViewProxy;
} // namespace TARNIX::VRO

namespace TARNIX::VWX
{

VCM::TObjectInvokeRef<VRO::CReposView> ConnectedOnlineView(VRO::CReposViewProxy* repos,
                                                           VRM::IConnectionProxyBase* connection);
// The same over the repository's own connection.
VCM::TObjectInvokeRef<VRO::CReposView> ConnectedOnlineView(VRO::CReposViewProxy* repos);

} // namespace TARNIX::VWX
