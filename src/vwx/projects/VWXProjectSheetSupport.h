#pragma once

// What the project item sheets share: controls found by their layout names, the proposals of
// the next release or version name, the web address a click in a description marks, the
// frame's messages, the user's project rights and the sheets' server calls under the
// connection's cancellable progress.

#include "vcm/VCMString.h"

#include <wx/window.h>
#include <wx/xrc/xmlres.h>

#include <functional>

class wxTextCtrl;
class wxTextUrlEvent;

namespace TARNIX::VRO
{
class TStreamDataUser;
}

namespace TARNIX::VWX
{

class CReposNodeFactory;

template <class T>
T* FindCtrl(wxWindow* parent, const char* name)
{
    return parent ? dynamic_cast<T*>(parent->FindWindow(XRCID(name))) : nullptr;
}

// The next name after `name`: its trailing run of digits counted up by one as a decimal text
// (leading zeros dropped, any length), else "<name> (2)".
VCM::CString ProposeNextName(const VCM::CString& name);
// The first release name under a version of that name: "<name> Release 1" when it does not
// end in a digit, else "Release <trailing digits and points>.0".
VCM::CString ProposeReleaseName(const VCM::CString& versionName);

// The address the user clicked in a description: exactly the marked characters [start, end)
// of the text; empty when the range lies outside the text.
VCM::CString MarkedURL(const VCM::CString& text, long start, long end);
// Whether an address may go to the browser: http and https only (the text is other users').
bool IsWebAddress(const VCM::CString& url);
// A left click on an address in the text: the address goes to the browser when it is a web
// address, else the user is told why not. Other mouse events do nothing.
void OpenClickedURL(wxTextCtrl* text, wxTextUrlEvent& event);

// The main window's messages; nothing without one.
void SheetWarning(const VCM::CString& text);
void SheetInfo(const VCM::CString& text);
void SheetError(const VCM::CString& text);

// The user's project rights for the factory's repository, from the access word the connection
// knows; false (the rights left empty) while not connected.
bool GetSheetUser(CReposNodeFactory* factory, VRO::TStreamDataUser& user);

// A server call of a sheet under the connection's cancellable progress; false when the user
// cancelled (cancelled then set: the server may still carry out what was sent) or the call
// raised an error.
bool RunSheetCall(CReposNodeFactory* factory, const wchar_t* text,
                  const std::function<void()>& call, bool* cancelled = nullptr);

} // namespace TARNIX::VWX
