// The consistency check's restore mode through the real sync: missing files and folders come
// back from the workspace database with their recorded content, and nothing is deleted.

#include "vrw/VRWConsistencyFixture.h"

#include <unistd.h>

namespace TARNIX::TEST
{

namespace
{

using VRW::CConsistencyCheck;

class CConsistencyRestoreTest : public CConsistencyFixture
{
protected:
    int RestoreMissing()
    {
        CConsistencyCheck& c = Check();
        const VCM::CArray<VCM::CFilePath> none;
        return c.PerformActions(none, VCM::CArray<VCM::CString>(), none, none, c.GetMissingFiles(),
                                c.GetMissingFolders(), true, none, none, none, none, none,
                                VCM::CString());
    }
};

TEST_P(CConsistencyRestoreTest, MissingItemsAreWrittenBackFromTheDatabase)
{
    Controlled("a.txt", "alpha\n");
    Controlled("sub/b.txt", "beta\n");
    Controlled("gone/c.txt", "gamma\n");
    ::unlink(Abs("sub/b.txt").c_str());
    Run("chmod -R u+w '" + Abs("gone") + "' && rm -rf '" + Abs("gone") + "'");
    ASSERT_TRUE(Analyse(CConsistencyCheck::CHECK_MISSING, false));
    EXPECT_EQ(Missing(), (TPaths{"/gone/c.txt", "/sub/b.txt"}));
    EXPECT_EQ(RestoreMissing(), CConsistencyCheck::ACTIONS_APPLIED);
    EXPECT_TRUE(Items().empty()) << "restored, never recorded as deleted";
    EXPECT_EQ(Content(L"sub/b.txt"), "beta\n");
    EXPECT_EQ(Content(L"gone/c.txt"), "gamma\n");
    EXPECT_EQ(Content(L"a.txt"), "alpha\n");
    // Afterwards nothing is missing any more.
    ASSERT_TRUE(Analyse(CConsistencyCheck::CHECK_MISSING, false));
    EXPECT_TRUE(Missing().empty());
    EXPECT_TRUE(MissingFolders().empty());
}

INSTANTIATE_TEST_SUITE_P(Engines, CConsistencyRestoreTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE), EngineName);

} // namespace

} // namespace TARNIX::TEST
