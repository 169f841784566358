#include "VRWIntegrityCheck.h"
#include "VRWStreamSwitchFixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TARNIX::TEST
{

namespace
{

class CEditCopiesTest : public CStreamSwitchTest
{
protected:
    std::string Edits() const { return DatabaseFolder() + "/edits"; }
    // What a process killed before its commit leaves: the new content it wrote first.
    void LeaveCopies()
    {
        ::mkdir(Edits().c_str(), 0777);
        ::mkdir((Edits() + "/folder").c_str(), 0777);
        for (const char* name : {"/edited.txt~1", "/changes.txt~2"})
        {
            FILE* file = std::fopen((Edits() + name).c_str(), "wb");
            ASSERT_NE(nullptr, file);
            std::fputs("half\n", file);
            std::fclose(file);
        }
    }
};

// The first attach of a process alone in the workspace removes the copies; while another
// process has the workspace attached they stay, as its commit may still need its own.
TEST_P(CEditCopiesTest, CopiesOfAKilledProcessGoAtTheFirstAttachOfALoneProcess)
{
    LeaveCopies();
    {
        // Another process holds the workspace as every attached process does.
        const int other = ::open((DatabaseFolder() + "/workspace.lck").c_str(), O_RDWR);
        ASSERT_GE(other, 0);
        ASSERT_EQ(0, ::flock(other, LOCK_SH));
        {
            VRW::CWorkspacePtr attached(&Workspace());
            EXPECT_EQ((std::set<std::string>{"changes.txt~2", "edited.txt~1", "folder"}),
                      ListFolder(Edits()));
        }
        ::close(other);
    }
    {
        VRW::CWorkspacePtr attached(&Workspace());
        EXPECT_EQ(std::set<std::string>{"folder"}, ListFolder(Edits()));
    }
    // The user's files and the database are as they were.
    EXPECT_EQ(m_oOnA, ReadTree(RootText()));
    VRW::CWorkspacePtr attached(&Workspace());
    ExpectIntegrityClean(DB());
}

INSTANTIATE_TEST_SUITE_P(Engines, CEditCopiesTest, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE),
                         EngineName);

} // namespace

} // namespace TARNIX::TEST
