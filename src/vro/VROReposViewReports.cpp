/*
 * Runs report generation against a repository's online view. Each entry point builds a local
 * TReposRun, which fetches the view and holds it, then has Make assemble a CReportGeneration from
 * the view's parts and passes the arguments on. Without an online view nothing is generated: the
 * entries that return a number give 1, and GenerateXML gives true.
 */
#include "vro/VROReportGeneration.h"

#include "vro/VROReportEnum.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROXMLGenerator.h"

namespace TARNIX::VRO
{

namespace
{

// The pieces of a run on a repository; the view is held for the run.
struct TReposRun
{
    explicit TReposRun(CReposViewProxy* repos)
    {
        if (repos)
            m_oView = repos->GetReposViewOnline();
        // The proxy is set only along with a view, and a view implies that repos was not null.
        if (m_oView.IsOk())
            m_pProxy = repos->GetConnection();
    }
    bool IsOnline() const { return m_oView.IsOk(); }
    // Call it only when IsOnline is true, because the view is dereferenced unchecked.
    CReportGeneration Make(bool withGenerator)
    {
        // The report list first, then the generator.
        CReportEnum* reports = m_oView->GetReportEnum();
        // A run from an XML file passes false, so no generator is requested for it.
        CXMLGenerator* generator = withGenerator ? m_oView->GetXMLGenerator() : nullptr;
        return CReportGeneration(m_pProxy, reports, generator);
    }

    // Counted, so the view outlasts the generation, which works with plain pointers obtained from
    // it.
    VCM::TObjectInvokeRef<CReposView> m_oView;
    VRM::IConnectionProxyBase* m_pProxy = nullptr;
};

} // namespace

unsigned char CReportGeneration::Generate(
    CReposViewProxy* repos, const TReport& report, unsigned int streamDataID,
    unsigned int issueViewID, const VCM::CTimestamp& start, const VCM::CTimestamp& end,
    VDB::TReportInterval interval, const VCM::CString& outputPath,
    const VCM::CString& intermediatePath, bool imageURL, bool generation,
    const VCM::CString& mainXSLT, const VCM::CString& intermediaryXSLT, TReportOutput output)
{
    TReposRun run(repos);
    if (!run.IsOnline())
        return 1;
    return run.Make(true).Generate(report, streamDataID, issueViewID, start, end, interval,
                                   outputPath, intermediatePath, imageURL, generation, mainXSLT,
                                   intermediaryXSLT, output);
}

unsigned char CReportGeneration::GenerateFromServerXML(
    CReposViewProxy* repos, const TReport& report, unsigned int streamDataID,
    unsigned int issueViewID, const VCM::CTimestamp& start, const VCM::CTimestamp& end,
    VDB::TReportInterval interval, const VCM::CString& path, bool imageURL, bool generation,
    const VCM::CString& mainXSLT)
{
    TReposRun run(repos);
    if (!run.IsOnline())
        return 1;
    return run.Make(true).GenerateFromServerXML(report, streamDataID, issueViewID, start, end,
                                                interval, path, imageURL, generation, mainXSLT);
}

unsigned char CReportGeneration::GenerateFromFileXML(CReposViewProxy* repos, const TReport& report,
                                                     const VCM::CString& inputPath,
                                                     const VCM::CString& outputPath, bool imageURL,
                                                     bool generation,
                                                     const VCM::CString& secondXSLT,
                                                     TReportOutput output)
{
    // The input is a file, yet the view is still needed for the report list.
    TReposRun run(repos);
    if (!run.IsOnline())
        return 1;
    return run.Make(false).GenerateFromFileXML(report, inputPath, outputPath, imageURL, generation,
                                               secondXSLT, output);
}

bool CReportGeneration::GenerateXML(CReposViewProxy* repos, const TReport& report,
                                    unsigned int streamDataID, unsigned int issueViewID,
                                    const VCM::CTimestamp& start, const VCM::CTimestamp& end,
                                    const VCM::CString& path)
{
    TReposRun run(repos);
    // The order matters: the view is dereferenced only once it is known to exist. A missing
    // generator ends the call just as a missing view does.
    if (!run.IsOnline() || !run.m_oView->GetXMLGenerator())
        return true;
    return run.Make(true).GenerateXML(report, streamDataID, issueViewID, start, end, path);
}

} // namespace TARNIX::VRO
