#pragma once

// A listing of the server's streams, folders or revisions asked for on the GUI thread. For
// its length the connection's progress is up with Cancel, and every wait on the server inside
// it lets the program's events run (the windows repaint, the progress dialog takes Cancel,
// Escape and its close box) and ends at the user's cancel (VWXServerWait.h).
//
// The listing ends one of three ways: it ran to its end; the user cancelled it (nothing is
// said, what the server still sends of it is dropped); or it failed (the server refused it,
// or it threw), which is said once, in the main window's log pane, as `failure` with the
// reason when there is one. A node whose producer lists through it keeps its current children
// for the last two (CNode::KeepCurrentChildren), and for an answer that arrived after the node
// was emptied meanwhile (a refresh of a parent let it go while the events ran).

#include "vcm/VCMString.h"

#include <functional>

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VWX
{

class CNode;

enum class EStreamListing
{
    DONE,
    CANCELLED,
    FAILED,
};

// list answers false when the server refused (the reason, if any, already given to `reason`).
EStreamListing RunStreamListing(VRM::IConnectionProxyBase* connection, const wchar_t* text,
                                const std::function<bool(VCM::CString& reason)>& list,
                                const VCM::CString& failure);

// The same for a node's producer: true when the listing came and the node still wants it;
// otherwise the node keeps its current children.
bool RunNodeListing(CNode& node, VRM::IConnectionProxyBase* connection, const wchar_t* text,
                    const std::function<bool(VCM::CString& reason)>& list,
                    const VCM::CString& failure);

} // namespace TARNIX::VWX
