#pragma once

// The chart view of a project or version (window type 23): the status filter, a pie chart of
// the items by state beside a bar chart of remaining and completed work (per week for a
// version, per version for a project), and the item list below them. The charts are drawn by
// the item's report node (VWXProjectReportNodes.h); an item without a report (completed,
// closed or rejected) shows empty charts, never those of the item shown before. A view whose
// layout did not load says so once and stays an empty panel.

#include "vwx/perspectives/VWXWndDetail.h"

#include <wx/panel.h>

class wxComboBox;
class wxCommandEvent;
class wxSplitterWindow;

namespace TARNIX::VWX
{

class CListView;
class CPieChartWnd;
class CStackedBarChartWnd;

class CStreamTypeChartView : public wxPanel, public IWndDetail
{
public:
    CStreamTypeChartView(wxWindow* parent, CPerspectivePtr perspective);
    ~CStreamTypeChartView() override;

    virtual void Initialise();

    void OnNavigateAway(bool closing) override;
    using wxPanel::Refresh; // the window's own repaint stays callable
    void Refresh(CNodePtr node, bool deep) override;
    void SetNode(CNodePtr node) override;
    wxWindow* GetWxWnd() override { return this; }
    void Populate() override;
    void DoInitialLayout() override;

    CListView* GetListView() const { return m_pList; }
    wxComboBox* GetFilterCtrl() const { return m_pFilter; }
    CPieChartWnd* GetPieChart() const { return m_pPie; }
    CStackedBarChartWnd* GetBarChart() const { return m_pBar; }
    wxSplitterWindow* GetTopSplitter() const { return m_pSplitTop; }
    wxSplitterWindow* GetChartSplitter() const { return m_pSplitCharts; }
    // The report drawing into the charts now; null for none.
    CNode* GetReport() const;

private:
    void OnSetFilter(wxCommandEvent& event);
    void Detach();

    wxSplitterWindow* m_pSplitTop = nullptr;
    wxSplitterWindow* m_pSplitCharts = nullptr;
    CListView* m_pList = nullptr;
    wxComboBox* m_pFilter = nullptr;
    CPieChartWnd* m_pPie = nullptr;
    CStackedBarChartWnd* m_pBar = nullptr;
    unsigned int m_nListNodeID = 0; // node IDs; 0 none
    unsigned int m_nReportID = 0;
};

} // namespace TARNIX::VWX
