/*
 * Shows a project item's list below a combo box that filters it by status. SetNode finds the list
 * node for the item and remembers only its ID, Populate shows that node's filter and rows, and
 * OnSetFilter writes a new choice back to the node and refreshes it. The filter is kept in the
 * list node and not in the view, so a view can pass from item to item without carrying a filter
 * along.
 */
#include "vwxprojects/VWXStreamTypeListView.h"

#include "vcm/VCMResources.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/views/VWXListView.h"
#include "vwxprojects/VWXStreamTypeListNode.h"
#include "vwxprojects/VWXStreamTypeNode.h"

#include <wx/combobox.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

namespace
{

constexpr const wchar_t* PSZ_LIST_RES = L"StreamTypeListView";

void ReportMissingLayout(const wchar_t* name)
{
    // One flag for the whole program, so further views that fail in the same way add no more
    // messages.
    static bool reported = false;
    if (reported)
        return;
    reported = true;
    wxLogError(L"The layout \"%s\" could not be loaded; the project item list stays empty.", name);
}

} // namespace

CStreamTypeListNodePtr CStreamTypeListView::ListNodeOf(CNodePtr node)
{
    if (!node.IsOk() || (node.GetType() != NODE_PROJECTS && node.GetType() != NODE_STREAM_TYPE))
        return CStreamTypeListNodePtr();
    // The cast covers both node types let through above and gives null if the object is of another
    // class.
    auto* data = dynamic_cast<CStreamTypeNode*>(node.GetNode());
    CReposNodeFactory* factory = data ? data->GetFactory() : nullptr;
    return factory ? factory->GetStreamTypeListNode(CStreamTypeNodePtr(data))
                   : CStreamTypeListNodePtr();
}

// The panel's window is created by LoadPanel, not by the base class constructor. On failure the
// members stay null, which is why the other methods test them.
CStreamTypeListView::CStreamTypeListView(wxWindow* parent, CPerspectivePtr perspective)
    : IWndDetail(perspective, WND_STREAM_TYPE_LIST, true)
{
    wxXmlResource* resources = wxXmlResource::Get();
    if (!resources->Load(VCM::CResourcePath(PSZ_LIST_RES)) ||
        !resources->LoadPanel(this, parent, PSZ_LIST_RES))
    {
        // The view needs a real window even without its layout, because GetWxWnd hands it out. The
        // handle is tested because a failed load may already have made one.
        if (!GetHandle())
            Create(parent);
        ReportMissingLayout(PSZ_LIST_RES);
        return;
    }
    m_pFilter = dynamic_cast<wxComboBox*>(FindWindow(XRCID("cmbFilter")));
    m_pList = new CListView(this, perspective, WND_STREAM_TYPE_LIST, -1, 0x202020, 0);
    CWindow::AttachCtrl(L"fcListCtrl", m_pList);
    if (m_pFilter)
        Bind(wxEVT_COMBOBOX, &CStreamTypeListView::OnSetFilter, this, m_pFilter->GetId());
    Layout();
    Fit();
}

CStreamTypeListView::~CStreamTypeListView() = default;

void CStreamTypeListView::Initialise()
{
    if (m_pList)
        m_pList->Initialise();
}

// The type is checked before the static_cast, so an ID that no longer names a list node gives an
// empty pointer.
CStreamTypeListNodePtr CStreamTypeListView::GetListNode() const
{
    CNode* node = m_nListNodeID ? CNode::FindNode(m_nListNodeID) : nullptr;
    return node && node->GetType() == NODE_STREAM_TYPE_LIST
               ? CStreamTypeListNodePtr(static_cast<CStreamTypeListNode*>(node))
               : CStreamTypeListNodePtr();
}

void CStreamTypeListView::OnNavigateAway(bool closing)
{
    if (m_pList)
        m_pList->OnNavigateAway(closing);
    // Handed back last, after the list has left its node, because the perspective may give the
    // view to another item.
    if (CPerspective* perspective = GetPerspective().GetPerspective())
        perspective->ReleaseStreamTypeListView(this);
}

// Ignores nodes other than the item whose list is on show; the second argument is not used.
void CStreamTypeListView::Refresh(CNodePtr node, bool)
{
    CStreamTypeListNodePtr list = GetListNode();
    if (list.IsOk() && node.IsOk() && list->GetDataNode().IsOk() &&
        CNodePtr(list->GetDataNode()).GetNode() == node.GetNode())
        list->Refresh(0, true, false);
}

void CStreamTypeListView::SetNode(CNodePtr node)
{
    IWndDetail::SetNode(node);
    CStreamTypeListNodePtr list = ListNodeOf(node);
    m_nListNodeID = list.IsOk() ? list->GetID() : 0;
    if (m_pList)
        m_pList->SetNode(CNodePtr(list));
    Layout();
}

void CStreamTypeListView::Populate()
{
    CStreamTypeListNodePtr list = GetListNode();
    // Without a list node the word 0 selects entry 7. SetSelection raises no combo box event, so
    // this does not lead back into OnSetFilter.
    if (m_pFilter)
        m_pFilter->SetSelection(
            CStreamTypeListNode::FilterEntry(list.IsOk() ? list->GetFilter() : 0));
    if (m_pList)
        m_pList->Populate();
}

void CStreamTypeListView::OnSetFilter(wxCommandEvent& event)
{
    CStreamTypeListNodePtr list = GetListNode();
    if (!list.IsOk())
        return;
    // Entry 2, for example, stores 513. The word must be set before the refresh, which passes it
    // to the repository.
    list->SetFilter(CStreamTypeListNode::FilterWord(event.GetSelection()));
    list->Refresh(0, true, true);
}

} // namespace TARNIX::VWX
