#include "vwx/app/VWXApplication.h"

#include "mce/MCEProviderList.h"
#include "vcm/VCMFileUtils.h"
#include "vcm/VCMNetwork.h"
#include "vcm/VCMResources.h"
#include "vcm/VCMTrace.h"
#include "vdb/VDBDBReadStream.h"
#include "vdb/VDBDBWriteStream.h"
#include "vdb/VDBDatabase.h"
#include "vrm/VRMConnectBase.h"
#include "vrm/VRMConnectDB.h"
#include "vrm/VRMUpdateQueue.h"
#include "vro/VROOptionsConfig.h"
#include "vwx/app/VWXCommandWorker.h"
#include "vwx/app/VWXEvents.h"
#include "vwx/app/VWXToolkitFunction.h"
#include "vwx/app/VWXWindowTaskWorker.h"
#include "vwx/dialogs/VWXMsgBox.h"
#include "vwx/dialogs/VWXMultiProgressDlg.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/perspectives/VWXEmbeddedPanel.h"
#include "vwx/perspectives/VWXWndDetail.h"
#include "vwx/services/VWXServices.h"

#include <wx/eventfilter.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/fs_arc.h>
#include <wx/fs_mem.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/statusbr.h>
#include <wx/sysopt.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/toplevel.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include <cstdlib>
#include <unistd.h>
#include <unordered_map>

wxIMPLEMENT_APP_NO_MAIN(TARNIX::VWX::CApplication);

namespace TARNIX::VWX
{

namespace
{

// A box of several lines takes Tab as text, so the keyboard leaves it with Ctrl+Tab and comes
// back out of it with Ctrl+Shift+Tab, as in the toolkit's own windows: those keys move the
// focus on from there before any window's own use of them (the main window's switch of
// perspectives) sees them.
class CMultiLineTabFilter final : public wxEventFilter
{
public:
    int FilterEvent(wxEvent& event) override
    {
        if (event.GetEventType() != wxEVT_CHAR_HOOK)
            return Event_Skip;
        const auto& key = static_cast<const wxKeyEvent&>(event);
        if (key.GetKeyCode() != WXK_TAB || !key.ControlDown() || key.AltDown())
            return Event_Skip;
        wxWindow* focus = wxWindow::FindFocus();
        if (!IsMultiLine(focus))
            return Event_Skip;
        focus->Navigate(
            (key.ShiftDown() ? wxNavigationKeyEvent::IsBackward : wxNavigationKeyEvent::IsForward) |
            wxNavigationKeyEvent::FromTab);
        return Event_Processed;
    }

private:
    static bool IsMultiLine(const wxWindow* window)
    {
        if (!window)
            return false;
        if (const auto* text = dynamic_cast<const wxTextCtrl*>(window))
            return text->IsMultiLine();
        return window->IsKindOf(wxCLASSINFO(wxRichTextCtrl));
    }
};

// While the window manager has not yet shown a top-level window (its frame's edges still being
// asked for, or the size it asked for not yet confirmed), the toolkit gives it a size of a pixel
// or two. A layout at that size would squeeze every control inside to nothing, which the toolkit
// complains of on standard error: a scrolled window allocated less than its scroll bars need, a
// tool bar less than its borders. Such a size event lays nothing out, and the window takes back
// the size it had before, so that a layout any code asks for meanwhile (a view put in, a panel
// shown) divides the room the window will have, not nothing; the window manager's answer brings
// the real size and its layout as ever.
// The toolkit squeezes a frame's status bar and tool bar with the window, and gives them their
// height back later without a size event of the frame, whose room for its controls changed all
// the same: a bar whose height changed lays its frame out again.
class CUnshownLayoutFilter final : public wxEventFilter
{
public:
    int FilterEvent(wxEvent& event) override
    {
        const wxEventType type = event.GetEventType();
        if (type != wxEVT_SIZE && type != wxEVT_CREATE && type != wxEVT_DESTROY)
            return Event_Skip;
        if (type == wxEVT_DESTROY)
        {
            // (by now the window may be no top-level window to a type check)
            m_aSizes.erase(event.GetEventObject());
            m_aBarHeights.erase(event.GetEventObject());
            return Event_Skip;
        }
        if (type == wxEVT_SIZE)
            FollowBar(event.GetEventObject());
        auto* window = wxDynamicCast(event.GetEventObject(), wxTopLevelWindow);
        if (!window || window->IsIconized())
            return Event_Skip;
        if (HasRoom(window))
        {
            // A frame with bars of its own still coming up for the first time (the main
            // window at a start) is left at the toolkit's size: asked for its size back then,
            // the toolkit lays the bars out again in the pixel or two it still has.
            if (IsMapped(window) || !HasBars(window))
                m_aSizes[window] = window->GetSize();
            return Event_Skip;
        }
        if (type != wxEVT_SIZE)
            return Event_Skip;
        const auto known = m_aSizes.find(window);
        if (known != m_aSizes.end() && known->second != window->GetSize())
            window->SetSize(known->second); // its own size event lays the window out
        return Event_Processed;
    }

private:
    static bool HasBars(wxWindow* window)
    {
        auto* frame = wxDynamicCast(window, wxFrame);
        return frame && (frame->GetStatusBar() || frame->GetToolBar());
    }
    static bool IsMapped(wxWindow* window)
    {
        using TMapped = int (*)(void*);
        static const auto mapped = ToolkitFunction<TMapped>("gtk_widget_get_mapped");
        return mapped && window->GetHandle() && mapped(window->GetHandle());
    }
    static bool HasRoom(wxWindow* window)
    {
        const wxSize inside = window->GetClientSize();
        return inside.x >= kLeastSize && inside.y >= kLeastSize;
    }
    void FollowBar(wxObject* object)
    {
        auto* bar = wxDynamicCast(object, wxWindow);
        auto* frame = bar ? wxDynamicCast(bar->GetParent(), wxFrame) : nullptr;
        if (!frame || (bar != frame->GetStatusBar() && bar != frame->GetToolBar()))
            return;
        const int height = bar->GetSize().GetHeight();
        const auto seen = m_aBarHeights.find(bar);
        if (seen != m_aBarHeights.end() && seen->second == height)
            return;
        m_aBarHeights[bar] = height;
        if (seen != m_aBarHeights.end() && !frame->IsIconized() && HasRoom(frame))
            frame->SendSizeEvent(wxSEND_EVENT_POST);
    }

    static constexpr int kLeastSize = 8;
    std::unordered_map<const wxObject*, wxSize> m_aSizes; // each top-level window's last real size
    std::unordered_map<const wxObject*, int> m_aBarHeights; // each frame's bars' last heights
};

} // namespace

CApplication::CApplication()
    : m_pServices(std::make_unique<CServices>()),
      m_pTabFilter(std::make_unique<CMultiLineTabFilter>()),
      m_pLayoutFilter(std::make_unique<CUnshownLayoutFilter>())
{
    wxEvtHandler::AddFilter(m_pTabFilter.get());
    wxEvtHandler::AddFilter(m_pLayoutFilter.get());
    Bind(wxEVT_IDLE, &CApplication::OnIdle, this);
    // Progress calls of worker threads come here, also while there is no main window.
    Bind(wxEVT_MULTIPROGRESS,
         [](CMultiProgressEvent& event) { CFrameBase::DispatchMultiProgress(event); });
    Bind(wxEVT_QUERY_END_SESSION, &CApplication::OnQueryEndSession, this);
    m_pConnectDB = std::make_unique<VRM::CConnectDB>(VCM::CFilePath());
    VRM::SetAppHooks(this);
    // Services() answers this object's set from now on.
    ServicesChanged();
}

CApplication::~CApplication()
{
    wxEvtHandler::RemoveFilter(m_pLayoutFilter.get());
    wxEvtHandler::RemoveFilter(m_pTabFilter.get());
    ServicesChanged();
    if (VRM::GetAppHooks() == this)
        VRM::SetAppHooks(nullptr);
    try
    {
        m_pDisabler.reset();
        m_pProviderList.reset();
    }
    catch (...)
    {
        // Nothing may leave a destructor; what these release is the program's own state,
        // gone with it either way.
    }
}

MCE::CProviderList* CApplication::GetProviderList()
{
    if (!m_pProviderList)
        m_pProviderList = std::make_unique<MCE::CProviderList>();
    return m_pProviderList.get();
}

void CApplication::ReleasePooledResources()
{
    VFH::DeflateCleanup();
    VFH::InflateCleanup();
    m_pProviderList.reset();
}

std::unique_ptr<CServices> CApplication::ExchangeServices(std::unique_ptr<CServices> services)
{
    std::swap(m_pServices, services);
    ServicesChanged();
    return services;
}

int CApplication::ChooseLanguage(int systemLanguage)
{
    const wxLanguageInfo* info = wxLocale::GetLanguageInfo(systemLanguage);
    if (info && info->LayoutDirection == wxLayout_RightToLeft)
        return 57;
    return wxLANGUAGE_DEFAULT;
}

bool CApplication::OnInit()
{
    if (m_pFrame)
        return true;
    // Server entries present this machine's name, which the resolver may take long to give:
    // it is looked up off the window thread while the program starts.
    VCM::StartHostnameLookup();

    VRO::COptionsConfig options;
    VCM::CDebugTrace::SetTraceMask(options.GetTraceMask());
    // The toolkit's notes to its own developers (its bookkeeping of the focus, say) would go to
    // standard error at every start; the program's own messages go to its log pane.
    wxLog::SetLogLevel(wxLOG_Info);

    if (!m_bLocaleStarted)
    {
        m_bLocaleStarted = true;
        m_nStartLanguage = ChooseLanguage(wxLocale::GetSystemLanguage());
        wxLogNull noMissingLocaleWarning;
        m_oLocale.Init(m_nStartLanguage, wxLOCALE_LOAD_DEFAULT);
        VCM::AddCatalog(&m_oLocale);
    }

    SetAppName(L"Tarnix Client");

    static bool handlersAdded = false;
    if (!handlersAdded)
    {
        // The pages and pictures read through the file system are HTML, GIF and PNG, which the
        // file system types by their extension alone; asked to type a file, it would otherwise
        // first read the system's whole type database (a third of the start of the first
        // page), which the program's own lookups of a file's application do by themselves.
        wxSystemOptions::SetOption(L"filesys.no-mimetypesmanager", 1);
        wxFileSystem::AddHandler(new wxArchiveFSHandler);
        wxFileSystem::AddHandler(new wxMemoryFSHandler);
        wxInitAllImageHandlers();
        wxXmlResource::Get()->InitAllHandlers();
        // The layouts come from a read-only archive: a loaded one is never looked at again
        // on disk, which would open the archive once for every loaded file at each window made.
        wxXmlResource::Get()->SetFlags(wxXmlResource::Get()->GetFlags() | wxXRC_NO_RELOADING);
        handlersAdded = true;
    }

    m_strResourcePath =
        VCM::GetResourcePath(options.GetGUITheme(), nullptr, m_oLocale.GetCanonicalName(), true);
    m_oFileSystem.ChangePathTo(m_strResourcePath, true);

    VCM::CString dataDir;
    VCM::GetAppDataDir(dataDir);
    const bool dirOk = wxDirExists(dataDir) ? CheckAppDirAccess(dataDir) : CreateAppDir(dataDir);
    if (!dirOk)
    {
        wxLogError(L"Failed to access application directory %s", dataDir.wc_str());
        return false;
    }

    VCM::CResourcePath::SetZipPath(m_strResourcePath.wc_str());

    if (CFrameBase * (*factory)() = m_pServices->Get<CApplicationMakers>().m_pFrameFactory)
    {
        m_pFrame = factory();
        if (m_pFrame)
        {
            m_pFrame->Initialise();
            if (wxWindow* window = m_pFrame->GetFrameWindow())
            {
                SetTopWindow(window);
                window->Show();
            }
            try
            {
                m_pFrame->InitialiseRepos();
            }
            catch (EBaseException& e)
            {
                wxLogError(L"Exception during repository initialisation: %s",
                           e.GetErrorMessage().wc_str());
            }
        }
    }
    return true;
}

bool CApplication::CheckAppDirAccess(const wxString& dir)
{
    if (::access(dir.fn_str(), R_OK | W_OK | X_OK) != 0)
    {
        VCM::CString text;
        text.Format(L"You do not have access to the '%s' directory.", dir.wc_str());
        DisplayMessage(text, wxOK | wxICON_ERROR, nullptr, VCM::CString(), VCM::CString());
        return false;
    }
    return true;
}

bool CApplication::CreateAppDir(const wxString& dir)
{
    if (!VCM::EnsureDirectoryExists(dir.wc_str(), true, 0750))
    {
        VCM::CString text;
        text.Format(L"Failed to create the directory '%s'.", dir.wc_str());
        DisplayMessage(text, wxOK | wxICON_ERROR, nullptr, VCM::CString(), VCM::CString());
        return false;
    }
    return true;
}

int CApplication::OnExit()
{
    // Running tasks end first: a worker's thread may still be writing into the temporary
    // folder or using the connection database.
    DeleteCommandWorkers();
    OnExitBase();
    VRM::CUpdateQueue::DeleteInstance();
    m_pDisabler.reset();
    ReleasePooledResources();
    m_pConnectDB.reset();
    return 0;
}

void CApplication::OnFatalException()
{
    std::_Exit(-1);
}

void CApplication::OnQueryEndSession(wxCloseEvent& event)
{
    if (m_pFrame)
        m_pFrame->OnQueryEndSession(event);
}

void CApplication::SetFrame(CFrameBase* frame)
{
    const bool gone = m_pFrame && !frame;
    m_pFrame = frame;
    // Nothing gives the tasks their idle time without a frame: they end with it.
    if (gone)
        CWindowTaskWorker::EndAll();
}

wxWindow* CApplication::GetVisibleFrame()
{
    if (m_pFrame)
    {
        wxWindow* window = m_pFrame->GetFrameWindow();
        if (window && window->IsShown())
            return window;
    }
    if (wxWindow* focus = wxWindow::FindFocus())
    {
        if (focus->IsTopLevel())
        {
            if (focus->IsShown())
                return focus;
        }
        else
        {
            for (wxWindow* up = focus->GetParent(); up; up = up->GetParent())
            {
                if (dynamic_cast<wxDialog*>(up))
                    continue;
                if (up->IsTopLevel() || dynamic_cast<CEmbeddedPanel*>(up) ||
                    (m_pFrame && m_pFrame->IsEmbeddedPanel(up)))
                    return up->IsShown() ? up : nullptr;
            }
        }
    }
    for (wxWindow* window : wxTopLevelWindows)
        if (window->IsShown())
            return window;
    return nullptr;
}

// ---- command workers -------------------------------------------------------------------

void CApplication::AddCommandWorker(ICommandWorker* worker)
{
    worker->m_pPrevWorker = m_pLastWorker;
    worker->m_pNextWorker = nullptr;
    if (m_pLastWorker)
        m_pLastWorker->m_pNextWorker = worker;
    else
        m_pFirstWorker = worker;
    m_pLastWorker = worker;
    wxWakeUpIdle();
}

void CApplication::DeleteCommandWorkers()
{
    while (m_pFirstWorker)
    {
        ICommandWorker* worker = m_pFirstWorker;
        RemoveCommandWorker(worker);
        delete worker;
    }
}

void CApplication::RemoveCommandWorker(ICommandWorker* worker)
{
    bool listed = false;
    for (ICommandWorker* it = m_pFirstWorker; it; it = it->m_pNextWorker)
        if (it == worker)
        {
            listed = true;
            break;
        }
    if (!listed)
        return;
    if (worker->m_pPrevWorker)
        worker->m_pPrevWorker->m_pNextWorker = worker->m_pNextWorker;
    else
        m_pFirstWorker = worker->m_pNextWorker;
    if (worker->m_pNextWorker)
        worker->m_pNextWorker->m_pPrevWorker = worker->m_pPrevWorker;
    else
        m_pLastWorker = worker->m_pPrevWorker;
    worker->m_pNextWorker = worker->m_pPrevWorker = nullptr;
}

// ---- waits -----------------------------------------------------------------------------

void CApplication::IncrementWaitCount()
{
    if (wxIsMainThread() && !m_bBusyCursor)
        BeginBusyCursor();
    m_nWaitCount.fetch_add(1);
}

void CApplication::DecrementWaitCount()
{
    int count = m_nWaitCount.load();
    while (count > 0 && !m_nWaitCount.compare_exchange_weak(count, count - 1))
    {
    }
    if (m_nWaitCount.load() == 0)
    {
        if (wxIsMainThread())
            DoWakeUpIdle();
        else
            wxWakeUpIdle();
    }
}

namespace
{

// The toolkit's record of which widget of a top-level window has the keyboard, taken with a
// reference; null when it has none.
void* TakeToolkitFocus(wxWindow* top)
{
    using TGetFocus = void* (*)(void*);
    using TRef = void* (*)(void*);
    static const auto getFocus = ToolkitFunction<TGetFocus>("gtk_window_get_focus");
    static const auto ref = ToolkitFunction<TRef>("g_object_ref");
    void* widget = top && getFocus && ref ? getFocus(top->GetHandle()) : nullptr;
    return widget ? ref(widget) : nullptr;
}

// Gives the window the widget taken by TakeToolkitFocus back while it has none, as long as the
// widget still lies in the window, takes input and is shown in it (one on a page put out of
// sight meanwhile, a picker's other tab, is left to the return of the keyboard); the reference
// is let go in any case.
void GiveToolkitFocusBack(wxTopLevelWindow* top, void* widget)
{
    if (!widget)
        return;
    using TGetFocus = void* (*)(void*);
    using TSetFocus = void (*)(void*, void*);
    using TWidget = void* (*)(void*);
    using TState = int (*)(void*);
    using TUnref = void (*)(void*);
    static const auto getFocus = ToolkitFunction<TGetFocus>("gtk_window_get_focus");
    static const auto setFocus = ToolkitFunction<TSetFocus>("gtk_window_set_focus");
    static const auto toplevel = ToolkitFunction<TWidget>("gtk_widget_get_toplevel");
    static const auto parent = ToolkitFunction<TWidget>("gtk_widget_get_parent");
    static const auto sensitive = ToolkitFunction<TState>("gtk_widget_is_sensitive");
    static const auto visible = ToolkitFunction<TState>("gtk_widget_get_visible");
    static const auto realized = ToolkitFunction<TState>("gtk_widget_get_realized");
    static const auto unref = ToolkitFunction<TUnref>("g_object_unref");
    void* window = top ? top->GetHandle() : nullptr;
    bool give = window && getFocus && setFocus && toplevel && parent && sensitive && visible &&
                realized && !getFocus(window) && toplevel(widget) == window && sensitive(widget);
    for (void* up = widget; give && up && up != window; up = parent(up))
        give = visible(up) != 0;
    // An active window tells the widget at once, which a widget not made yet cannot take.
    if (give && (realized(widget) || !top->IsActive()))
        setFocus(window, widget);
    if (unref)
        unref(widget);
}

} // namespace

void CApplication::BeginBusyCursor()
{
    if (m_bBusyCursor)
        return;
    m_pBusyFocus = GetKeyboardControl();
    wxBeginBusyCursor(wxHOURGLASS_CURSOR);
    if (m_pFrame && m_pFrame->HaveModalDialogs() == 1)
        if (wxWindow* dialog = m_pFrame->GetTopModalDlg())
        {
            // Disabling the dialog makes the toolkit forget which of its controls has the
            // keyboard, and the return of the keyboard as the cursor ends may be for a control
            // of another window (the one whose command opened the dialog): the dialog would be
            // left with none, or, not active yet, give it to its first control as it comes up
            // (a picker's tab strip, say). The toolkit's record is given back as it was.
            m_pBusyToolkitFocus = TakeToolkitFocus(dialog);
            dialog->Enable(false);
            m_pBusyDisabledDlg = dialog;
        }
    m_bBusyCursor = true;
}

void CApplication::EndBusyCursor()
{
    if (m_bBusyCursor)
    {
        m_bBusyCursor = false;
        if (wxIsBusy())
            wxEndBusyCursor();
    }
    wxWindow* dialog = m_pBusyDisabledDlg.get();
    if (dialog)
        dialog->Enable(true);
    GiveToolkitFocusBack(dynamic_cast<wxTopLevelWindow*>(dialog), m_pBusyToolkitFocus);
    m_pBusyToolkitFocus = nullptr;
    m_pBusyDisabledDlg = nullptr;
    m_pDisabler.reset();
    if (wxWindow* control = m_pBusyFocus.get())
        ReturnFocusLater(control);
    m_pBusyFocus = nullptr;
    DoWakeUpIdle();
}

// ---- the keyboard's control ------------------------------------------------------------

namespace
{

// The window whose keyboard focus a control has: its top-level parent.
wxWindow* FocusTopOf(wxWindow* window)
{
    return window ? wxGetTopLevelParent(window) : nullptr;
}

// The control that is to have the keyboard back, until it has it, and the idle rounds it may
// still wait for while its window takes input but does not show it.
wxWeakRef<wxWindow> s_oFocusReturn;
int s_nFocusReturnTries = 0;
bool s_bFocusReturnInWindow = false; // another control of the same window does not keep it

// True when nothing is left to do for the control: it has the keyboard again, it is gone, or
// another control took the keyboard meanwhile.
bool SettleFocusReturn()
{
    wxWindow* window = s_oFocusReturn.get();
    if (!window || (wxTheApp && wxTheApp->IsScheduledForDestruction(window)))
        return true;
    wxWindow* top = FocusTopOf(window);
    wxWindow* focus = wxWindow::FindFocus();
    // A window inside the control (a list's rows, drawn by a window of its own) is the control.
    if (focus && focus != window && focus != top && !window->IsDescendant(focus) &&
        (!s_bFocusReturnInWindow || FocusTopOf(focus) != top))
        return true;
    // The work started meanwhile may keep the window disabled a while.
    if (!window->IsEnabled() || !top || !top->IsEnabled())
        return false;
    // A pop-up menu has the keyboard while it is up (the work of building it, a server call
    // under the busy cursor, asks for the focus back as it ends): focusing the control now
    // would bring its window forward over the menu, which would then stay unseen. The menu
    // gives the keyboard back to the control as it closes; a command's dialog keeps it.
    if (CFrameBase* frame = wxGetApp().GetFrame(); frame && frame->IsPopupMenuUp())
        return false;
    if (!window->IsShownOnScreen())
        return --s_nFocusReturnTries <= 0;
    // Also when FindFocus names the control already: that is the program's record, and the
    // toolkit dropped the focus as the window was disabled.
    // A text field gets its caret and selection back as they were: the toolkit selects a
    // field's whole text as it takes the focus, and the next key typed (a filter being typed
    // while the list behind it redraws) would replace all of it.
    wxTextEntry* entry = dynamic_cast<wxTextEntry*>(window);
    long from = 0;
    long to = 0;
    long caret = 0;
    if (entry)
    {
        entry->GetSelection(&from, &to);
        caret = entry->GetInsertionPoint();
    }
    window->SetFocus();
    if (entry)
    {
        if (from != to)
            entry->SetSelection(from, to);
        else
            entry->SetInsertionPoint(caret);
    }
    return true;
}

// Bound once for the application's life and idle while no return is due: unbinding it from
// within its own dispatch, while another idle handler runs a nested loop (a server call's
// wait), left the toolkit's handler table changed under the outer dispatch.
void OnIdleReturnFocus(wxIdleEvent& event)
{
    event.Skip();
    if (!s_oFocusReturn || !SettleFocusReturn())
        return;
    s_oFocusReturn = nullptr;
}

wxAppConsole* s_pFocusReturnApp = nullptr; // the application OnIdleReturnFocus is bound to

} // namespace

void CApplication::ReturnFocusLater(wxWindow* control, bool overWindowsChoice)
{
    if (!control || control->IsTopLevel())
        return;
    // A control gone from the screen (a page a command's window took the place of) does not
    // take the place of a return under way to one on show.
    if (wxWindow* pending = s_oFocusReturn.get();
        pending && pending != control && !control->IsShownOnScreen() && pending->IsShownOnScreen())
        return;
    // Asked again for the same control (the busy cursor's end after a window closed), the
    // return keeps what the first ask said of the window's own choice.
    const bool again = s_oFocusReturn.get() == control && s_bFocusReturnInWindow;
    s_oFocusReturn = control;
    s_nFocusReturnTries = 20;
    s_bFocusReturnInWindow = overWindowsChoice || again;
    if (s_pFocusReturnApp != this)
    {
        Bind(wxEVT_IDLE, &OnIdleReturnFocus);
        s_pFocusReturnApp = this;
    }
}

wxWindow* CApplication::GetKeyboardControl() const
{
    // While a pop-up menu is up or its command runs, the control it was opened on: the
    // toolkit's answer in that window then is the window itself, or whatever it gave the
    // keyboard to as the menu closed. A dialog the command opened answers for itself.
    wxWindow* focused = wxWindow::FindFocus();
    // Not while a dialog the command opened is up, the control behind it: the dialog's own
    // control has the keyboard, or none while the toolkit has lost it (the dialog disabled for
    // its own server call), and the keyboard stays in the dialog.
    if (m_pFrame)
        if (wxWindow* control = m_pFrame->GetPopupMenuFocus())
        {
            wxWindow* dialog =
                m_pFrame->HaveModalDialogs() > 0 ? m_pFrame->GetTopModalDlg() : nullptr;
            if ((!dialog || wxGetTopLevelParent(control) == dialog) &&
                (!focused || focused->IsTopLevel() ||
                 wxGetTopLevelParent(focused) == wxGetTopLevelParent(control)))
                return control;
        }
    // The keyboard on its way back to a control (a window closed, a command's work ended, the
    // busy cursor's control as the cursor ends): that control, while the toolkit names no
    // control of a window on show, or only the one it chose in the control's own window as it
    // came to the front. What is opened or started now (a question, then the submit window;
    // the update after a submit) gives the keyboard back to where it was to go.
    wxWindow* pending = s_oFocusReturn.get();
    const bool overChoice = pending && s_bFocusReturnInWindow;
    if (!pending && m_bBusyCursor)
        pending = m_pBusyFocus.get();
    if (pending && !(wxTheApp && wxTheApp->IsScheduledForDestruction(pending)))
    {
        wxWindow* top = FocusTopOf(focused);
        if (!focused || focused->IsTopLevel() || !top || !top->IsShown() ||
            (overChoice && top == FocusTopOf(pending)))
            return pending;
    }
    return focused && !focused->IsTopLevel() ? focused : nullptr;
}

void CApplication::EnableWindowsAfterYield(bool)
{
    if (m_bBusyCursor && !m_bProgressDlgActive && m_nWaitCount.load() == 0)
        EndBusyCursor();
}

void CApplication::DoWakeUpIdle()
{
    if (!m_bIdleWakeUpPending.exchange(true))
        wxWakeUpIdle();
}

void CApplication::BeginProgressDlg()
{
    IncrementWaitCount();
    m_bProgressDlgActive = true;
    if (!m_pDisabler)
        m_pDisabler = std::make_unique<wxWindowDisabler>(GetProgressWindowRaw());
}

void CApplication::EndProgressDlg()
{
    DecrementWaitCount();
    m_bProgressDlgActive = false;
}

// ---- deferred work ---------------------------------------------------------------------

void CApplication::AddDeferredRefresh(IWndDetail* view)
{
    if (!m_aRefreshes.Find(view))
        m_aRefreshes.Add(view);
}

void CApplication::RemoveDeferredRefresh(IWndDetail* view)
{
    const int index = m_aRefreshes.FindIdx(view);
    if (index >= 0)
        m_aRefreshes.RemoveAt(index);
}

void CApplication::AddDeferredWindowRaise(wxTopLevelWindow* window)
{
    if (!window)
        return;
    for (int i = 0; i < m_aRaises.GetSize(); ++i)
        if (m_aRaises[i].get() == window)
            return;
    m_aRaises.Add(wxWeakRef<wxTopLevelWindow>(window));
}

// ---- connections -----------------------------------------------------------------------

void CApplication::AddConnection(VRM::CConnection* connection)
{
    VCM::CAutoMutex lock(m_oConnectionsLock);
    m_aConnections.Add(connection);
}

void CApplication::RemoveConnection(VRM::CConnection* connection)
{
    VCM::CAutoMutex lock(m_oConnectionsLock);
    while (m_aConnections.RemoveValue(connection))
    {
    }
}

void CApplication::HandleConnectionEvent(VRM::CConnection* connection, VRM::TConnectionEvent type)
{
    // The workers are the GUI thread's; a worker thread's connection reports to nobody.
    if (!wxIsMainThread())
        return;
    auto* base = dynamic_cast<VRM::CConnectBase*>(connection);
    if (base && base->IsBeingRedirected())
        return;
    if (m_bDispatching)
    {
        // Every pump reports a write, also an empty one: a run of them from one connection
        // inside a long dispatch says no more than the first.
        const int queued = m_aQueuedEvents.GetSize();
        if (type == VRM::CONNECTION_EVENT_DATA_WRITTEN && queued > 0 &&
            m_aQueuedEvents[queued - 1].m_eType == type &&
            m_aQueuedEvents[queued - 1].m_oConnection.GetObject() == connection)
            return;
        m_aQueuedEvents.Add(
            TQueuedEvent{VCM::TObjectInvokeRef<VRM::CConnection>(connection), type});
        return;
    }
    struct TDispatchFlag
    {
        explicit TDispatchFlag(bool& flag) : m_rFlag(flag) { m_rFlag = true; }
        ~TDispatchFlag() { m_rFlag = false; }
        bool& m_rFlag;
    };
    TDispatchFlag flag(m_bDispatching);
    DispatchConnectionEvent(connection, type);
    while (m_aQueuedEvents.GetSize() > 0)
    {
        TQueuedEvent next = m_aQueuedEvents[0];
        m_aQueuedEvents.RemoveAt(0);
        DispatchConnectionEvent(next.m_oConnection.GetObject(), next.m_eType);
    }
}

void CApplication::DispatchConnectionEvent(VRM::CConnection* connection, VRM::TConnectionEvent type)
{
    auto* base = dynamic_cast<VRM::CConnectBase*>(connection);
    for (ICommandWorker* worker = m_pFirstWorker; worker;)
    {
        ICommandWorker* next = worker->m_pNextWorker;
        switch (type)
        {
        case VRM::CONNECTION_EVENT_LOST:
        case VRM::CONNECTION_EVENT_CLOSED:
            worker->OnDisconnected(connection);
            break;
        case VRM::CONNECTION_EVENT_CONNECTED:
            if (worker->OnConnected(connection) && base)
                base->FlushWritesToPeer();
            break;
        case VRM::CONNECTION_EVENT_DATA_READ:
            if (worker->OnDataReceived(connection) && base)
                base->FlushWritesToPeer();
            break;
        case VRM::CONNECTION_EVENT_DATA_WRITTEN:
            worker->OnDataSent(connection);
            break;
        }
        worker = next;
    }
}

void CApplication::YieldForProcessEvents()
{
    if (m_nIdleDepth != 0 || !wxIsMainThread())
        return;
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (!loop)
        return;
    m_bProcessingEvents = true;
    loop->YieldFor(wxEVT_CATEGORY_ALL);
    m_bProcessingEvents = false;
}

// ---- messages --------------------------------------------------------------------------

int CApplication::DisplayMessage(const VCM::CString& message, long style, wxWindow* parent,
                                 const VCM::CString& caption, const VCM::CString& key)
{
    if (!parent)
    {
        for (wxWindow* up = wxWindow::FindFocus(); up; up = up->GetParent())
            if (up->IsTopLevel())
            {
                parent = up;
                break;
            }
    }
    if (!parent && m_pFrame)
        parent = m_pFrame->GetActiveFloatingFrame();
    if (!parent)
        parent = GetVisibleFrame();
    CMessageBox box(parent, caption, message, static_cast<unsigned int>(style), key, VCM::CString(),
                    VCM::CString());
    return box.ShowModal();
}

// ---- idle ------------------------------------------------------------------------------

void CApplication::OnIdle(wxIdleEvent& event)
{
    if (!m_pFrame)
        return;
    ++m_nIdleDepth;
    m_bIdleWakeUpPending.store(false);

    if (m_nIdleDepth == 1 && !m_bProcessingEvents)
    {
        // From the tail, stepping back first: a worker may unlink or delete itself.
        for (ICommandWorker* worker = m_pLastWorker; worker;)
        {
            ICommandWorker* previous = worker->m_pPrevWorker;
            if (worker->OnAppIdle())
            {
                event.RequestMore(true);
                break;
            }
            worker = previous;
        }
    }

    if (m_nWaitCount.load() == 0 && !m_bProgressDlgActive)
    {
        VCM::CArray<VCM::TObjectInvokeRef<VRM::CConnection>> connections;
        {
            VCM::CAutoMutex lock(m_oConnectionsLock);
            for (int i = 0; i < m_aConnections.GetSize(); ++i)
                connections.Add(VCM::TObjectInvokeRef<VRM::CConnection>(m_aConnections[i]));
        }
        for (int i = 0; i < connections.GetSize(); ++i)
        {
            VRM::CConnection* connection = connections[i].GetObject();
            if (!connection->IsConnected())
                continue;
            try
            {
                connection->ProcessEvents(nullptr, nullptr, 0);
            }
            catch (EBaseException&)
            {
                // A connection that went down reports that itself.
            }
        }
        if (m_bBusyCursor)
            EndBusyCursor();
        if (CMultiProgressDlg* progress = GetProgressWindowRaw())
            if (progress->IsShown())
                progress->HideIfApplicable();
        VDB::CDatabaseFactory::PerformHousekeeping();
    }
    else if (!m_bBusyCursor && m_pFrame->HaveModalDialogs() > 0)
        BeginBusyCursor();

    if (m_nWaitCount.load() == 0 && m_pFrame && !m_bProcessingEvents)
    {
        for (int i = 0; i < m_aRefreshes.GetSize();)
        {
            IWndDetail* view = m_aRefreshes[i];
            view->DoRefresh();
            if (i < m_aRefreshes.GetSize() && m_aRefreshes[i] == view)
                m_aRefreshes.RemoveAt(i);
            else
                ++i;
        }
        if (m_pFrame && m_pFrame->HaveModalDialogs() == 0)
        {
            // Not over a pop-up menu that is up: the windows come forward once it closes.
            for (int i = 0; i < m_aRaises.GetSize() && !m_pFrame->IsPopupMenuUp();)
            {
                wxTopLevelWindow* window = m_aRaises[i].get();
                if (!window)
                    m_aRaises.RemoveAt(i);
                else if (window->IsEnabled())
                {
                    window->Raise();
                    m_aRaises.RemoveAt(i);
                }
                else
                    ++i;
            }
            // Front to back; a deletion queues the orphaned children, which go in the same
            // pass. Each entry leaves the queue before its node is deleted, so the queue
            // never holds a node that is gone.
            while (m_aDeletes.GetSize() > 0)
            {
                CNodePtr node = m_aDeletes[0];
                m_aDeletes.RemoveAt(0);
                if (node.IsOk())
                    node->DoDelete();
            }
        }
    }
    event.Skip();
    --m_nIdleDepth;
}

void CApplication::AddDeferredNodeDelete(CNodePtr node)
{
    if (!node.IsOk())
        return;
    for (int i = 0; i < m_aDeletes.GetSize(); ++i)
        if (m_aDeletes[i].GetNode() == node.GetNode())
            return;
    m_aDeletes.Add(node);
}

void CApplication::RemoveDeferredNodeDelete(CNode* node)
{
    for (int i = m_aDeletes.GetSize() - 1; i >= 0; --i)
        if (m_aDeletes[i].GetNode() == node)
            m_aDeletes.RemoveAt(i);
}

CAppDisabler::CAppDisabler()
{
    wxGetApp().IncrementWaitCount();
}

CAppDisabler::~CAppDisabler()
{
    wxGetApp().DecrementWaitCount();
}

} // namespace TARNIX::VWX
