/*
 * Hosts the views of one task area and shows them one at a time in a single panel. OpenWindow asks
 * the node for a view, OpenWndDetail puts its window into the panel through ShowInPanel, and
 * SetDisplayNode then records the node for Back, Forward and Up. RefreshWnd has to build the panel
 * first, because ShowInPanel refuses without one. Views register themselves, and notices go out
 * over a copy of that list, since a view may leave it while being called. Windows that are
 * replaced or closed pass through DeferDestroy, which also removes them from the reuse pools.
 */
#include "vwx/perspectives/VWXPerspective.h"
#include "vro/VROReposAccess.h"

#include "vro/VROOptionsConfig.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXOfflineView.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/perspectives/VWXFloatingFrame.h"
#include "vwx/views/VWXListView.h"
#include "vwx/views/VWXTreeListView.h"
#include "vwx/views/VWXTreeView.h"

#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/toolbar.h>

namespace TARNIX::VWX
{

wxDEFINE_EVENT(wxEVT_PSP_INITRESIZE, CPspInitResizeEvent);

namespace
{

// Null when there is no application object, so perspectives can be built and torn down without
// one. Callers test the result.
CFrameBase* Frame()
{
    return wxTheApp ? wxGetApp().GetFrame() : nullptr;
}

} // namespace

CPerspective* MakeFloatingPerspective()
{
    return new CFloatingFrame(false);
}

wxWindow* PerspectiveContainingWnd(CPerspective* psp)
{
    return psp ? psp->GetContainingWnd() : wxGetApp().GetVisibleFrame();
}

namespace
{

// The kind arrives as a plain int and is cast unchecked, so callers must pass a TFloatingWnd
// value.
bool FloatByOption(int kind)
{
    return VRO::COptionsConfig().FloatWindowByDefault(
        static_cast<VRO::COptionsConfig::TFloatingWnd>(kind));
}

} // namespace

CPspInitResizeEvent::CPspInitResizeEvent(CPerspectivePtr perspective, bool sizeOnly)
    : wxEvent(0, wxEVT_PSP_INITRESIZE), m_oPerspective(perspective), m_bSizeOnly(sizeOnly)
{
}

// Runs the close handler synchronously, so the answer is known on return. A close event does not
// climb to parent windows, so the frame around a hosted window is not asked in its place.
bool AskWindowToClose(wxWindow* window, bool force)
{
    if (!window)
        return true;
    wxCloseEvent event(wxEVT_CLOSE_WINDOW, window->GetId());
    event.SetEventObject(window);
    event.SetCanVeto(!force);
    if (!window->GetEventHandler()->ProcessEvent(event))
        return true;
    return force || !event.GetVeto();
}

// ---- construction ----

CPerspective::CPerspective(TPspType type, const VCM::CString& title, EImageId image,
                           unsigned int flags)
    : IWndDetail(CPerspectivePtr(this), WND_PERSPECTIVE, false), m_eType(type), m_strTitle(title),
      m_eImage(image), m_nFlags(flags)
{
    // Runs before the derived constructor: a virtual call made on the perspective from here would
    // not reach the derived class yet, so registration may only store the handle.
    if (CFrameBase* frame = Frame())
        frame->RegisterPerspective(CPerspectivePtr(this));
}

CPerspective::~CPerspective()
{
    if (CFrameBase* frame = Frame())
        frame->UnregisterPerspective(CPerspectivePtr(this), false);
    m_pDisplayView = nullptr;
    // Views outlive the perspective part when the window that holds them goes later: they
    // must not come back to it.
    const VCM::CArray<IWndDetail*> views(m_aNodeWindows);
    // Emptied before the loop, so code that comes back here while a view detaches finds no views
    // left.
    m_aNodeWindows.RemoveAll();
    for (int i = 0; i < views.GetSize(); ++i)
        views[i]->DetachPerspective();
}

void CPerspective::InitializeIfNecessary()
{
    if (m_bInitialised)
        return;
    // Set before the call, so a nested request made during OnInitialize returns at once.
    // IsInitialised is therefore already true while OnInitialize is running.
    m_bInitialised = true;
    OnInitialize();
}

// Null and repeated registrations are ignored, so a single UnregisterNodeWindow undoes any number
// of calls.
void CPerspective::RegisterNodeWindow(IWndDetail* view)
{
    if (view && !m_aNodeWindows.Find(view))
        m_aNodeWindows.Add(view);
}

// A view must come through here before it dies: this also clears the display pointer, which the
// next ShowInPanel would otherwise dereference.
void CPerspective::UnregisterNodeWindow(IWndDetail* view)
{
    m_aNodeWindows.RemoveValue(view);
    if (m_pDisplayView == view)
        m_pDisplayView = nullptr;
}

bool CPerspective::OnPreSubmit()
{
    bool all = true;
    const VCM::CArray<IWndDetail*> views(m_aNodeWindows);
    // The answer of one view may make another unregister, so each entry of the copy is looked up
    // in the live list before it is called. There is no early exit: if the second of three views
    // answers false, the third is still asked.
    for (int i = 0; i < views.GetSize(); ++i)
        if (m_aNodeWindows.Find(views[i]) && !views[i]->OnPreSubmit())
            all = false;
    return all;
}

void CPerspective::RefreshNodeWindows(CNodePtr node, bool deep)
{
    const VCM::CArray<IWndDetail*> views(m_aNodeWindows);
    for (int i = 0; i < views.GetSize(); ++i)
        if (m_aNodeWindows.Find(views[i]))
            views[i]->Refresh(node, deep);
}

void CPerspective::FreezeDisplayWindow()
{
    // Walks the live list, not a copy, so FreezeWnd must not register or unregister views.
    for (int i = 0; i < m_aNodeWindows.GetSize(); ++i)
        m_aNodeWindows[i]->FreezeWnd();
}

void CPerspective::ThawDisplayWindow(bool flag)
{
    const VCM::CArray<IWndDetail*> views(m_aNodeWindows);
    for (int i = 0; i < views.GetSize(); ++i)
        if (m_aNodeWindows.Find(views[i]))
            views[i]->ThawWnd(flag);
}

// ---- the display area ----

void CPerspective::RefreshWnd()
{
    wxWindow* window = GetWxWnd();
    if (!window)
        return;
    wxSizer* sizer = window->GetSizer();
    // May run again on a window that is already laid out. Clear(false) drops the sizer's items but
    // keeps their windows, so the existing panel, with the view in it, is added back once instead
    // of twice.
    if (sizer)
        sizer->Clear(false);
    else
        sizer = new wxBoxSizer(wxVERTICAL);
    if (!m_pPanel)
        m_pPanel = new wxPanel(window, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                               wxTAB_TRAVERSAL | wxBORDER_NONE);
    sizer->Add(m_pPanel, 1, wxEXPAND);
    if (window->GetSizer() != sizer)
        window->SetSizer(sizer, true);
    window->Layout();
}

wxWindow* CPerspective::GetContainingWnd()
{
    // IsShown reports the panel's own state, not that of its parents, so a shown panel inside a
    // hidden window still counts.
    if (m_pPanel && m_pPanel->IsShown())
        return m_pPanel;
    return wxGetApp().GetVisibleFrame();
}

long CPerspective::GetTopLevelWindowID()
{
    // Falls back to the perspective's own window until RefreshWnd has made the panel; -1 means
    // there is no window at all.
    wxWindow* window = m_pPanel ? m_pPanel : GetWxWnd();
    wxWindow* top = window ? wxGetTopLevelParent(window) : nullptr;
    return top ? top->GetId() : -1;
}

void CPerspective::OpenWindow(CNodePtr node, int mode, unsigned int displayFlags)
{
    if (mode < LAUNCH_CURRENT || mode > LAUNCH_CURRENT_FIXED)
        return;
    if (mode == LAUNCH_FLOAT)
    {
        // The new frame gets LAUNCH_CURRENT, so it shows the node itself. This perspective's shown
        // view and history stay untouched.
        CFloatingFrame* frame = new CFloatingFrame(false);
        frame->OpenWindow(node, LAUNCH_CURRENT, displayFlags);
        return;
    }
    // Sent before the node is checked and before the old window is asked to close, so a view may
    // get this notice and still remain shown. CloseWindow passes true instead.
    if (m_pDisplayView)
        m_pDisplayView->OnNavigateAway(false);
    if (!node.IsOk())
        return;
    // The shown view is offered for reuse. When the node returns that same view, ShowInPanel sees
    // the same window and leaves the panel as it is.
    IWndDetail* view = node->GetDisplayWnd(CPerspectivePtr(this), m_pDisplayView, displayFlags);
    if (!view)
        return;
    // The view is in use now: a pool must not hand it out again.
    if (view->GetWxWnd())
        ReuseWindow(view->GetWxWnd());
    view->SetNode(node);
    // A shown window that refuses to go keeps its place, and the history stays.
    if (!OpenWndDetail(view))
        return;
    SetDisplayNode(node);
    // Goes through the member and not through the local view, because SetDisplayNode is virtual
    // and an override may change what is shown.
    if (m_pDisplayView)
        m_pDisplayView->PopulateIfNecessary(true);
}

IWndDetail* CPerspective::OpenWndDetail(IWndDetail* view)
{
    if (!view)
        return nullptr;
    if (!ShowInPanel(view->GetWxWnd()))
        return nullptr;
    // Assigned only after ShowInPanel, which reads the old value to find the window it has to
    // replace.
    m_pDisplayView = view;
    return view;
}

void CPerspective::OpenRawWnd(wxWindow* window)
{
    ShowInPanel(window);
}

bool CPerspective::ShowInPanel(wxWindow* window)
{
    if (!window || !m_pPanel)
        return false;
    wxWindow* old = m_pDisplayView ? m_pDisplayView->GetWxWnd() : nullptr;
    if (old == window)
        return true;
    // The shown window goes only when it agrees: an editor keeps its unsaved text by refusing,
    // and then the new window is given up instead.
    if (old && !AskWindowToClose(old, false))
    {
        DeferDestroy(window);
        return false;
    }
    // A view may have been made while the panel was hidden, with the visible frame as its parent.
    if (window->GetParent() != m_pPanel)
        window->Reparent(m_pPanel);
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(window, 1, wxEXPAND);
    // Deletes the previous sizer but not the window it managed, so the old window leaves the
    // layout here and is still valid for DeferDestroy below.
    m_pPanel->SetSizer(sizer, true);
    if (old)
    {
        // Stays null when a raw window is shown, as that has no view; OpenWndDetail sets the new
        // view after this returns.
        m_pDisplayView = nullptr;
        DeferDestroy(old);
    }
    window->Show();
    m_pPanel->Layout();
    return true;
}

// The window must not be null. Leaving the pools comes first, so a dying window cannot be handed
// out, and the scheduling test keeps a second request from queuing it twice.
void CPerspective::DeferDestroy(wxWindow* window)
{
    ReuseWindow(window);
    window->Hide();
    if (!wxTheApp->IsScheduledForDestruction(window))
        wxTheApp->ScheduleForDestruction(window);
}

void CPerspective::OpenWndDetail(int kind, IWndDetail* view, const VCM::CString& title,
                                 const VCM::CString&, EImageId)
{
    if (!view)
        return;
    if (!FloatByOption(kind))
    {
        OpenWndDetail(view);
        return;
    }
    // The floated view does not become this perspective's display view, so later openings here do
    // not replace it. It is filled before the frame is shown.
    CFloatingFrame* frame = new CFloatingFrame(false);
    frame->OpenRawWindow(view->GetWxWnd(), title, view, CNodePtr());
    view->GetWxWnd()->Show();
    view->PopulateIfNecessary(true);
    frame->Show();
    wxGetApp().AddDeferredWindowRaise(frame);
}

void CPerspective::OpenRawWnd(int kind, wxWindow* window, const VCM::CString& title,
                              const VCM::CString&, EImageId)
{
    if (!window)
        return;
    if (!FloatByOption(kind))
    {
        OpenRawWnd(window);
        return;
    }
    CFloatingFrame* frame = new CFloatingFrame(false);
    frame->OpenRawWindow(window, title, nullptr, CNodePtr());
    window->Show();
    frame->Show();
    wxGetApp().AddDeferredWindowRaise(frame);
}

// Does not ask the window, so unlike a replaced window it cannot refuse. The view is told first,
// because DoNavigateAway recognises it by the display pointer cleared just after.
bool CPerspective::CloseWindow(wxWindow* window)
{
    if (!window)
        return false;
    DoNavigateAway(window);
    if (m_pDisplayView && m_pDisplayView->GetWxWnd() == window)
        m_pDisplayView = nullptr;
    // The request may come from the window's own handler (a link of a page): destroyed at
    // idle time.
    DeferDestroy(window);
    return true;
}

void CPerspective::DoNavigateAway(wxWindow* window)
{
    if (m_pDisplayView && m_pDisplayView->GetWxWnd() == window)
        m_pDisplayView->OnNavigateAway(true);
}

// ---- pools ----

template <class T>
T* CPerspective::TakeFromPool(VCM::CArray<wxWeakRef<wxWindow>>& pool)
{
    // Takes from the end, so the latest released view is reused first. Entries that are dead,
    // awaiting destruction or of another class are dropped for good: from A, a dead entry and a
    // scheduled B, both later ones go and A is returned.
    while (pool.GetSize() > 0)
    {
        wxWindow* window = pool[pool.GetSize() - 1].get();
        pool.RemoveAt(pool.GetSize() - 1);
        if (window && !wxTheApp->IsScheduledForDestruction(window))
            if (T* view = dynamic_cast<T*>(window))
                return view;
    }
    return nullptr;
}

void CPerspective::ForgetIn(VCM::CArray<wxWeakRef<wxWindow>>& pool, wxWindow* window)
{
    // Runs backwards so that a removal does not shift entries still to be visited. Dead references
    // are cleared out along the way.
    for (int i = pool.GetSize() - 1; i >= 0; --i)
        if (!pool[i] || pool[i].get() == window)
            pool.RemoveAt(i);
}

CListView* CPerspective::GetListView(IWndDetail* current)
{
    // Both the type tag and the real class must match before the current view is kept; otherwise a
    // pooled view is tried, then a new one made.
    if (current && current->GetType() == WND_LIST)
        if (CListView* list = dynamic_cast<CListView*>(current))
            return list;
    if (CListView* pooled = TakeFromPool<CListView>(m_aListPool))
        return pooled;
    CListView* list = new CListView(GetContainingWnd(), CPerspectivePtr(this), WND_LIST, wxID_ANY,
                                    wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_NONE, 3);
    list->Initialise();
    return list;
}

void CPerspective::ReleaseListView(CListView* view)
{
    if (!view)
        return;
    // Done before the reuse test, so a view that is not pooled also lets go of its node.
    view->SetNode(CNodePtr());
    if (!view->IsReusable())
        return;
    // Removing first keeps entries unique: a view released twice is pooled once, at the end, and
    // cannot be handed to two callers.
    ForgetIn(m_aListPool, view);
    m_aListPool.Add(wxWeakRef<wxWindow>(view));
}

int CPerspective::GetListPoolSize() const
{
    return LiveCount(m_aListPool);
}

int CPerspective::LiveCount(const VCM::CArray<wxWeakRef<wxWindow>>& pool)
{
    int live = 0;
    for (int i = 0; i < pool.GetSize(); ++i)
        if (pool[i])
            ++live;
    return live;
}

CTreeListView* CPerspective::GetTreeListView(IWndDetail* current)
{
    if (current && current->GetType() == WND_TREE_LIST)
        if (auto* view = dynamic_cast<CTreeListView*>(current))
            return view;
    return new CTreeListView(GetContainingWnd(), CPerspectivePtr(this));
}

IWndDetail* CPerspective::GetOfflineView(IWndDetail* current)
{
    if (current && current->GetType() == WND_OFFLINE)
        return current;
    return new COfflineView(GetContainingWnd(), CPerspectivePtr(this));
}

void CPerspective::ReuseWindow(wxWindow* window)
{
    ForgetIn(m_aListPool, window);
    ForgetIn(m_aTreeListPool, window);
    ForgetIn(m_aStreamTypeListPool, window);
    ForgetIn(m_aStreamTypeChartPool, window);
}

// ---- history ----

CNodePtr CPerspective::GetDisplayNode() const
{
    // The node is held by ID and looked up each time, so a deleted node gives an empty handle and
    // not a stale pointer.
    return CNodePtr(m_nDisplayNodeID ? CNode::FindNode(m_nDisplayNodeID) : nullptr);
}

void CPerspective::SetDisplayNode(CNodePtr node)
{
    m_nDisplayNodeID = node.IsOk() ? node->GetID() : 0;
    // The flag is consumed even for an empty node, and neither history nor index changes.
    if (m_bNavigating)
    {
        m_bNavigating = false;
        return;
    }
    if (!node.IsOk())
        return;
    // Later entries are not cut off: with A, B, C and the index at A, opening D gives A, B, C, D
    // with index 3, and Back then leads to C. A 201st entry pushes out the first and the index is
    // 199.
    m_aHistory.Add(node->GetID());
    while (m_aHistory.GetSize() > HISTORY_LIMIT)
        m_aHistory.RemoveAt(0);
    m_nHistoryIndex = m_aHistory.GetSize() - 1;
}

void CPerspective::PruneHistory()
{
    for (int i = m_aHistory.GetSize() - 1; i >= 0; --i)
    {
        if (CNode::FindNode(m_aHistory[i]))
            continue;
        m_aHistory.RemoveAt(i);
        // With IDs 5, 7, 9 and index 2, losing 7 moves the index to 1, still on 9; losing 9
        // instead moves it to 1, now on 7. Losing the current entry at index 0 leaves 0, so the
        // next entry takes its place.
        if (i < m_nHistoryIndex || (i == m_nHistoryIndex && m_nHistoryIndex > 0))
            --m_nHistoryIndex;
    }
    if (m_nHistoryIndex >= m_aHistory.GetSize())
        m_nHistoryIndex = m_aHistory.GetSize() > 0 ? m_aHistory.GetSize() - 1 : 0;
}

// Callers prune first and check the range, so the index is valid and its node exists. The flag
// must be up before SelectNode, which reaches SetDisplayNode through OpenWindow.
void CPerspective::Navigate(int index)
{
    CNodePtr node(CNode::FindNode(m_aHistory[index]));
    m_bNavigating = true;
    SelectNode(node);
    // A window that did not open leaves the flag for nobody: the next opening extends the
    // history again.
    m_bNavigating = false;
    m_nHistoryIndex = index;
}

bool CPerspective::HandleBaseCmd(int id)
{
    switch (id)
    {
    case PSP_CMD_BACK:
        PruneHistory();
        // At either end of the history nothing opens, yet the command still counts as handled.
        if (m_nHistoryIndex > 0)
            Navigate(m_nHistoryIndex - 1);
        return true;
    case PSP_CMD_FORWARD:
        PruneHistory();
        if (m_nHistoryIndex + 1 < m_aHistory.GetSize())
            Navigate(m_nHistoryIndex + 1);
        return true;
    case PSP_CMD_UP:
    {
        CNodePtr node = GetDisplayNode();
        if (node.IsOk() && node->GetParents().GetSize() > 0)
        {
            // The parent list as it stands: no refresh (and no server call) for a command.
            CNodePtr parent = node->GetParents()[0];
            if (parent.IsOk())
            {
                // Up leaves the history and its index alone: with A, B and index 1, going up from
                // B to P and then Back opens A.
                m_bNavigating = true;
                SelectNode(parent);
                m_bNavigating = false;
            }
        }
        return true;
    }
    default:
        return false;
    }
}

bool CPerspective::HandleBaseUpdateUI(unsigned int id)
{
    switch (id)
    {
    case PSP_CMD_BACK:
        // Pruning here too keeps the button in step with the command: it goes grey once the nodes
        // it could reach are gone.
        PruneHistory();
        return m_nHistoryIndex != 0 && m_aHistory.GetSize() > 0;
    case PSP_CMD_FORWARD:
        PruneHistory();
        return m_nHistoryIndex + 1 < m_aHistory.GetSize();
    case PSP_CMD_UP:
    {
        CNodePtr node = GetDisplayNode();
        return node.IsOk() && node->HasParents();
    }
    default:
        // The connect tool (20114) needs a repository context; the main window's comes with
        // the repository nodes.
        return false;
    }
}

void CPerspective::HandleUpdateUI(wxUpdateUIEvent& event)
{
    // Ids unknown to the base are disabled, so a perspective with commands of its own must answer
    // for them in an override.
    event.Enable(HandleBaseUpdateUI(static_cast<unsigned int>(event.GetId())));
}

// ---- tool bar ----

bool CPerspective::IsSmallToolbar()
{
    CFrameBase* frame = Frame();
    return !frame || frame->GetToolbarStatus() != TOOLBAR_LARGE;
}

void CPerspective::AddTBTool(wxToolBarBase* toolbar, int id, bool small, ETBImageId image,
                             const wchar_t* label, const wchar_t* help)
{
    // An existing id is skipped, so filling the same bar again adds no duplicates.
    if (!toolbar || toolbar->FindById(id))
        return;
    CFrameBase* frame = Frame();
    wxBitmap bitmap;
    wxBitmap disabled;
    if (frame)
    {
        bitmap = small ? frame->GetToolbarBitmap(image) : frame->GetBigToolbarBitmap(image);
        disabled = small ? frame->GetToolbarDisabledBitmap(image)
                         : frame->GetBigToolbarDisabledBitmap(image);
    }
    if (!bitmap.IsOk())
    {
        // Without a frame or a picture the tool still gets a blank one of the usual size, used for
        // the disabled state as well.
        const int side = small ? 16 : 24;
        bitmap = wxBitmap(side, side);
        disabled = bitmap;
    }
    toolbar->AddTool(id, label, bitmap, disabled, wxITEM_NORMAL, help, help);
}

// Only adds the tools; the caller has to call Realize on the bar afterwards for them to appear.
void CPerspective::PopulateToolbar(wxToolBarBase* toolbar)
{
    const bool small = IsSmallToolbar();
    AddTBTool(toolbar, PSP_CMD_BACK, small, static_cast<ETBImageId>(10), L"Back (Alt+Left)",
              L"Navigate backwards");
    AddTBTool(toolbar, PSP_CMD_FORWARD, small, static_cast<ETBImageId>(11), L"Forward (Alt+Right)",
              L"Navigate forwards");
    AddTBTool(toolbar, PSP_CMD_UP, small, static_cast<ETBImageId>(12), L"Up (Alt+Up)",
              L"Navigate to parent folder");
}

// ---- perspective kinds ----

int CPerspective::GetToolBarBtnID(TPspType type)
{
    // The ids run from 20287 to 20294 but not in enum order, so they cannot be computed from the
    // type. 0 means the kind has no button.
    switch (type)
    {
    case PSP_MY_WORKSPACES:
        return 20287;
    case PSP_ISSUES:
        return 20292;
    case PSP_REPORTS:
        return 20293;
    case PSP_STREAMS:
        return 20289;
    case PSP_ADMIN:
        return 20294;
    case PSP_MERGE_MANAGER:
        return 20291;
    case PSP_PROJECTS:
        return 20290;
    case PSP_MY_WORK:
        return 20288;
    default:
        return 0;
    }
}

bool CPerspective::IsPSPShown(const TPspType& type, const unsigned int& access, bool newServer)
{
    // Reports and Merging depend on their bits only for a new server; otherwise they are shown
    // regardless. ACCESS_NO_ADMIN works the other way round: setting it hides Administration.
    switch (type)
    {
    case PSP_ISSUES:
        return (access & VRO::ACCESS_ISSUES) != 0;
    case PSP_REPORTS:
        return !newServer || (access & VRO::ACCESS_REPORTS) != 0;
    case PSP_STREAMS:
        // Streams also stands in when Projects is not granted, so at least one of the two is
        // shown: access 0 gives Streams only, the projects bit alone gives Projects only.
        return (access & VRO::ACCESS_STREAMS) != 0 || (access & VRO::ACCESS_PROJECTS) == 0;
    case PSP_ADMIN:
        return (access & VRO::ACCESS_NO_ADMIN) == 0;
    case PSP_MERGE_MANAGER:
        return !newServer || (access & VRO::ACCESS_MERGE_RULES) != 0;
    case PSP_PROJECTS:
        return (access & VRO::ACCESS_PROJECTS) != 0;
    case PSP_MY_WORK:
        return (access & VRO::ACCESS_TASKS) != 0;
    default:
        return true;
    }
}

// ---- controller ----

void CPspCtrler::Populate()
{
    // A controller may have no tree, and then nothing is filled. The cast makes the call go
    // through the IWndDetail interface.
    if (CTreeView* tree = GetTreeView())
        static_cast<IWndDetail*>(tree)->Populate();
}

void CPspCtrler::SetDisplayNode(CNodePtr node)
{
    // The controller's tree follows the node shown on the right.
    if (CTreeView* tree = GetTreeView())
        tree->SelectNode(node);
}

} // namespace TARNIX::VWX
