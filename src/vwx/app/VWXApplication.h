#pragma once

// The application object: start-up and shut-down of the GUI program, the command workers, the
// wait count and its busy cursor, the work deferred to idle time, the pumping of server
// connections and the one function that shows message boxes.
//
// Waits. Every operation that makes the user wait holds units of the wait count: directly
// (Increment/DecrementWaitCount), through CAppDisabler, through a server method call or a
// background task. Each holder gives back exactly the units it took; nothing else clears the
// count. While the count is above 0 idle time pumps no connection and runs no deferred work,
// so a worker's connection and the nodes it uses are never touched under it. The count is
// atomic and may be changed on any thread; the busy cursor belongs to the GUI thread.
//
// Connection events arriving while another is being dispatched wait in a queue and are
// delivered, in order, when that dispatch ends; "written" events of one connection that follow
// one another there wait as one.

#include "vcm/VCMArray.h"
#include "vcm/VCMMutex.h"
#include "vrm/VRMAppHooks.h"
#include "vrm/VRMConnection.h"
#include "vwx/app/VWXApplicationBase.h"
#include "vwx/nodes/VWXNodePtr.h"

#include <wx/filesys.h>
#include <wx/intl.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <atomic>
#include <memory>

class wxEventFilter;
class wxWindowDisabler;

namespace TARNIX::MCE
{
class CProviderList;
}
namespace TARNIX::VRM
{
class CConnectDB;
}

namespace TARNIX::VWX
{

class CFrameBase;
class CServices;
class ICommandWorker;
class IWndDetail;

// What the entry point gives the application: the maker of the main window at start-up; null:
// the program has no main window of its own yet and start-up ends after the resources are set
// up.
struct CApplicationMakers
{
    CFrameBase* (*m_pFrameFactory)() = nullptr;
};

class CApplication : public CApplicationBase, public VRM::IAppHooks
{
public:
    CApplication();
    ~CApplication() override;

    bool OnInit() override;
    int OnExit() override;
    // The converter plug-ins, loaded on the first ask; the application keeps the list until
    // exit.
    MCE::CProviderList* GetProviderList();
    bool HasProviderList() const { return m_pProviderList != nullptr; }
    // Shut-down's release of what the process pools: idle stream compressors and the
    // provider list (its plug-ins are unloaded).
    void ReleasePooledResources();
    void OnFatalException() override;
    bool OnExceptionInMainLoop() override { return true; }

    // The openers, makers and hooks the families lent at start-up (VWXServices.h); made empty
    // with the application.
    CServices& GetServices() { return *m_pServices; }
    // Puts another set in place of the application's and hands back the one it held (a test
    // case runs with a fresh set and puts the outer one back at its end).
    std::unique_ptr<CServices> ExchangeServices(std::unique_ptr<CServices> services);
    // The language the locale is started with for a system language: a language written
    // right to left gives the toolkit's language 57, any other the default language.
    static int ChooseLanguage(int systemLanguage);

    bool CheckAppDirAccess(const wxString& dir);
    bool CreateAppDir(const wxString& dir);

    CFrameBase* GetFrame() const { return m_pFrame; }
    // The main window; when it goes (null), the background tasks end with it
    // (VWXWindowTaskWorker.h).
    void SetFrame(CFrameBase* frame);
    VCM::CString GetFileSysPath() const { return m_strResourcePath; }
    wxFileSystem* GetFileSystem() { return &m_oFileSystem; }
    unsigned int GetAppMode() const { return 0; }
    bool AppModeUI() const override { return false; }
    wxWindow* GetVisibleFrame() override;
    // The language the locale was started with (0 before start-up).
    int GetStartLanguage() const { return m_nStartLanguage; }

    // Command workers.
    void AddCommandWorker(ICommandWorker* worker);
    void RemoveCommandWorker(ICommandWorker* worker);
    bool HaveCommandWorkers() const { return m_pFirstWorker != nullptr; }
    ICommandWorker* GetFirstCommandWorker() const { return m_pFirstWorker; }
    // Deletes every worker still listed, head first (exit); a task still running is waited
    // for first.
    void DeleteCommandWorkers();

    // Waits and the busy cursor.
    void IncrementWaitCount() override;
    void DecrementWaitCount() override;
    int GetWaitCount() const { return m_nWaitCount.load(); }
    // The in-progress state: some wait is held (read from the count, so it never disagrees).
    bool IsInProgress() const { return m_nWaitCount.load() > 0; }
    void BeginBusyCursor();
    void EndBusyCursor();
    bool IsBusyCursorOn() const { return m_bBusyCursor; }
    // Ends the busy cursor when nothing waits and no progress dialog is up. The argument is
    // accepted for the callers' sake; the units others hold are never dropped.
    void EnableWindowsAfterYield(bool resetWaits);
    void DoWakeUpIdle();

    // Gives the keyboard back to the control at the next idle rounds, once its window takes
    // input again and shows it. Disabling a window (a modal dialog over it, the busy cursor's
    // or the progress dialog's hold of the other windows) leaves it without a focused control
    // in the toolkit, whatever FindFocus says: the keys would reach nothing until the user
    // clicked. Nothing is done when another control took the keyboard meanwhile; with
    // overWindowsChoice, only one of another window does (the control's window came to the
    // front with no input of its own, and the toolkit handed its first control the keyboard).
    void ReturnFocusLater(wxWindow* control, bool overWindowsChoice = false);
    // The control of the program's windows that has the keyboard now; while a pop-up menu of
    // the main window holds the focus, the control the menu was opened on; while the keyboard
    // is on its way back to a control and the toolkit names none, one of a hidden window, or
    // its own choice in that control's window, that control; null for none or a top-level one.
    wxWindow* GetKeyboardControl() const;

    // The progress dialog's registration.
    void BeginProgressDlg();
    void EndProgressDlg();
    bool IsProgressDlgActive() const { return m_bProgressDlgActive; }

    // Deferred work.
    void AddDeferredRefresh(IWndDetail* view);
    void RemoveDeferredRefresh(IWndDetail* view);
    void AddDeferredWindowRaise(wxTopLevelWindow* window);
    // Raises queued and not yet carried out.
    int GetDeferredWindowRaiseCount() const { return m_aRaises.GetSize(); }
    // Queues a node for deletion at idle time; a node already queued is queued once.
    void AddDeferredNodeDelete(CNodePtr node);
    // A node deleted otherwise (by its factory) leaves the queue, which never holds one gone.
    void RemoveDeferredNodeDelete(CNode* node);
    int GetDeferredNodeDeleteCount() const { return m_aDeletes.GetSize(); }

    // Connections.
    void AddConnection(VRM::CConnection* connection) override;
    void RemoveConnection(VRM::CConnection* connection) override;
    void HandleConnectionEvent(VRM::CConnection* connection, VRM::TConnectionEvent type) override;
    void YieldForProcessEvents() override;
    bool ProcessingEvents() const { return m_bProcessingEvents; }

    // One message box; the identifier of the button that closed it (5100 OK, 5101 Cancel,
    // 5103 Yes, 5104 No).
    int DisplayMessage(const VCM::CString& message, long style, wxWindow* parent,
                       const VCM::CString& caption, const VCM::CString& key);

    // Idle processing (public for the tests' pumps).
    void OnIdle(wxIdleEvent& event);

private:
    void OnQueryEndSession(wxCloseEvent& event);
    void DispatchConnectionEvent(VRM::CConnection* connection, VRM::TConnectionEvent type);

    // A connection event waiting for the dispatch under way to end.
    struct TQueuedEvent
    {
        VCM::TObjectInvokeRef<VRM::CConnection> m_oConnection; // held until delivered
        VRM::TConnectionEvent m_eType;                         // what happened
    };

    CFrameBase* m_pFrame = nullptr; // the main window; null before start-up and after it closed
    wxLocale m_oLocale;             // started once in OnInit
    int m_nStartLanguage = 0;       // the language m_oLocale was started with
    bool m_bLocaleStarted = false;  // m_oLocale was started (once per process)
    ICommandWorker* m_pFirstWorker = nullptr;            // head of the worker list
    ICommandWorker* m_pLastWorker = nullptr;             // tail of the worker list
    VCM::CArray<wxWeakRef<wxTopLevelWindow>> m_aRaises;  // deferred raises; gone ones drop
    VCM::CArray<IWndDetail*> m_aRefreshes;               // deferred refreshes, no duplicates
    VCM::CArray<CNodePtr> m_aDeletes;                    // deferred deletions: live, each once
    std::unique_ptr<VRM::CConnectDB> m_pConnectDB;       // the process's connection database
    std::unique_ptr<MCE::CProviderList> m_pProviderList; // made on first ask
    VCM::CString m_strResourcePath;                      // archive URL ending "#zip:"
    wxFileSystem m_oFileSystem;                          // current location: the archive
    std::unique_ptr<wxWindowDisabler> m_pDisabler;       // held while the progress dialog is up
    wxWeakRef<wxWindow> m_pBusyDisabledDlg;              // dialog the busy cursor disabled
    wxWeakRef<wxWindow> m_pBusyFocus;                    // keyboard's control as the cursor began
    void* m_pBusyToolkitFocus = nullptr; // the toolkit's keyboard widget of that dialog, held
    std::atomic<int> m_nWaitCount{0};    // never below 0
    VCM::CArray<VRM::CConnection*> m_aConnections; // pumped at idle; not owned
    VCM::CMutex m_oConnectionsLock; // guards m_aConnections: connections register on any thread
    VCM::CArray<TQueuedEvent> m_aQueuedEvents;     // events that arrived in a dispatch
    int m_nIdleDepth = 0;                          // nesting of OnIdle
    bool m_bBusyCursor = false;                    // the toolkit's busy cursor is on
    std::atomic<bool> m_bIdleWakeUpPending{false}; // a wake-up was asked for
    bool m_bProgressDlgActive = false;             // the progress dialog is registered
    bool m_bProcessingEvents = false;              // inside YieldForProcessEvents
    bool m_bDispatching = false;                   // a connection event is dispatched

    std::unique_ptr<CServices> m_pServices; // never null
    // Ctrl+Tab and Ctrl+Shift+Tab leave a box of several lines, in every window.
    std::unique_ptr<wxEventFilter> m_pTabFilter;
    // A window not yet given its size by the window manager is not laid out. Owned here, as
    // the filter above: an application that is never torn down leaves it registered, and a
    // static one would then be destroyed at exit while still in the toolkit's list.
    std::unique_ptr<wxEventFilter> m_pLayoutFilter;
};

// Holds one unit of the application's wait count for its lifetime.
class CAppDisabler
{
public:
    CAppDisabler();
    ~CAppDisabler();
    CAppDisabler(const CAppDisabler&) = delete;
    CAppDisabler& operator=(const CAppDisabler&) = delete;
};

} // namespace TARNIX::VWX

wxDECLARE_APP(TARNIX::VWX::CApplication);
