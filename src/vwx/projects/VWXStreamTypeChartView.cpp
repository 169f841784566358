/*
 * Shows a project or version as two charts above its item list, in two nested splitters loaded
 * from a layout resource. SetNode does the main work: it lets go of the previous report, clears
 * the charts, refreshes the item's list node and has a matching report node draw into the pie and
 * bar windows. The report and the list node are held by ID and looked up at each use, 0 standing
 * for none. If the layout fails or lacks a splitter, the child pointers stay null, which is why
 * the other methods test them first.
 */
#include "vwxprojects/VWXStreamTypeChartView.h"

#include "vcm/VCMResources.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/views/VWXListView.h"
#include "vwxprojects/VWXCharts.h"
#include "vwxprojects/VWXProjectReportNodes.h"
#include "vwxprojects/VWXProjectsNodeRows.h"
#include "vwxprojects/VWXStreamTypeListNode.h"
#include "vwxprojects/VWXStreamTypeListView.h"
#include "vwxprojects/VWXStreamTypeNode.h"

#include <wx/combobox.h>
#include <wx/log.h>
#include <wx/splitter.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

namespace
{

constexpr const wchar_t* PSZ_CHART_RES = L"StreamTypeChartView";

// The flag is shared by the whole program, so a second chart view with the same trouble logs
// nothing more.
void ReportMissingChartLayout()
{
    static bool reported = false;
    if (reported)
        return;
    reported = true;
    wxLogError(L"The layout \"%s\" could not be loaded; the project charts stay empty.",
               PSZ_CHART_RES);
}

// A node that is not found, or that is no report, gives null just as ID 0 does, so callers need a
// single test.
CItemReportNode* ReportOf(unsigned int id)
{
    return id ? dynamic_cast<CItemReportNode*>(CNode::FindNode(id)) : nullptr;
}

// Places a sash from a stored position; one outside 100 to 1000 gives three quarters of the
// length given.
long SashPosition(const CDlgConfig& config, const wchar_t* key, long value, int length)
{
    config.Read(key, &value);
    if (value < 100 || value > 1000)
        value = 3 * length / 4;
    return value;
}

} // namespace

CStreamTypeChartView::CStreamTypeChartView(wxWindow* parent, CPerspectivePtr perspective)
    : IWndDetail(perspective, WND_STREAM_TYPE_CHART, true)
{
    wxXmlResource* resources = wxXmlResource::Get();
    if (!resources->Load(VCM::CResourcePath(PSZ_CHART_RES)) ||
        !resources->LoadPanel(this, parent, PSZ_CHART_RES))
    {
        // LoadPanel may have failed before a window existed; the panel is then created by hand, so
        // that the perspective still gets a real, if empty, window.
        if (!GetHandle())
            Create(parent);
        ReportMissingChartLayout();
        return;
    }
    SetId(wxWindowBase::NewControlId(1));
    m_pFilter = dynamic_cast<wxComboBox*>(FindWindow(XRCID("cmbFilter")));
    m_pSplitTop = dynamic_cast<wxSplitterWindow*>(FindWindow(XRCID("splitTop")));
    m_pSplitCharts = dynamic_cast<wxSplitterWindow*>(FindWindow(XRCID("splitCharts")));
    if (!m_pSplitTop || !m_pSplitCharts || m_pSplitCharts->GetParent() != m_pSplitTop)
    {
        // Without both splitters nothing has a place: the view stays empty.
        m_pSplitTop = m_pSplitCharts = nullptr;
        m_pFilter = nullptr;
        ReportMissingChartLayout();
        return;
    }
    m_pList = new CListView(m_pSplitTop, perspective, WND_STREAM_TYPE_LIST, -1, 0x202020, 0);
    m_pPie = new CPieChartWnd(m_pSplitCharts, -1, wxDefaultPosition, wxDefaultSize, 0x200000,
                              wxPanelNameStr);
    m_pBar = new CStackedBarChartWnd(m_pSplitCharts, -1, wxDefaultPosition, wxDefaultSize, 0x200000,
                                     wxPanelNameStr);
    m_pSplitTop->SetMinimumPaneSize(60);
    m_pSplitCharts->SetMinimumPaneSize(60);
    // The layout's stand-in pane gives its place to the charts.
    wxWindow* standIn = m_pSplitCharts->GetWindow1();
    m_pSplitCharts->SplitVertically(m_pPie, m_pBar);
    // A splitter does not delete a pane it no longer shows. Left alone, the old pane would remain
    // a child window beside the charts.
    if (standIn && standIn != m_pPie && standIn != m_pBar)
        standIn->Destroy();
    m_pSplitTop->SplitHorizontally(m_pSplitCharts, m_pList);
    if (m_pFilter)
        Bind(wxEVT_COMBOBOX, &CStreamTypeChartView::OnSetFilter, this, m_pFilter->GetId());
    Layout();
    Fit();
}

CStreamTypeChartView::~CStreamTypeChartView()
{
    Detach();
}

void CStreamTypeChartView::Initialise()
{
    if (m_pList)
        m_pList->Initialise();
}

CNode* CStreamTypeChartView::GetReport() const
{
    return ReportOf(m_nReportID);
}

void CStreamTypeChartView::Detach()
{
    // The report holds the chart windows given to it by CreateReports, so it has to give them up
    // before this view goes away or shows another item. Calling this twice is harmless, as the ID
    // is 0 after the first time.
    if (CItemReportNode* report = ReportOf(m_nReportID))
        report->DisassociateReports();
    m_nReportID = 0;
}

void CStreamTypeChartView::OnNavigateAway(bool closing)
{
    if (m_pList)
        m_pList->OnNavigateAway(closing);
    Detach();
    // Only a closing view is handed back to the perspective. This comes last, so no member is used
    // after the release.
    if (closing)
        if (CPerspective* perspective = GetPerspective().GetPerspective())
            perspective->ReleaseStreamTypeChartView(this);
}

void CStreamTypeChartView::Refresh(CNodePtr node, bool)
{
    // Two separate reactions: the list node is refreshed when the node is the item it lists, and
    // the charts are repainted when the node is the one this view shows. The repaint draws what
    // the charts already hold; it does not run the report again.
    CNode* list = m_nListNodeID ? CNode::FindNode(m_nListNodeID) : nullptr;
    if (list && list->GetType() == NODE_STREAM_TYPE_LIST && node.IsOk())
    {
        auto* listNode = static_cast<CStreamTypeListNode*>(list);
        if (CNodePtr(listNode->GetDataNode()).GetNode() == node.GetNode())
            listNode->Refresh(0, true, false);
    }
    if (node.IsOk() && GetNode().GetNode() == node.GetNode())
    {
        if (m_pPie)
            m_pPie->Refresh();
        if (m_pBar)
            m_pBar->Refresh();
    }
}

void CStreamTypeChartView::SetNode(CNodePtr node)
{
    IWndDetail::SetNode(node);
    // A report of the item shown before stops drawing at once: two reports never share the
    // charts, and an item without one shows empty charts rather than another item's.
    Detach();
    CItemReportNode::ClearCharts(m_pPie, m_pBar);
    CStreamTypeListNodePtr list = CStreamTypeListView::ListNodeOf(node);
    if (list.IsOk() && m_pPie && m_pBar)
    {
        list->Refresh(0, true, false);
        auto* data = dynamic_cast<CStreamTypeNode*>(node.GetNode());
        CReposNodeFactory* factory = data ? data->GetFactory() : nullptr;
        // The item's tree image decides which report fits: one value leads to the project report,
        // three to the version report. With any other image the report stays null and the charts
        // stay cleared.
        const int image = static_cast<int>(node->GetTreeImage(false));
        CItemReportNode* report = nullptr;
        if (factory && image == 118)
            report = GetProjectReportNode(*factory, data->GetData()).GetNode();
        else if (factory && (image == 136 || image == 137 || image == 119))
            report = GetVersionReportNode(*factory, data->GetData()).GetNode();
        if (report)
        {
            // The ID is noted before the report draws, so a later Detach can reach it. The charts
            // must be handed over before the refresh that fills them.
            m_nReportID = report->GetID();
            report->CreateReports(m_pPie, m_pBar);
            report->Refresh(0, true, true);
        }
    }
    m_nListNodeID = list.IsOk() ? list->GetID() : 0;
    if (m_pList)
        m_pList->SetNode(CNodePtr(list));
    Layout();
}

void CStreamTypeChartView::Populate()
{
    CNode* node = m_nListNodeID ? CNode::FindNode(m_nListNodeID) : nullptr;
    auto* list = node && node->GetType() == NODE_STREAM_TYPE_LIST
                     ? static_cast<CStreamTypeListNode*>(node)
                     : nullptr;
    // Setting the selection from code raises no combo box event, so this does not run OnSetFilter.
    // Without a list node the entry for filter 0 is shown.
    if (m_pFilter)
        m_pFilter->SetSelection(CStreamTypeListNode::FilterEntry(list ? list->GetFilter() : 0));
    if (m_pList)
        m_pList->Populate();
}

void CStreamTypeChartView::DoInitialLayout()
{
    if (!m_pSplitTop || !m_pSplitCharts)
        return;
    const wxSize size = m_pSplitTop->GetClientSize();
    // A window this low has probably not been given its real size yet; the sashes then stay where
    // they are.
    if (size.GetHeight() <= 150)
        return;
    CDlgConfig config(L"Main", 0, 0);
    // Example with nothing stored and a height of 600: the top sash starts from 0, is out of range
    // and becomes 450. That 450 is the starting value for the chart sash, which keeps it as in
    // range, whatever the width.
    const long top = SashPosition(config, L"StreamType Chart VSplitter", 0, size.GetHeight());
    m_pSplitTop->SetSashPosition(static_cast<int>(top), true);
    const long charts = SashPosition(config, L"StreamType Chart HSplitter", top, size.GetWidth());
    m_pSplitCharts->SetSashPosition(static_cast<int>(charts), true);
}

void CStreamTypeChartView::OnSetFilter(wxCommandEvent& event)
{
    CNode* node = m_nListNodeID ? CNode::FindNode(m_nListNodeID) : nullptr;
    if (!node || node->GetType() != NODE_STREAM_TYPE_LIST)
        return;
    auto* list = static_cast<CStreamTypeListNode*>(node);
    list->SetFilter(CStreamTypeListNode::FilterWord(event.GetSelection()));
    list->Refresh(0, true, true);
}

} // namespace TARNIX::VWX
