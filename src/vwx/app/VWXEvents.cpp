/*
 * Defines the event types the header declares and builds the events that carry them. Each
 * constructor hands wxEvent its own type and window ID 0, so handlers are found by type alone.
 */
#include "vwx/app/VWXEvents.h"

#include "vrm/VRMConnectionProxyBase.h"

namespace TARNIX::VWX
{

// The numbers are assigned at run time, so a handler cannot use them as case labels.
wxDEFINE_EVENT(wxEVT_LOG_MESSAGE, CLogMessageEvent);
wxDEFINE_EVENT(wxEVT_LISTLOG, wxCommandEvent);
wxDEFINE_EVENT(wxEVT_LOGSTATUS, CLogStatusEvent);
wxDEFINE_EVENT(wxEVT_MULTIPROGRESS, CMultiProgressEvent);
wxDEFINE_EVENT(wxEVT_PROGRESSCHANGE, CProgressChangeEvent);

// Cloning the text gives the event its own characters, apart from the poster's string.
CLogMessageEvent::CLogMessageEvent(TLogMessageType type, const wxString& text, bool messageBox)
    : wxEvent(0, wxEVT_LOG_MESSAGE), m_eType(type), m_strText(text.Clone()),
      m_bMessageBox(messageBox)
{
}

CLogStatusEvent::CLogStatusEvent(int info, int warnings, int errors)
    : wxEvent(0, wxEVT_LOGSTATUS), m_nInfo(info), m_nWarnings(warnings), m_nErrors(errors)
{
}

CProgressChangeEvent::CProgressChangeEvent(int value, int range)
    : wxEvent(0, wxEVT_PROGRESSCHANGE), m_nValue(value), m_nRange(range)
{
}

// Sets only the kind; the poster fills in the proxy and the arguments that kind uses.
CMultiProgressEvent::CMultiProgressEvent(TMultiProgressEvtType kind)
    : wxEvent(0, wxEVT_MULTIPROGRESS), m_eKind(kind)
{
}

// Texts are copied deeply: the copy crosses threads.
CMultiProgressEvent::CMultiProgressEvent(const CMultiProgressEvent& other)
    : wxEvent(other), m_oProxy(other.m_oProxy), m_eKind(other.m_eKind),
      m_strText(other.m_strText.wc_str()), m_nValue(other.m_nValue), m_nMaximum(other.m_nMaximum),
      m_bFlag1(other.m_bFlag1), m_bFlag2(other.m_bFlag2)
{
}

} // namespace TARNIX::VWX
