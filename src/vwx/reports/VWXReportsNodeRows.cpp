#include "vwxreports/VWXReportsNodeRows.h"

#include "vcm/VCMString.h"
#include "vro/VROReport.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXServices.h"

namespace TARNIX::VWX
{

namespace
{

// The rows, in the ranks of the repository factory's own table: among its keyed records, after
// the reviews and before the merge rules.
constexpr TNodeRow s_aReposRows[] = {
    {NODE_REPORT, TNodePattern::KEYED, true, 8},
    {NODE_REPORT_FOLDER, TNodePattern::KEYED, true, 9},
};

TNodeKey ReportKey(const VRO::TReport& report)
{
    TNodeKey key;
    key.id = report.ID;
    return key;
}

} // namespace

void InstallReportsNodeRows(CServices& services)
{
    SetNodeRows(services.Get<CReposNodeMakers>(), s_aReposRows);
}

CReportNodePtr GetReportNode(CReposNodeFactory& factory, const VRO::TReport& report,
                             const VCM::CString& xslt, const VCM::CString& intermediaryXslt)
{
    // The report's maker and update take both texts: the node has them, found or made.
    return HandleOf<CReportNodePtr>(factory.Nodes().Get<CReposNodeFactory>(
        NODE_REPORT, ReportKey(report), report, xslt, intermediaryXslt));
}

CReportFolderNodePtr GetReportFolderNode(CReposNodeFactory& factory, const VRO::TReport& report)
{
    return HandleOf<CReportFolderNodePtr>(
        factory.Nodes().Get<CReposNodeFactory>(NODE_REPORT_FOLDER, ReportKey(report), report));
}

} // namespace TARNIX::VWX
