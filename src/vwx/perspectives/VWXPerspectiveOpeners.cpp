// The perspective's editors, difference views and project-item views, made by the makers of
// their parts.

#include "vro/VROOptionsConfig.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXViewMakers.h"

#include <wx/window.h>

namespace TARNIX::VWX
{

namespace
{

// Floating kinds and images of the windows opened here.
constexpr int FLOAT_EDITOR = VRO::COptionsConfig::FLOAT_EDITOR;
// The kind passed to OpenRawWnd for difference windows; GetFloatingWndOptionType in
// VWXWndDetail.cpp maps WND_DIFF and WND_DIFF_OPTION to the same option, so the two places must
// agree.
constexpr int FLOAT_DIFF = VRO::COptionsConfig::FLOAT_DIFF;
constexpr EImageId IMAGE_TEXT = static_cast<EImageId>(49);
constexpr EImageId IMAGE_DIFF = static_cast<EImageId>(13);

} // namespace

// Packs the arguments into a FORM_FILE request, lets the registered maker build the editor and
// hands the result to OpenWndDetail. When the maker returns null nothing is opened, and this
// method reports nothing about it.
void CPerspective::OpenEditor(VRM::IConnectionProxyBase* proxy, const VCM::CString& title,
                              const VCM::CString& tip, const VDB::TMIMERecord& type, bool editable,
                              EImageId image, VCM::TObjectRef<VRW::CWorkspace> workspace,
                              const VCM::CFilePath& path, CMappingNodeFactory* factory)
{
    const CViewMakers::TEditorMaker& maker = Services().Get<CViewMakers>().m_fEditor;
    // An empty maker means that no editor part has been installed; the user is warned through the
    // connection and no request is built.
    if (!maker)
    {
        CViewMakers::WarnMissing(proxy, CViewMakers::NO_EDITOR);
        return;
    }
    TEditorRequest request;
    request.m_eForm = TEditorRequest::FORM_FILE;
    request.m_pParent = GetContainingWnd();
    request.m_oPerspective = CPerspectivePtr(this);
    request.m_pProxy = proxy;
    request.m_strTitle = title;
    request.m_strTip = tip;
    // The request holds the address of the caller's record, not a copy. It is sure to be valid
    // only during this call, so an editor that needs the type later has to copy it.
    request.m_pType = &type;
    request.m_bFlag = editable;
    request.m_bSmallToolbar = IsSmallToolbar();
    request.m_oWorkspace = workspace;
    request.m_oPath = path;
    request.m_pFactory = factory;
    if (IWndDetail* editor = maker(request))
        OpenWndDetail(FLOAT_EDITOR, editor, title, tip, image);
}

// The form for a new document: there is no connection, path or workspace to pass on, so the
// encoding takes their place and the warning gets a null proxy.
void CPerspective::OpenEditor(const VCM::CString& title, const VCM::CString& tip,
                              VFH::TEncoding encoding, bool flag, EImageId image)
{
    const CViewMakers::TEditorMaker& maker = Services().Get<CViewMakers>().m_fEditor;
    if (!maker)
    {
        CViewMakers::WarnMissing(nullptr, CViewMakers::NO_EDITOR);
        return;
    }
    TEditorRequest request;
    request.m_eForm = TEditorRequest::FORM_NEW;
    request.m_pParent = GetContainingWnd();
    request.m_oPerspective = CPerspectivePtr(this);
    request.m_strTitle = title;
    request.m_strTip = tip;
    request.m_eEncoding = encoding;
    request.m_bFlag = flag;
    request.m_bSmallToolbar = IsSmallToolbar();
    if (IWndDetail* editor = maker(request))
        OpenWndDetail(FLOAT_EDITOR, editor, title, tip, image);
}

// Shows text that is already in memory. The parameters come as text, tip, title, unlike the other
// two forms, where the title is first or follows the proxy.
void CPerspective::OpenEditor(const VCM::CString& text, const VCM::CString& tip,
                              const VCM::CString& title)
{
    const CViewMakers::TEditorMaker& maker = Services().Get<CViewMakers>().m_fEditor;
    if (!maker)
    {
        CViewMakers::WarnMissing(nullptr, CViewMakers::NO_EDITOR);
        return;
    }
    TEditorRequest request;
    request.m_eForm = TEditorRequest::FORM_TEXT;
    request.m_pParent = GetContainingWnd();
    request.m_oPerspective = CPerspectivePtr(this);
    // In a FORM_TEXT request m_strTitle carries the text to show. The real title goes to
    // OpenWndDetail below: for text "a=1" and title "Log" the maker sees "a=1" and the window is
    // opened as "Log".
    request.m_strTitle = text;
    request.m_strTip = tip;
    request.m_bSmallToolbar = IsSmallToolbar();
    if (IWndDetail* editor = maker(request))
        OpenWndDetail(FLOAT_EDITOR, editor, title, tip, IMAGE_TEXT);
}

// Builds a difference view of two streams through the registered maker. The streams are handed on
// as plain pointers and are not closed or deleted here, not even on the early return without a
// maker.
void CPerspective::DisplayDiffWindow(VRM::IConnectionProxyBase* proxy, VFH::CReadStream* left,
                                     const VCM::CString& leftName, VFH::CReadStream* right,
                                     const VCM::CString& rightName,
                                     const VDB::TMIMERecord& leftType,
                                     const VDB::TMIMERecord& rightType, const CDiffHeaders& headers)
{
    const CViewMakers::TDiffMaker& maker = Services().Get<CViewMakers>().m_fDiff;
    if (!maker)
    {
        CViewMakers::WarnMissing(proxy, CViewMakers::NO_DIFF);
        return;
    }
    TDiffRequest request;
    request.m_pParent = GetContainingWnd();
    request.m_pProxy = proxy;
    request.m_pLeft = left;
    request.m_strLeftName = leftName;
    request.m_pRight = right;
    request.m_strRightName = rightName;
    // As with the editor's type, both records go by address and are borrowed from the caller for
    // the length of the call.
    request.m_pLeftType = &leftType;
    request.m_pRightType = &rightType;
    request.m_oHeaders = headers;
    request.m_bSmallToolbar = IsSmallToolbar();
    // This goes through OpenRawWnd, which takes the bare window instead of the IWndDetail. The
    // headers supply one string that serves as both title and tip.
    if (IWndDetail* diff = maker(request))
        OpenRawWnd(FLOAT_DIFF, diff->GetWxWnd(), headers.GetTitle(), headers.GetTitle(),
                   IMAGE_DIFF);
}

// ---- project-item views ----

IWndDetail* CPerspective::GetProjectItemView(IWndDetail* current, int type,
                                             VCM::CArray<wxWeakRef<wxWindow>>& pool)
{
    // A view of the right kind stays in use with its present node; the caller binds another node
    // if it wants one.
    if (current && current->GetType() == type)
        return current;
    // Searches from the end and takes each entry out before testing it, so an entry that does not
    // fit is dropped for good. With a pool of [A, gone] the first pass discards the dead entry,
    // the second returns A, and the pool is left empty.
    while (pool.GetSize() > 0)
    {
        wxWindow* window = pool[pool.GetSize() - 1].get();
        pool.RemoveAt(pool.GetSize() - 1);
        // The weak reference reads null once the window is deleted. A window scheduled for
        // destruction still exists but will be deleted soon, so it must not be handed out again.
        if (!window || wxTheApp->IsScheduledForDestruction(window))
            continue;
        // wxWindow and IWndDetail are unrelated bases, so only a dynamic cast can get from one to
        // the other; it gives null for a window that is no hosted view.
        if (auto* view = dynamic_cast<IWndDetail*>(window))
            if (view->GetType() == type)
                return view;
    }
    const CViewMakers::TProjectItemMaker& maker = Services().Get<CViewMakers>().m_fProjectItems;
    if (!maker)
    {
        CViewMakers::WarnMissing(nullptr, CViewMakers::NO_PROJECT_ITEMS);
        return nullptr;
    }
    return maker(GetContainingWnd(), CPerspectivePtr(this), type);
}

void CPerspective::ReleaseProjectItemView(IWndDetail* view, VCM::CArray<wxWeakRef<wxWindow>>& pool)
{
    if (!view || !view->GetWxWnd())
        return;
    // Unbinding first keeps a pooled view from holding on to the node it showed; the base SetNode
    // also clears the populated flag, so the next user gets it filled afresh.
    view->SetNode(CNodePtr());
    // A window may be in the pool once at most. With two entries, a view released twice could be
    // given to two callers at the same time.
    ForgetIn(pool, view->GetWxWnd());
    // The pool does not own the window: its parent may delete it at any time, and the weak
    // reference then turns null and is skipped by GetProjectItemView.
    pool.Add(wxWeakRef<wxWindow>(view->GetWxWnd()));
}

IWndDetail* CPerspective::GetStreamTypeListView(IWndDetail* current)
{
    // Lists and charts have separate pools because the search throws away entries of another type;
    // in a shared pool, asking for a list would lose the charts it passed.
    return GetProjectItemView(current, WND_STREAM_TYPE_LIST, m_aStreamTypeListPool);
}

void CPerspective::ReleaseStreamTypeListView(IWndDetail* view)
{
    ReleaseProjectItemView(view, m_aStreamTypeListPool);
}

IWndDetail* CPerspective::GetStreamTypeChartView(IWndDetail* current)
{
    return GetProjectItemView(current, WND_STREAM_TYPE_CHART, m_aStreamTypeChartPool);
}

void CPerspective::ReleaseStreamTypeChartView(IWndDetail* view)
{
    ReleaseProjectItemView(view, m_aStreamTypeChartPool);
}

} // namespace TARNIX::VWX
