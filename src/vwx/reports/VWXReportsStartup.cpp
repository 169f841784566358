/*
 * Connects the reports windows to the rest of the program at start-up. It fills the opener slots
 * that node commands call, registers the parameter controls, adds the node rows with the makers
 * behind them, and names the creator of the perspective. Afterwards a getter such as
 * GetReportFolderNode reaches the maker or the update registered here for its kind.
 */
#include "vwxreports/VWXReportsStartup.h"
#include "vwx/services/VWXServices.h"

#include "vro/VROReport.h"
#include "vro/VROStreamData.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXProjectOpeners.h"
#include "vwx/services/VWXReportOpeners.h"
#include "vwxreports/VWXReportChangesetParamsCtrl.h"
#include "vwxreports/VWXReportFolderPropSheet.h"
#include "vwxreports/VWXReportPropSheet.h"
#include "vwxreports/VWXReportStateParamsCtrl.h"
#include "vwxreports/VWXReportTemplateWizard.h"
#include "vwxreports/VWXReportTrendParamsCtrl.h"
#include "vwxreports/VWXReportWizard.h"
#include "vwxreports/VWXReportsNodeRows.h"
#include "vwxreports/VWXReportsNodes.h"
#include "vwxreports/VWXReportsPsp.h"

namespace TARNIX::VWX
{

namespace
{
// The slots let the nodes open wizards and sheets without knowing their classes. Each lambda
// builds its window on the stack, so it is gone when the call returns.
void InstallReportDefinitions()
{
    CReportOpeners& openers = Services().Get<CReportOpeners>();
    openers.m_fNewReport = [](wxWindow* parent, CReposNodeFactory* factory, unsigned int folder)
    {
        CReportWizard wizard(parent, factory, folder);
        // NewCommand reads this result as a truth value, unlike the sheets below, whose dialog
        // code is compared with wxID_OK.
        return wizard.Run();
    };
    openers.m_fNewFolder = [](wxWindow* parent, CReposNodeFactory* factory, unsigned int folder)
    {
        CReportFolderPropSheet sheet(parent, factory, folder);
        return sheet.RunPropertySheet();
    };
    openers.m_fReportProperties = [](wxWindow* parent, CReposNodeFactory* factory, unsigned int id,
                                     bool readOnly, VRO::TReport& updated)
    {
        CReportPropSheet sheet(parent, factory, id, readOnly);
        const int result = sheet.RunPropertySheet();
        // The caller's record is written only on OK; after a cancel it keeps what it held.
        if (result == wxID_OK)
            updated = sheet.GetUpdatedReport();
        return result;
    };
    openers.m_fFolderProperties = [](wxWindow* parent, CReposNodeFactory* factory, unsigned int id,
                                     bool readOnly, VRO::TReport& updated)
    {
        // The same class serves both uses: with an ID and the read-only flag it opens an existing
        // folder, while m_fNewFolder gives it the parent folder.
        CReportFolderPropSheet sheet(parent, factory, id, readOnly);
        const int result = sheet.RunPropertySheet();
        if (result == wxID_OK)
            updated = sheet.GetUpdatedReport();
        return result;
    };
    openers.m_fNewTemplate =
        [](wxWindow* parent, VRO::CReposViewProxy* repos, const VRO::TReport& report)
    {
        CReportTemplateWizard wizard(parent, repos, report);
        // The outcome is dropped: this slot returns nothing, so its caller cannot tell whether a
        // template was made.
        wizard.Run();
    };
}
} // namespace

void InstallReportsWindows(CServices& services)
{
    InstallReportDefinitions();
    RegisterChangesetParamsCtrls(services);
    RegisterTrendParamsCtrls(services);
    RegisterIssueParamsCtrls(services);
    InstallReportsNodeRows(services);
    services.Get<CReposNodeMakers>().SetKeptMaker(NODE_REPORTS, [](CReposNodeFactory& factory)
                                                  { return MadeNode(new CReportsNode(&factory)); });
    // The first function makes a node, the second brings one that already exists up to date. The
    // node arrives as a void pointer and the cast checks nothing, so the update must name the
    // class its maker creates.
    services.Get<CReposNodeMakers>().SetNodeMaker<VRO::TReport>(
        NODE_REPORT_FOLDER,
        [](CReposNodeFactory& factory, const VRO::TReport& report)
        { return MadeNode(new CReportFolderNode(&factory, report)); },
        [](void* node, const VRO::TReport& report)
        { static_cast<CReportFolderNode*>(node)->UpdateReport(report); });
    // The argument types follow what GetReportNode passes: the record, then the two stylesheets in
    // the same order.
    services.Get<CReposNodeMakers>().SetNodeMaker<VRO::TReport, VCM::CString, VCM::CString>(
        NODE_REPORT,
        [](CReposNodeFactory& factory, const VRO::TReport& report, const VCM::CString& first,
           const VCM::CString& second)
        {
            auto* node = new CReportNode(&factory, report);
            // The constructor takes only the record, so the stylesheets are set separately; a new
            // node then starts in the same state as an updated one.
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
    // Without a repository there is nothing to show, and the creator answers null instead of a
    // perspective.
    services.Get<CFrameSteps>().SetPerspectiveCreator(
        PSP_REPORTS,
        [](wxWindow* parent, CReposNodePtr repos) -> CPerspective*
        { return repos.IsOk() ? new CReportsPsp(parent, repos) : nullptr; });
}

} // namespace TARNIX::VWX
