// Report generation on a repository: the online view's report list and XML generator, against
// the scripted peer; without an online view nothing is sent and nothing shown.

#include "VROListFixture.h"
#include "VROReportTestUtil.h"

#include "vro/VROReportEnum.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

constexpr uint16_t kView = 51;

VRO::TReport CustomReport()
{
    VRO::TReport report;
    report.ID = 12;
    report.Name = L"Open issues";
    report.ExportType = VDB::TReportRecord::EXPORT_CUSTOM;
    return report;
}

VDB::TUserReposRecord MainRow()
{
    VDB::TUserReposRecord row;
    row.ReposID = 1;
    row.Name = L"Main";
    return row;
}

} // namespace

class VROReposViewReports : public CReportPeerTest
{
protected:
    // The view of repository 1 and its report list and generator, each asked for once.
    void ServeViewAndLists()
    {
        m_oPeer.ExpectCall(0, 4, BodyIs(PeerU32(1) + CPeerWriter().Text("Main").Get()))
            .CreateObject(kView, VRM::OBJECT_REPOS_VIEW)
            .Reply(0, CPeerWriter().U16(kView).Get())
            .ExpectCall(kView, 47, BodyIs(""))
            .CreateObject(61, VRM::OBJECT_REPORT_ENUM)
            .Reply(0, CPeerWriter().U16(61).Get())
            .ExpectCall(kView, 48, BodyIs(""))
            .CreateObject(kGeneratorHandle, VRM::OBJECT_XML_GENERATOR)
            .Reply(0, CPeerWriter().U16(kGeneratorHandle).Get());
    }
};

// Offline, every form fails without a message and sends nothing; online, the server stage
// runs on the view's generator and the raw XML goes to its file.
TEST_F(VROReposViewReports, RunsOnTheOnlineView)
{
    ServeViewAndLists();
    ScriptGeneration(m_oPeer, {ReportData()});
    ScriptGeneration(m_oPeer, Cut(ReportData(), {10, 100}));
    // Made before the connection: the repository starts offline.
    VCM::TObjectInvokeRef<VRO::CReposViewProxy> repos(
        new VRO::CReposViewProxy(m_pProxy.GetObject(), MainRow()));
    StartAndConnect();
    Conn()->SetServerVersion(VRM::TPlatform(), 2016, 1, 0, 0);
    const std::string out = m_oDir.Sub("out.xml");
    const std::string raw = m_oDir.Sub("raw.xml");
    const VCM::CTimestamp none;

    // Not yet online.
    EXPECT_EQ(VRO::CReportGeneration::GenerateFromServerXML(
                  repos.GetObject(), CustomReport(), 0, 0, none, none, VDB::REPORT_INTERVAL_DAY,
                  FromUTF8(out), true, true, FromUTF8(MatrixStylesheet())),
              1);
    EXPECT_EQ(VRO::CReportGeneration::GenerateFromFileXML(repos.GetObject(), CustomReport(),
                                                          FromUTF8(raw), FromUTF8(out), true, true,
                                                          VCM::CString(), VRO::REPORT_OUTPUT_HTML),
              1);
    EXPECT_TRUE(VRO::CReportGeneration::GenerateXML(repos.GetObject(), CustomReport(), 0, 0, none,
                                                    none, FromUTF8(raw)));
    EXPECT_TRUE(m_pProxy->m_aMessages.empty());

    repos->GoOnline();
    EXPECT_EQ(VRO::CReportGeneration::Generate(
                  repos.GetObject(), CustomReport(), 0, 0, none, none, VDB::REPORT_INTERVAL_DAY,
                  FromUTF8(out), VCM::CString(), true, true, FromUTF8(MatrixStylesheet()),
                  VCM::CString(), VRO::REPORT_OUTPUT_HTML),
              0);
    EXPECT_NE(CTempDir::ReadFile(out).find("<matrix>"), std::string::npos);
    EXPECT_FALSE(VRO::CReportGeneration::GenerateXML(repos.GetObject(), CustomReport(), 0, 0, none,
                                                     none, FromUTF8(raw)));
    // The raw XML as it came, in the text file's own line ends.
    EXPECT_NE(CTempDir::ReadFile(raw).find("<record id=\"2\">"), std::string::npos);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}
