#pragma once

// What the issue views' windows share: their message boxes, the main window as the parent of
// their dialogs, and the server calls they make under the connection's pumping, cancellable
// progress with the repository view and the connection online.

#include "vcm/VCMRefCounted.h"
#include "vcm/VCMString.h"
#include "vwx/dialogs/VWXMsgBoxStyles.h"

#include <functional>

class wxWindow;

namespace TARNIX::VRM
{
class CConnection;
class CMsgTarget;
} // namespace TARNIX::VRM

namespace TARNIX::VRO
{
class CReposView;
}

namespace TARNIX::VWX
{

class CReposNodeFactory;

// Message box styles of these windows.
constexpr long ISSUE_MSG_WARNING = MSGBOX_WARNING;
constexpr long ISSUE_MSG_ERROR = MSGBOX_ERROR;
constexpr long ISSUE_MSG_DELETE = MSGBOX_YES_NO_DEFAULT_NO;
constexpr long ISSUE_MSG_ASK = MSGBOX_YES_NO_QUESTION;

wxWindow* IssuesMainWindow();
// Through the application's message function: no caption and no never-ask-again key unless
// given; the answer is the toolkit's button ID.
int IssueMessage(const VCM::CString& text, long style = ISSUE_MSG_WARNING,
                 wxWindow* parent = nullptr, const VCM::CString& caption = VCM::CString(),
                 const VCM::CString& key = VCM::CString());

using TIssueConnection = VCM::TObjectInvokeRef<VRM::CConnection>;

// The repository's connection as it is now; empty unless connected. Never connects.
TIssueConnection IssuesConnectionNow(CReposNodeFactory* factory);
// The connection's user ID; 0 without a connection.
unsigned int IssuesUserID(CReposNodeFactory* factory);

// One piece of server work of a command or a refresh, under the connection's progress: the
// online repository view and connection are taken (connecting first when the proxy connects
// by itself) and handed to work. False when either is missing (offline then set), when the
// user cancelled (cancelled then set: the server may still carry out what was sent) or when
// the call failed.
bool RunIssueCall(CReposNodeFactory* factory, const wchar_t* text,
                  const std::function<void(VRO::CReposView&, VRM::CConnection&)>& work,
                  bool* offline = nullptr, bool* cancelled = nullptr);

// One of the connection's lists as its class; empty when it is another or missing.
template <class TList>
VCM::TObjectInvokeRef<TList> IssueListOf(VCM::TObjectInvokeRef<VRM::CMsgTarget> list)
{
    return list.template DynamicCast<TList>();
}

} // namespace TARNIX::VWX
