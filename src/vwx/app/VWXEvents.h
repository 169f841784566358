#pragma once

// The program's own toolkit event types, taken once at start-up, and the events that carry
// messages and progress from any thread to the GUI thread. Events are posted (the toolkit's
// pending-event queue is safe from any thread) and copied by Clone.

#include "vcm/VCMString.h"
#include "vrm/VRMConnectionProxyBase.h"

#include <wx/event.h>

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VWX
{

class CLogMessageEvent;
class CLogStatusEvent;
class CMultiProgressEvent;
class CProgressChangeEvent;

wxDECLARE_EVENT(wxEVT_LOG_MESSAGE, CLogMessageEvent);
// The log window's own list events and the perspectives' resize events; their event classes
// belong to the log window and the perspectives.
wxDECLARE_EVENT(wxEVT_LISTLOG, wxCommandEvent);
wxDECLARE_EVENT(wxEVT_LOGSTATUS, CLogStatusEvent);
wxDECLARE_EVENT(wxEVT_MULTIPROGRESS, CMultiProgressEvent);
wxDECLARE_EVENT(wxEVT_PROGRESSCHANGE, CProgressChangeEvent);

// Kinds of a log message.
enum TLogMessageType : int
{
    LOG_MESSAGE_INFO = 0,
    LOG_MESSAGE_WARNING = 1,
    LOG_MESSAGE_ERROR = 2,
    LOG_MESSAGE_NOTIFICATION = 3,
};

// One message for the main window's log, posted to the main window from any thread.
class CLogMessageEvent : public wxEvent
{
public:
    CLogMessageEvent(TLogMessageType type = LOG_MESSAGE_INFO, const wxString& text = wxString(),
                     bool messageBox = false);
    wxEvent* Clone() const override { return new CLogMessageEvent(*this); }

    TLogMessageType m_eType; // what kind of message
    wxString m_strText;      // the message as shown (a deep copy; see Clone)
    bool m_bMessageBox;      // an error shown in a message box rather than the log
};

// The log's message counts, for the status bars.
class CLogStatusEvent : public wxEvent
{
public:
    CLogStatusEvent(int info = 0, int warnings = 0, int errors = 0);
    wxEvent* Clone() const override { return new CLogStatusEvent(*this); }

    int m_nInfo;     // information messages in the log
    int m_nWarnings; // warnings in the log
    int m_nErrors;   // errors in the log
};

// Step progress for the status bars: value -1 (or below 0) ends it, 0 is busy without a
// measure, 1 and more a position in range.
class CProgressChangeEvent : public wxEvent
{
public:
    CProgressChangeEvent(int value = -1, int range = -1);
    wxEvent* Clone() const override { return new CProgressChangeEvent(*this); }

    int m_nValue; // position; below 0: ended
    int m_nRange; // range of the step
};

// Which progress operation a posted progress event repeats on the GUI thread.
enum TMultiProgressEvtType : int
{
    MULTIPROGRESS_BEGIN = 0,            // OnMultiProgressBegin(text, maximum)
    MULTIPROGRESS_END = 1,              // OnMultiProgressEnd()
    MULTIPROGRESS_STEP_BEGIN = 2,       // OnProgressBegin(text, maximum, flag1, flag2)
    MULTIPROGRESS_STEP_UPDATE = 3,      // OnProgressUpdate(value, text)
    MULTIPROGRESS_STEP_END = 4,         // OnProgressEnd()
    MULTIPROGRESS_SET_ALLOW_CANCEL = 5, // OnProgressSetAllowCancel(flag1)
    MULTIPROGRESS_SET_DO_CANCEL = 6,    // OnProgressSetDoCancel(flag1)
};

// A progress call made on a worker thread, carried to the GUI thread. The reference keeps the
// proxy alive until the event has been handled.
class CMultiProgressEvent : public wxEvent
{
public:
    explicit CMultiProgressEvent(TMultiProgressEvtType kind = MULTIPROGRESS_BEGIN);
    CMultiProgressEvent(const CMultiProgressEvent& other);
    wxEvent* Clone() const override { return new CMultiProgressEvent(*this); }

    VCM::TObjectInvokeRef<VRM::IConnectionProxyBase> m_oProxy; // the proxy to call back
    TMultiProgressEvtType m_eKind;                             // which call
    VCM::CString m_strText; // message or step text; empty is passed on as none
    int m_nValue = 0;       // position of an update
    int m_nMaximum = 0;     // number of steps, or range of a step
    bool m_bFlag1 = false;  // allow cancel (kind 2), the flag of kinds 5 and 6
    bool m_bFlag2 = false;  // show at once (kind 2)
};

// What the main window needs of a proxy to hand a progress event back to it.
class IMultiProgressHandler
{
public:
    virtual void OnMultiProgress(CMultiProgressEvent& event) = 0;

protected:
    ~IMultiProgressHandler() = default;
};

} // namespace TARNIX::VWX
