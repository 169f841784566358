#pragma once

// Runs the workspace integrity checker over a test's workspace database. Tests that leave a
// workspace in a state the client must accept call ExpectIntegrityClean at their end.

#include "tdb/TDBProgress.h"
#include "vdb/VDBWorkspaceIntegTests.h"
#include "vrw/VRWWSDatabase.h"

#include <gtest/gtest.h>

#include <string>

namespace TARNIX::TEST
{

class CNoCheckProgress final : public TDB::ICheckProgress
{
public:
    void BeginCheck(const wchar_t*, int) override {}
    void UpdateCheck(int, const wchar_t*) override {}
};

// The report (output mode 0) of one run; the error count in errors.
inline std::string RunIntegrityCheck(VRW::CWSDatabase& db, bool fix, unsigned int* errors)
{
    VDB::CWorkspaceIntegTests tests(db.GetDB());
    tests.SetOutputMode(VDB::CWorkspaceIntegTests::OUTPUT_REPORT);
    tests.SetFixMode(fix);
    CNoCheckProgress progress;
    tests.Run(progress);
    if (errors)
        *errors = tests.GetErrorCount();
    return std::string(tests.GetReportText().utf8_str().data());
}

inline void ExpectIntegrityClean(VRW::CWSDatabase& db)
{
    unsigned int errors = 0;
    const std::string report = RunIntegrityCheck(db, false, &errors);
    EXPECT_EQ(errors, 0u) << report;
    EXPECT_NE(report.find("Tests completed (0 errors)"), std::string::npos) << report;
}

} // namespace TARNIX::TEST
