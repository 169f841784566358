/*
 * Fetches item statistics and draws them as a stacked bar chart and a pie. The charts are handed
 * to a report node with CreateReports and taken away with DisassociateReports; in between,
 * DoRefreshEx empties them, reads the records from the server and lets the subclass's Draw fill
 * them. The version report shows one item over the weeks, the project report one column for each
 * version. Both share the value types, column layout and pie segments defined here.
 */
#include "vwxprojects/VWXProjectReportNodes.h"

#include "vcm/VCMException.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamDataEnum.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxprojects/VWXCharts.h"
#include "vwxprojects/VWXProjectsNodeTypes.h"

#include <wx/datetime.h>

namespace TARNIX::VWX
{

namespace
{

// For a version this is both the limit and the width the chart is padded to. The project count
// below is only a minimum: two versions get four blank columns, while eight versions get eight
// columns.
constexpr int kVersionColumns = 12;
constexpr int kProjectColumns = 6;

struct TValueType
{
    const wchar_t* m_pszCaption;
    unsigned char m_nRed, m_nGreen, m_nBlue;
};
// The value types in the order each column adds its counters 3, 2, 1 and 0.
constexpr TValueType kValueTypes[] = {
    {L"Backlog Remaining", 0, 153, 0},
    {L"New Work Remaining", 30, 104, 187},
    {L"New Work Completed", 210, 230, 250},
    {L"Backlog Completed", 179, 223, 186},
};
// Goes with kValueTypes by position: the first value of a column is counter 3, "Backlog
// Remaining", and the last is counter 0, "Backlog Completed". Reordering one list alone would put
// numbers under the wrong caption and colour.
constexpr int kColumnCounters[] = {3, 2, 1, 0};

void AddColumn(CStackedBarChartWnd* bar, const VCM::CString& caption,
               const VRO::TStreamDataStats& record)
{
    // The column has to be started first, as the values that follow are added to it.
    bar->StartColumn(caption);
    for (int counter : kColumnCounters)
        bar->AddValue(static_cast<int>(record.Counters[counter]));
}

wxDateTime LocalTime(const VCM::CTimestamp& stamp)
{
    return wxDateTime(static_cast<time_t>(stamp.GetUTC()));
}

} // namespace

// The type passed by the subclass also selects the server query in DoRefreshEx, so it must match
// what that subclass's Draw expects.
CItemReportNode::CItemReportNode(TNodeType type, CReposNodeFactory* factory,
                                 const VRO::TStreamData& item, const wchar_t* name)
    : CNode(type, factory, static_cast<EImageId>(81), static_cast<EImageId>(81), name, 0),
      m_tData(item)
{
}

CItemReportNode::~CItemReportNode() = default;

CReposNodeFactory* CItemReportNode::GetFactory() const
{
    // The cast holds because the constructor accepts only a repository factory.
    return static_cast<CReposNodeFactory*>(CNode::GetFactory());
}

// Only the pointers are kept. Whoever destroys the charts has to call DisassociateReports first,
// or a later refresh would draw on windows that are gone.
void CItemReportNode::CreateReports(CPieChartWnd* pie, CStackedBarChartWnd* bar)
{
    m_pPie = pie;
    m_pBar = bar;
}

void CItemReportNode::DisassociateReports()
{
    m_pPie = nullptr;
    m_pBar = nullptr;
}

// Either chart may be null and is then skipped. Empty arrays leave the pie without values or
// captions.
void CItemReportNode::ClearCharts(CPieChartWnd* pie, CStackedBarChartWnd* bar)
{
    if (bar)
    {
        bar->Reset();
        bar->Refresh();
    }
    if (pie)
    {
        pie->SetData(VCM::CArray<double>(), VCM::CArray<VCM::CString>());
        pie->Refresh();
    }
}

void CItemReportNode::AddValueTypes(CStackedBarChartWnd* bar)
{
    for (const TValueType& type : kValueTypes)
        bar->AddValueType(type.m_pszCaption, wxColour(type.m_nRed, type.m_nGreen, type.m_nBlue),
                          100);
}

// The totals come in the order open, in progress, rejected, completed, closed. The caller's
// progress text is used as a format and needs exactly one %u; with totals 3, 0, 0, 2, 1 the first
// caption becomes "Open (3)" and the last "Closed (1)".
void CItemReportNode::SetPie(CPieChartWnd* pie, const unsigned int totals[5],
                             const wchar_t* progress)
{
    const wchar_t* formats[5] = {L"Open (%u)", progress, L"Rejected (%u)", L"Completed (%u)",
                                 L"Closed (%u)"};
    VCM::CArray<double> values;
    VCM::CArray<VCM::CString> captions;
    // Always the five segments with their captions; with nothing counted the legend still
    // reads "Open (0)" and the rest, and the pie draws no slice.
    for (int i = 0; i < 5; ++i)
    {
        VCM::CString caption;
        caption.Format(formats[i], totals[i]);
        values.Add(static_cast<double>(totals[i]));
        captions.Add(caption);
    }
    pie->SetData(values, captions);
    pie->Refresh();
}

bool CItemReportNode::DoRefreshEx(VCM::CArray<CNodePtr>&)
{
    if (!IsAttached())
        return true;
    // Copies of the pointers are kept so that, after the server call, a chart that was detached or
    // replaced meanwhile can be recognised.
    CPieChartWnd* pie = m_pPie;
    CStackedBarChartWnd* bar = m_pBar;
    ClearCharts(pie, bar);
    CReposNodeFactory* factory = GetFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (!repos)
    {
        SetNeedOnlineConnection();
        return true;
    }
    const bool version = GetType() == NODE_VERSION_REPORT;
    const unsigned int id = m_tData.ID;
    bool offline = false;
    bool fetched = false;
    VCM::CArray<VRO::TStreamDataStats> records;
    try
    {
        RunCancellableLookup(
            factory->GetConnection(), L"Fetching the statistics",
            [&]
            {
                VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
                if (!view.IsOk())
                {
                    offline = true;
                    return;
                }
                VRO::CStreamDataStatsEnumPtr list =
                    version ? view->GetStreamDataStatsForVersion(id, 85, VCM::CProperties())
                            : view->GetStreamDataStatsForChildren(id, VCM::CProperties());
                if (!list.IsOk())
                    return;
                // A version's records are drawn in the order the server sends them.
                if (version)
                    list->SortByCreation(false);
                VRO::TStreamDataStats record;
                unsigned int pos = 0;
                for (bool more = list->GetFirst(record, pos); more;
                     more = list->GetNext(record, pos))
                    records.Add(record);
                // Set only once the whole list was read. An exception halfway leaves it false, so
                // a partial list is not drawn; an empty list still counts as fetched and gives
                // blank columns and zero totals.
                fetched = true;
            });
    }
    catch (const EBaseException&)
    {
        fetched = false;
    }
    if (offline)
        SetNeedOnlineConnection();
    // The charts were emptied above; a list that did not come leaves them empty. The charts
    // may have gone while the call ran: they are drawn only while still attached.
    if (!fetched || m_pPie != pie || m_pBar != bar)
        return true;
    bar->SetYAxisLabel(L"Features/Tasks");
    Draw(records);
    bar->Refresh();
    return true;
}

CVersionReportNode::CVersionReportNode(CReposNodeFactory* factory, const VRO::TStreamData& item)
    : CItemReportNode(NODE_VERSION_REPORT, factory, item, L"VersionReport")
{
}

// Depends on the order of the records: the pie uses the first one alone, and the weeks are found
// as runs of neighbours. Its records are snapshots of the same version, so adding them up would
// count the same items repeatedly.
void CVersionReportNode::Draw(const VCM::CArray<VRO::TStreamDataStats>& records)
{
    m_pBar->SetXAxisLabel(L"Weeks");
    AddValueTypes(m_pBar);
    unsigned int totals[5] = {};
    if (records.GetSize() > 0)
        for (int i = 0; i < 5; ++i)
            totals[i] = records[0].Counters[5 + i];
    // One column per week: the first record of each run of one week number.
    VCM::CArray<int> selected;
    // No week has the number -1, so the first record is always kept. Weeks 10, 10, 9, 9, 8 keep
    // the records 0, 2 and 4.
    int lastWeek = -1;
    for (int i = 0; i < records.GetSize() && selected.GetSize() < kVersionColumns; ++i)
    {
        const int week = LocalTime(records[i].SnapshotDate)
                             .GetWeekOfYear(wxDateTime::Monday_First, wxDateTime::Local);
        if (week != lastWeek)
        {
            selected.Add(i);
            lastWeek = week;
        }
    }
    // Drawn from the last kept record to the first, so records 0, 2 and 4 appear as 4, 2, 0, and
    // nine blank columns then fill the chart to twelve.
    for (int i = selected.GetSize() - 1; i >= 0; --i)
    {
        const VRO::TStreamDataStats& record = records[selected[i]];
        const wxDateTime date = LocalTime(record.SnapshotDate);
        VCM::CString caption;
        caption.Format(
            L"%02d/%s", date.GetDay(wxDateTime::Local),
            wxDateTime::GetMonthName(date.GetMonth(wxDateTime::Local), wxDateTime::Name_Abbr)
                .wc_str());
        AddColumn(m_pBar, caption, record);
    }
    for (int i = selected.GetSize(); i < kVersionColumns; ++i)
        m_pBar->StartColumn(VCM::CString());
    SetPie(m_pPie, totals, L"IProgress (%u)");
}

CProjectReportNode::CProjectReportNode(CReposNodeFactory* factory, const VRO::TStreamData& item)
    : CItemReportNode(NODE_PROJECT_REPORT, factory, item, L"ProjectReport")
{
}

// Each record here is a different child item, so the pie adds up all of them. Only versions get a
// column: two versions and a feature give two columns, four blank ones and totals over three
// records.
void CProjectReportNode::Draw(const VCM::CArray<VRO::TStreamDataStats>& records)
{
    m_pBar->SetXAxisLabel(L"Project Versions");
    AddValueTypes(m_pBar);
    unsigned int totals[5] = {};
    int columns = 0;
    for (int i = 0; i < records.GetSize(); ++i)
    {
        const VRO::TStreamDataStats& record = records[i];
        if (record.Type == VDB::STREAM_TYPE_VERSION)
        {
            AddColumn(m_pBar, record.Name, record);
            ++columns;
        }
        for (int j = 0; j < 5; ++j)
            totals[j] += record.Counters[5 + j];
    }
    for (; columns < kProjectColumns; ++columns)
        m_pBar->StartColumn(VCM::CString());
    SetPie(m_pPie, totals, L"In Progress (%u)");
}

} // namespace TARNIX::VWX
