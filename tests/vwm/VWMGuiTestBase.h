#pragma once

// The fixture of the merge tool's window tests: each case runs with standard error read, and
// any critical or warning of the toolkit fails it. GTK reports a control laid out below its
// least size (a scroll bar shorter than its arrows and thumb) through its own logging, past
// the tests' log handler, so only standard error shows it. What was read goes on to the real
// standard error once the case is over, so that nothing printed is lost.

#include "vwx/VWXTestSupport.h"

#include <gtest/gtest.h>

#include <wx/filename.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

namespace TARNIX::TEST
{

class CMergeToolGuiTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        m_strStderrPath = (wxFileName::GetTempDir() +
                           wxString::Format(L"/vwm-stderr-%d.txt", static_cast<int>(::getpid())))
                              .utf8_string();
        m_pStderr = std::make_unique<CCapturedStderr>(m_strStderrPath);
    }
    void TearDown() override
    {
        CGuiTest::TearDown();
        if (!m_pStderr)
            return;
        m_pStderr->Restore();
        const std::string text = m_pStderr->Text();
        std::fputs(text.c_str(), stderr);
        const std::vector<std::string> complaints = m_pStderr->GtkComplaints();
        EXPECT_TRUE(complaints.empty())
            << complaints.size()
            << " lines, the first: " << (complaints.empty() ? "" : complaints.front());
        m_pStderr.reset();
        std::remove(m_strStderrPath.c_str());
    }

private:
    std::string m_strStderrPath;
    std::unique_ptr<CCapturedStderr> m_pStderr;
};

} // namespace TARNIX::TEST
