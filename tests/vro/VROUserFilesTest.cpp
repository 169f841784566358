#include "vro/VROUserFiles.h"

#include "vcm/VCMResources.h"
#include "vro/VROOptionsConfig.h"

#include "common/TestTempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

using namespace TARNIX::VRO;
using TARNIX::TEST::CTempDir;
using TARNIX::VCM::CString;

namespace
{

bool PathIsThere(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// A fresh home with the base-folder variables as a case gives them; all restored afterwards.
class VROUserFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (auto& saved : m_aSaved)
        {
            const char* value = std::getenv(saved.name);
            saved.had = value != nullptr;
            saved.value = value ? value : "";
        }
        setenv("HOME", m_tHome.Path().c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
    }
    void TearDown() override
    {
        for (const auto& saved : m_aSaved)
        {
            if (saved.had)
                setenv(saved.name, saved.value.c_str(), 1);
            else
                unsetenv(saved.name);
        }
    }

    // What an older release left in the home folder: the three settings files and the
    // database folder, the options naming that folder as the database folder.
    static void WriteOldLayout(const CTempDir& home)
    {
        home.WriteFile("tarnix-clientrc",
                       "[Options]\nAutoMerge=1\nBaseDatabaseDir=" + home.Sub(".tarnix") + "\n");
        home.WriteFile(".tarnixrc", "[Dlgs/find]\nWidth=640\n");
        home.WriteFile(".TARNIX Client", "[DiffMergeOptions]\nfont size=12\n");
        home.WriteFile(".tarnix/connections.db", "database");
        home.WriteFile(".tarnix/ws_a.db", "workspace");
    }

    struct TSaved
    {
        const char* name;
        std::string value;
        bool had = false;
    };
    TSaved m_aSaved[3] = {
        {"HOME", "", false}, {"XDG_CONFIG_HOME", "", false}, {"XDG_DATA_HOME", "", false}};
    CTempDir m_tHome;
};

// Both moves, with the base-folder variables set, unset and unusable (a relative path counts
// as unset); the options then read from the new file, the database folder follows, and a
// second start moves nothing.
TEST_F(VROUserFiles, OldLayoutMovesOnceToTheBaseFolders)
{
    const struct
    {
        const char* label;
        const char* config; // XDG_CONFIG_HOME below the home, nullptr unset, "rel:" relative
        const char* data;   // XDG_DATA_HOME likewise
        const char* configAt;
        const char* dataAt;
    } cases[] = {
        {"unset", nullptr, nullptr, ".config/tarnix", ".local/share/tarnix"},
        {"set", "cfg", "share", "cfg/tarnix", "share/tarnix"},
        {"relative", "rel:cfg", "rel:share", ".config/tarnix", ".local/share/tarnix"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        CTempDir home;
        setenv("HOME", home.Path().c_str(), 1);
        const auto put = [&](const char* name, const char* value)
        {
            if (!value)
                unsetenv(name);
            else if (std::string(value).rfind("rel:", 0) == 0)
                setenv(name, value + 4, 1);
            else
                setenv(name, home.Sub(value).c_str(), 1);
        };
        put("XDG_CONFIG_HOME", c.config);
        put("XDG_DATA_HOME", c.data);
        WriteOldLayout(home);

        // The first store of the process moves everything.
        EXPECT_TRUE(COptionsConfig().GetAutoMerge());
        const std::string config = home.Sub(c.configAt);
        const std::string data = home.Sub(c.dataAt);
        EXPECT_EQ(CTempDir::ReadFile(config + "/tarnixrc"), "[Dlgs/find]\nWidth=640\n");
        EXPECT_EQ(CTempDir::ReadFile(config + "/TARNIX Client"),
                  "[DiffMergeOptions]\nfont size=12\n");
        EXPECT_EQ(CTempDir::ReadFile(data + "/connections.db"), "database");
        EXPECT_EQ(CTempDir::ReadFile(data + "/ws_a.db"), "workspace");
        for (const char* old : {"tarnix-clientrc", ".tarnixrc", ".TARNIX Client", ".tarnix"})
            EXPECT_FALSE(PathIsThere(home.Sub(old))) << old;
        EXPECT_EQ(CString(UserSettingsFile(kOptionsFileName)),
                  CString(wxString(config + "/tarnix-clientrc")));
        CString dataDir;
        TARNIX::VCM::GetAppDataDir(dataDir);
        EXPECT_EQ(dataDir, CString(wxString(data)));
        EXPECT_EQ(COptionsConfig().GetBaseDatabaseDir(), CString(wxString(data)));

        // A second start finds nothing left to move and changes nothing.
        EXPECT_EQ(MoveOldUserFiles(), 0);
        EXPECT_TRUE(COptionsConfig().GetAutoMerge());
        EXPECT_EQ(CTempDir::ReadFile(data + "/connections.db"), "database");
    }
}

// A file or folder already at its new place is never replaced: the old one stays where it is,
// untouched, and a database folder stored elsewhere is left as the user chose it.
TEST_F(VROUserFiles, ExistingNewItemsAreKept)
{
    WriteOldLayout(m_tHome);
    m_tHome.WriteFile("tarnix-clientrc",
                      "[Options]\nAutoMerge=1\nBaseDatabaseDir=" + m_tHome.Sub("elsewhere") + "\n");
    m_tHome.WriteFile(".config/tarnix/tarnixrc", "[Dlgs/find]\nWidth=900\n");
    m_tHome.WriteFile(".local/share/tarnix/connections.db", "newer");

    EXPECT_EQ(MoveOldUserFiles(), 2); // the options and "TARNIX Client"
    EXPECT_EQ(CTempDir::ReadFile(m_tHome.Sub(".config/tarnix/tarnixrc")),
              "[Dlgs/find]\nWidth=900\n");
    EXPECT_EQ(CTempDir::ReadFile(m_tHome.Sub(".tarnixrc")), "[Dlgs/find]\nWidth=640\n");
    EXPECT_EQ(CTempDir::ReadFile(m_tHome.Sub(".local/share/tarnix/connections.db")), "newer");
    EXPECT_EQ(CTempDir::ReadFile(m_tHome.Sub(".tarnix/connections.db")), "database");
    EXPECT_EQ(CTempDir::ReadFile(m_tHome.Sub(".config/tarnix/tarnix-clientrc")),
              "[Options]\nAutoMerge=1\nBaseDatabaseDir=" + m_tHome.Sub("elsewhere") + "\n");
    EXPECT_EQ(MoveOldUserFiles(), 0);
}

} // namespace
