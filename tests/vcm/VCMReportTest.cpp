#include "vcm/VCMReport.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace TARNIX::TEST
{

namespace
{

using VCM::EReportLevel;

std::vector<std::pair<EReportLevel, VCM::CString>> s_aReports; // what the sink received

void Collect(EReportLevel level, const VCM::CString& text)
{
    s_aReports.emplace_back(level, text);
}

// The sink installed for one test, and the one before it put back at its end.
class CReportSinkScope
{
public:
    CReportSinkScope() : m_pPrevious(VCM::SetReportSink(&Collect)) { s_aReports.clear(); }
    ~CReportSinkScope() { VCM::SetReportSink(m_pPrevious); }

private:
    VCM::TReportSink m_pPrevious; // restored at the end
};

} // namespace

// Each report reaches the sink once, at its level, with its arguments formatted by type.
TEST(Report, ReachesTheSinkFormattedAtItsLevel)
{
    CReportSinkScope scope;
    VCM::ReportWarning(L"Failed to chmod '%s' (%d)", L"a.txt", 13);
    VCM::ReportError(L"%s", VCM::CString(L"100% done"));
    VCM::ReportError(L"Page %u of '%s'", 7u, std::string("data"));
    ASSERT_EQ(3u, s_aReports.size());
    EXPECT_EQ(EReportLevel::Warning, s_aReports[0].first);
    EXPECT_EQ(VCM::CString(L"Failed to chmod 'a.txt' (13)"), s_aReports[0].second);
    EXPECT_EQ(EReportLevel::Error, s_aReports[1].first);
    EXPECT_EQ(VCM::CString(L"100% done"), s_aReports[1].second);
    EXPECT_EQ(VCM::CString(L"Page 7 of 'data'"), s_aReports[2].second);
}

// Without a sink a report goes to standard error, naming its level.
TEST(Report, GoesToStandardErrorWithoutASink)
{
    const VCM::TReportSink previous = VCM::SetReportSink(nullptr);
    testing::internal::CaptureStderr();
    VCM::ReportWarning(L"left %s", L"undone");
    VCM::ReportError(L"failed");
    const std::string written = testing::internal::GetCapturedStderr();
    VCM::SetReportSink(previous);
    EXPECT_EQ("Warning: left undone\nError: failed\n", written);
}

} // namespace TARNIX::TEST
