/*
 * Fetches two stylesheets for the given parameter text and opens the report's node with both in a
 * floating frame. The requests run inside one WithReposView call, whose lambda passes its results
 * out through captured variables. The node and the frame are made only after that call has ended
 * and both requests have succeeded.
 */
#include "vwxreports/VWXReportPreview.h"

#include "vro/VROReport.h"
#include "vro/VROReportEnum.h"
#include "vro/VROReportTemplateEnum.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXFloatingFrame.h"
#include "vwxreports/VWXReportServerCalls.h"
#include "vwxreports/VWXReportsNodeRows.h"
#include "vwxreports/VWXReportsNodes.h"

namespace TARNIX::VWX
{

void PreviewReportParams(CReposNodeFactory* factory, const VRO::TReport& report,
                         unsigned int templateID, const VCM::CString& params)
{
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (!repos)
        return;
    VCM::CString xslt, intermediary;
    // Tells a request that failed, which is logged below, from one that was never sent, which ends
    // without a word from this function.
    bool asked = false;
    bool ok = false;
    WithReposView(
        repos, L"Generating the report's stylesheets",
        [&](VRO::CReposView& view)
        {
            if (templateID != 0)
            {
                VRO::CReportTemplateEnum* list = view.GetReportTemplateEnum();
                if (!list)
                    return false;
                asked = true;
                // The two calls differ only in the flag before the output string and in that
                // string. A non-zero result means failure, and && then skips the second call.
                ok = list->GetReportXSLT(templateID, report.Name, params, false, xslt) == 0 &&
                     list->GetReportXSLT(templateID, report.Name, params, true, intermediary) == 0;
                return true;
            }
            VRO::CReportEnum* list = view.GetReportEnum();
            if (!list)
                return false;
            asked = true;
            // Both calls get the same empty timestamps and the same interval, so the two results
            // differ by the flag alone.
            const VCM::CTimestamp none;
            const auto interval = static_cast<VDB::TReportInterval>(3);
            ok = list->GetReportXSLT(report.ID, false, true, report.Name, params, false, xslt, 0,
                                     none, none, interval) == 0 &&
                 list->GetReportXSLT(report.ID, false, true, report.Name, params, true,
                                     intermediary, 0, none, none, interval) == 0;
            return true;
        });
    if (!asked)
        return;
    if (!ok)
    {
        ReportDefs::LogWarning(templateID != 0 ? L"Failed to generate xslt from template"
                                               : L"Failed to generate xslt for report");
        return;
    }
    CReportNodePtr node = GetReportNode(*factory, report, xslt, intermediary);
    // Checked before the frame is created, so a missing node leaves no empty window behind.
    if (!node.IsOk())
        return;
    auto* frame = new CFloatingFrame(false);
    frame->OpenWindow(CNodePtr(node.GetNode()), 0, 0);
}

} // namespace TARNIX::VWX
