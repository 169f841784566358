#include "vwxreports/VWXReportsStartup.h"

#include "vro/VROReport.h"
#include "vwx/VWXFrame.h"
#include "vwx/VWXServerTree.h"
#include "vwxreports/VWXReportsNodes.h"
#include "vwxreports/VWXReportsPsp.h"

namespace TARNIX::VWX
{

void InstallReportsWindows()
{
    CReposNodeFactory::SetKeptMaker(NODE_REPORTS, [](CReposNodeFactory& factory)
                                    { return MadeNode(new CReportsNode(&factory)); });
    CReposNodeFactory::SetNodeMaker<VRO::TReport>(
        NODE_REPORT_FOLDER,
        [](CReposNodeFactory& factory, const VRO::TReport& report)
        { return MadeNode(new CReportFolderNode(&factory, report)); },
        [](void* node, const VRO::TReport& report)
        { static_cast<CReportFolderNode*>(node)->UpdateReport(report); });
    CReposNodeFactory::SetNodeMaker<VRO::TReport, VCM::CString, VCM::CString>(
        NODE_REPORT,
        [](CReposNodeFactory& factory, const VRO::TReport& report, const VCM::CString& first,
           const VCM::CString& second)
        {
            auto* node = new CReportNode(&factory, report);
            node->SetXSLT(first, second);
            return MadeNode(node);
        },
        [](void* node, const VRO::TReport& report, const VCM::CString& first,
           const VCM::CString& second)
        {
            auto* reportNode = static_cast<CReportNode*>(node);
            reportNode->UpdateReport(report);
            reportNode->SetXSLT(first, second);
        });
    CFrame::SetPerspectiveCreator(PSP_REPORTS,
                                  [](wxWindow* parent, CReposNodePtr repos) -> CPerspective* {
                                      return repos.IsOk() ? new CReportsPsp(parent, repos)
                                                          : nullptr;
                                  });
}

} // namespace TARNIX::VWX
