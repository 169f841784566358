/*
 * Enters a view in one list of node windows when it is built and removes it when it is destroyed.
 * SetNode stores the node's ID and marks the view as unfilled; the work waits until
 * PopulateIfNecessary calls the subclass's Populate and DoInitialLayout. The static functions
 * translate a window type into a settings name and a floating option.
 */
#include "vwx/perspectives/VWXWndDetail.h"

#include "vcm/VCMString.h"
#include "vro/VROOptionsConfig.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/perspectives/VWXPerspective.h"

namespace TARNIX::VWX
{

IWndDetail::IWndDetail() : m_nType(WND_UNKNOWN) {}

IWndDetail::IWndDetail(CPerspectivePtr perspective, int type, bool extra)
    : m_oPerspective(perspective), m_nType(type), m_bExtra(extra)
{
    if (type == WND_PERSPECTIVE)
        return;
    if (CPerspective* psp = perspective.GetPerspective())
    {
        // The subclass is not constructed yet, so registering may store the pointer but must not
        // call its virtual methods.
        psp->RegisterNodeWindow(this);
        m_bRegistered = true;
    }
    else if (CFrameBase* frame = wxGetApp().GetFrame())
    {
        frame->RegisterNodeWindow(this);
        m_bRegistered = true;
    }
}

IWndDetail::~IWndDetail()
{
    // A refresh still queued for idle time would otherwise run on a deleted view.
    if (wxTheApp)
        wxGetApp().RemoveDeferredRefresh(this);
    if (!m_bRegistered || m_nType == WND_PERSPECTIVE)
        return;
    // Also while the main window closes: a perspective that lives on (a floating frame, a
    // dialog's panel) must not keep a view that is gone. A perspective that went first has
    // detached its views.
    if (CPerspective* psp = m_oPerspective.GetPerspective())
        psp->UnregisterNodeWindow(this);
    else if (CFrameBase* frame = wxTheApp ? wxGetApp().GetFrame() : nullptr)
        frame->UnregisterNodeWindow(this);
}

void IWndDetail::DetachPerspective()
{
    m_oPerspective = CPerspectivePtr();
    // Makes the destructor return early; with an empty perspective it would otherwise turn to the
    // main window's list, where this view was not entered.
    m_bRegistered = false;
}

void IWndDetail::SetNode(CNodePtr node)
{
    // Cleared even when the same node is set again, which makes the next PopulateIfNecessary fill
    // the view anew.
    m_bPopulated = false;
    m_bLaidOut = false;
    m_nNodeID = node.IsOk() ? node->GetID() : 0;
}

CNodePtr IWndDetail::GetNode() const
{
    return CNodePtr(m_nNodeID ? CNode::FindNode(m_nNodeID) : nullptr);
}

void IWndDetail::PopulateIfNecessary(bool layout)
{
    if (!m_bPopulated)
    {
        // Set before the call, so that a nested request from inside Populate does not start it a
        // second time.
        m_bPopulated = true;
        Populate();
    }
    if (layout)
        LayoutIfNecessary();
}

void IWndDetail::LayoutIfNecessary()
{
    if (m_bLaidOut)
        return;
    m_bLaidOut = true;
    DoInitialLayout();
}

VCM::CString IWndDetail::GetFloatingDlgName() const
{
    return GetFloatingDlgName(m_nType);
}

VCM::CString IWndDetail::GetFloatingDlgName(int type)
{
    // Indexed by TWndType, so the order must match the enum. The empty names hold places 18 to 20
    // and keep "Diff" at 21; types from 22 up and -1 give an empty string.
    static const wchar_t* const names[] = {
        L"ListView",
        L"TreeView",
        L"TreeListView",
        L"Streams",
        L"Changeset",
        L"Editor",
        L"HomePage",
        L"OfflineView",
        L"IssueSTM",
        L"XRCEditor",
        L"Scripts",
        L"FormEditor",
        L"Report",
        L"Issue",
        L"AnnotateHistory",
        L"ManageComponents",
        L"StreamCompare",
        L"FileHistory",
        L"",
        L"",
        L"",
        L"Diff",
    };
    if (type < 0 || type >= static_cast<int>(sizeof(names) / sizeof(names[0])))
        return VCM::CString();
    return VCM::CString(names[type]);
}

int IWndDetail::GetFloatingWndOptionType(int type)
{
    using O = VRO::COptionsConfig;
    switch (type)
    {
    case WND_CHANGESET:
        return O::FLOAT_CHANGESET;
    case WND_EDITOR:
        return O::FLOAT_EDITOR;
    case WND_DIFF_OPTION:
    case WND_DIFF:
        return O::FLOAT_DIFF;
    case WND_FILE_HISTORY:
        return O::FLOAT_HISTORY;
    case WND_ANNOTATE:
        return O::FLOAT_ANNOTATE;
    case WND_ISSUE:
        return O::FLOAT_ISSUE;
    case WND_REPORT:
        return O::FLOAT_REPORT;
    case WND_STREAM_COMPARE:
        return O::FLOAT_COMPARE;
    case WND_COMPONENTS:
        return O::FLOAT_COMPONENTS;
    default:
        return O::FLOAT_OTHER;
    }
}

} // namespace TARNIX::VWX
