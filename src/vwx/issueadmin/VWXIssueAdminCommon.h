#pragma once
// What the issue administration windows share: their message boxes, the main window's error
// and warning display, and server calls made under the connection's progress.

#include "vcm/VCMString.h"

#include <functional>

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VWX
{

// A refusal of what the administrator entered: OK, exclamation icon, no caption.
void AdminRefuse(const VCM::CString& text);
// The main window's error and warning displays (nothing without a main window).
void AdminError(const VCM::CString& text);
void AdminWarning(const VCM::CString& text);
// A server call under the connection's progress, pumping and cancellable: false when the user
// cancelled or the call failed (`error` then says why, also for a cancel), true once it
// ran.
bool AdminCall(VRM::IConnectionProxyBase* proxy, const wchar_t* text,
               const std::function<void()>& call, VCM::CString& error);

} // namespace TARNIX::VWX
