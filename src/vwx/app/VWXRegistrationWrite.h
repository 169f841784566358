#pragma once

// A write of the server registrations run on a thread of its own, so that a wait for the
// connection database's lock (another program writing it) never holds the windows. A write
// still waiting after a moment shows a window with a moving bar and Cancel; Cancel asks the
// write to end its wait, and the window closes once the write has ended either way.

#include "vrm/VRMServerInfo.h"

#include <functional>

class wxString;
class wxWindow;

namespace TARNIX::VWX
{

// The write is given the test it asks between the slices of its wait. False when it failed or
// the user ended the wait (`cancelled` then set).
bool WriteRegistration(wxWindow* parent, const wxString& title,
                       const std::function<bool(const VRM::CServerInfo::TKeepWaiting&)>& write,
                       bool& cancelled);

// Makes the registration the only default, written as above from a copy that the record takes
// once written; false when that failed or the user ended the wait.
bool SetServerAsDefault(VRM::CServerInfo& info);

} // namespace TARNIX::VWX
