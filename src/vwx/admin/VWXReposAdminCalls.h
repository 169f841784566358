#pragma once

// The server calls of the repository and global property sheets: each run under the
// connection's progress, pumping and cancellable, on the repository's online view or the
// server's connection; the sheets' warning box.

#include "vcm/VCMString.h"

#include <functional>

namespace TARNIX::VRM
{
class CConnection;
class IConnectionProxyBase;
} // namespace TARNIX::VRM

namespace TARNIX::VRO
{
class CReposView;
class CReposViewProxy;
} // namespace TARNIX::VRO

namespace TARNIX::VWX
{

// False without a view (offline: nothing waits), when a call threw or the user cancelled
// (then `cancelled`, when given, is set).
bool RunOnReposView(VRO::CReposViewProxy* repos, const wchar_t* text,
                    const std::function<void(VRO::CReposView& view)>& work,
                    bool* cancelled = nullptr);
// The same on the server's connection.
bool RunOnConnection(VRM::IConnectionProxyBase* proxy, const wchar_t* text,
                     const std::function<void(VRM::CConnection& connection)>& work);
// A box with OK and the warning icon, no caption.
void AdminWarn(const VCM::CString& text);
// The server is known to be at least that version; never connects to learn it.
bool KnownVersionAtLeast(VRM::IConnectionProxyBase* proxy, int major, int minor);

} // namespace TARNIX::VWX
