#pragma once

// The message-box styles the program shows (CApplication::DisplayMessage, CMessageBoxBase):
// the toolkit's style bits, combined once here.

#include <wx/defs.h>

namespace TARNIX::VWX
{

inline constexpr long MSGBOX_WARNING = wxOK | wxICON_EXCLAMATION;                      // 0x104
inline constexpr long MSGBOX_WARNING_CENTRED = MSGBOX_WARNING | wxCENTRE;              // 0x105
inline constexpr long MSGBOX_ERROR = wxOK | wxICON_ERROR;                              // 0x204
inline constexpr long MSGBOX_WARNING_OK_CANCEL = wxOK | wxCANCEL | wxICON_EXCLAMATION; // 0x114
inline constexpr long MSGBOX_WARNING_YES_NO = wxYES_NO | wxICON_EXCLAMATION;           // 0x10A
inline constexpr long MSGBOX_INFORMATION = wxOK | wxICON_INFORMATION;                  // 0x804
inline constexpr long MSGBOX_OK_CANCEL_QUESTION = wxOK | wxCANCEL | wxICON_QUESTION;   // 0x414
inline constexpr long MSGBOX_YES_NO_QUESTION = wxYES_NO | wxICON_QUESTION;             // 0x40A
// No is the default button.
inline constexpr long MSGBOX_YES_NO_DEFAULT_NO = MSGBOX_YES_NO_QUESTION | wxNO_DEFAULT; // 0x48A
inline constexpr long MSGBOX_YES_NO_CANCEL_DEFAULT_NO =
    MSGBOX_YES_NO_DEFAULT_NO | wxCANCEL; // 0x49A

} // namespace TARNIX::VWX
