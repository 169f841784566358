#pragma once

// The invisible nodes that draw the statistics of a version (node kind 180: a weekly burndown)
// or of a project (kind 181: one column per version) into the pie and bar chart of the chart
// view they are attached to. The repository's node factory keeps one per item. A refresh
// fetches the statistics again and draws them; when nothing can be drawn (offline, an older
// server, a failed fetch) both charts are emptied, so no chart keeps another item's figures.

#include "vro/VROStreamData.h"
#include "vwx/nodes/VWXNode.h"
#include "vwxprojects/VWXProjectsNodeTypes.h"

namespace TARNIX::VRO
{
struct TStreamDataStats;
}

namespace TARNIX::VWX
{

class CPieChartWnd;
class CReposNodeFactory;
class CStackedBarChartWnd;

class CItemReportNode : public CNode
{
public:
    CItemReportNode(TNodeType type, CReposNodeFactory* factory, const VRO::TStreamData& item,
                    const wchar_t* name);
    ~CItemReportNode() override;

    CReposNodeFactory* GetFactory() const;
    const VRO::TStreamData& GetData() const { return m_tData; }
    void CreateReports(CPieChartWnd* pie, CStackedBarChartWnd* bar);
    void DisassociateReports();
    bool IsAttached() const { return m_pPie && m_pBar; }
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;

    // Empties both charts.
    static void ClearCharts(CPieChartWnd* pie, CStackedBarChartWnd* bar);
    // The bar chart's four value types, in the order every column adds its values.
    static void AddValueTypes(CStackedBarChartWnd* bar);
    // The pie's five segments; all values 0 draw an empty pie.
    static void SetPie(CPieChartWnd* pie, const unsigned int totals[5], const wchar_t* progress);

protected:
    // Draws the fetched records, in the server's order, into the attached charts.
    virtual void Draw(const VCM::CArray<VRO::TStreamDataStats>& records) = 0;

    VRO::TStreamData m_tData;
    CPieChartWnd* m_pPie = nullptr;        // not owned; null: not attached
    CStackedBarChartWnd* m_pBar = nullptr; // not owned
};

class CVersionReportNode : public CItemReportNode
{
public:
    CVersionReportNode(CReposNodeFactory* factory, const VRO::TStreamData& item);

protected:
    void Draw(const VCM::CArray<VRO::TStreamDataStats>& records) override;
};

class CProjectReportNode : public CItemReportNode
{
public:
    CProjectReportNode(CReposNodeFactory* factory, const VRO::TStreamData& item);

protected:
    void Draw(const VCM::CArray<VRO::TStreamDataStats>& records) override;
};

} // namespace TARNIX::VWX
