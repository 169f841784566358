#pragma once

#include "vcm/VCMString.h"

namespace TARNIX::VRO
{

// The program's per-user settings files, all in the user's configuration folder
// (VCM::GetUserConfigDir), and the move of what older releases left in the home folder.
//
// Older releases wrote "<home>/tarnix-clientrc" (the options), "<home>/.tarnixrc" (window
// state), "<home>/.TARNIX Client" (external-application and view settings) and kept their
// databases in "<home>/.tarnix". Each of them moves once to its new place: the three files
// into the configuration folder as "tarnix-clientrc", "tarnixrc" and "TARNIX Client", the
// database folder to the data folder (VCM::GetAppDataDir). An item moves only when its new
// place is free: what is already there is never replaced, and the old item then stays where it
// is. When the database folder moves, the options' stored database folder follows it if it
// named the old one.

// File names inside the configuration folder.
extern const wchar_t* const kOptionsFileName; // the client options
extern const wchar_t* const kStateFileName;   // window and dialog state
extern const wchar_t* const kAppsFileName;    // external applications, view settings

// The full path of one settings file. The first call for a home and a set of base folders
// makes the configuration folder (0700) and moves the old items (MoveOldUserFiles).
VCM::CString UserSettingsFile(const wchar_t* name);

// Moves the old items to their new places as described above; the number of items moved.
int MoveOldUserFiles();

} // namespace TARNIX::VRO
