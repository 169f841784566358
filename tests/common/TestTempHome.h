#pragma once

#include "common/TestTempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace TARNIX::TEST
{

// Points the user's home and configuration folders at a fresh temporary folder for the
// length of a test, so that option files never touch the real ones.
class CTempHomeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Save("HOME", m_strOldHome, m_bHadHome);
        Save("XDG_CONFIG_HOME", m_strOldXdg, m_bHadXdg);
        Save("XDG_DATA_HOME", m_strOldData, m_bHadData);
        setenv("HOME", m_tHome.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", m_tHome.Path().c_str(), 1);
        unsetenv("XDG_DATA_HOME");
    }
    void TearDown() override
    {
        Restore("HOME", m_strOldHome, m_bHadHome);
        Restore("XDG_CONFIG_HOME", m_strOldXdg, m_bHadXdg);
        Restore("XDG_DATA_HOME", m_strOldData, m_bHadData);
    }

    // The options file and the external-application settings file of the temporary home's
    // configuration folder (files written at their old places in the home move there).
    std::string OptionsFile() const { return m_tHome.Sub("tarnix/tarnix-clientrc"); }
    std::string AppsFile() const { return m_tHome.Sub("tarnix/TARNIX Client"); }
    // The window and dialog state file there.
    std::string StateFilePath() const { return m_tHome.Sub("tarnix/tarnixrc"); }

    CTempDir m_tHome; // the temporary home folder

private:
    static void Save(const char* name, std::string& value, bool& had)
    {
        const char* old = std::getenv(name);
        had = old != nullptr;
        value = old ? old : "";
    }
    static void Restore(const char* name, const std::string& value, bool had)
    {
        if (had)
            setenv(name, value.c_str(), 1);
        else
            unsetenv(name);
    }

    std::string m_strOldHome; // HOME before the test
    bool m_bHadHome = false;  // whether HOME was set
    std::string m_strOldXdg;  // XDG_CONFIG_HOME before the test
    bool m_bHadXdg = false;   // whether it was set
    std::string m_strOldData; // XDG_DATA_HOME before the test
    bool m_bHadData = false;  // whether it was set
};

} // namespace TARNIX::TEST
