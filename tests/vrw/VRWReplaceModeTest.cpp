// The mode of a workspace file that a revert, an undo of a check-out or a check-in's keyword
// rewrite replaces through a copy renamed over it at commit, both engines: the file keeps its
// execute and group/other bits, loses write as the check-out state asks, and stays as it was,
// content and mode, until the commit.

#include "VRWChangeOpsFixture.h"
#include "VRWIntegrityCheck.h"

#include "vrw/VRWCheckinParams.h"

#include <sys/stat.h>

#include <functional>

namespace TARNIX::TEST
{

namespace
{

using VRW::CChangeProxy;
using VRW::CCheckinParams;

class CReplaceModeTest : public CChangeOpsFixture
{
protected:
    unsigned int ModeOf(const wchar_t* name) const
    {
        struct stat st = {};
        return ::lstat(Disk(name).c_str(), &st) == 0 ? (st.st_mode & 07777) : ~0u;
    }
    static unsigned int NewFileMode()
    {
        const mode_t mask = ::umask(022);
        ::umask(mask);
        return 0666 & ~mask;
    }
};

TEST_P(CReplaceModeTest, AFileReplacedInPlaceKeepsItsModeWithWriteAsTheCheckOutAsks)
{
    AddTypes({{L"text/keyword", L"uk", L"*.kw"}});
    using TRun = std::function<unsigned int(CChangeProxy&, VCM::CFilePath&)>;
    const struct
    {
        const char* m_pOp;
        const wchar_t* m_pExt;
        std::string m_strEdit, m_strAfter;
        bool m_bStaysWritable;
        TRun m_fRun;
    } ops[] = {
        {"revert", L".txt", "my edit\n", "synced\n", false,
         [](CChangeProxy& p, VCM::CFilePath& path) { return p.RevertFile(path, 0, false); }},
        {"undo check-out", L".txt", "my edit\n", "synced\n", false,
         [](CChangeProxy& p, VCM::CFilePath& path) { return p.UndoFileCheckout(path, false); }},
        {"check-in keyword rewrite", L".kw", "rev $Revision: 1$\n", "rev $Revision: 2$\n", false,
         [](CChangeProxy& p, VCM::CFilePath& path)
         { return p.CheckinFile(path, CCheckinParams()); }},
        {"check-in kept checked out", L".kw", "rev $Revision: 1$\n", "rev $Revision: 2$\n", true,
         [](CChangeProxy& p, VCM::CFilePath& path)
         { return p.CheckinFile(path, CCheckinParams().KeepCheckedOut(true)); }},
    };
    int n = 0;
    for (const auto& op : ops)
        for (const unsigned int mode : {0755u, 0644u, 0444u, 0640u})
        {
            SCOPED_TRACE(std::string(op.m_pOp) + " " + std::to_string(mode));
            const std::wstring name = L"f" + std::to_wstring(++n) + op.m_pExt;
            const wchar_t* const file = name.c_str();
            File(file, op.m_strAfter == "synced\n" ? "synced\n" : "seed\n",
                 std::wcscmp(op.m_pExt, L".kw") == 0 ? L"text/keyword" : L"text/plain");
            CheckOut(file);
            Rewrite(file, op.m_strEdit, kSyncTime + 30);
            ASSERT_EQ(0, ::chmod(Disk(file).c_str(), mode));

            // Abandoned before its commit: the user's file is as it was.
            {
                TChangeProxyRef proxy = Quiet();
                VCM::CFilePath path = WSPath(file);
                ASSERT_EQ(0u, op.m_fRun(*proxy.GetObject(), path));
                EXPECT_EQ(op.m_strEdit, Content(file));
                EXPECT_EQ(mode, ModeOf(file));
            }
            EXPECT_EQ(op.m_strEdit, Content(file));
            EXPECT_EQ(mode, ModeOf(file));

            {
                TChangeProxyRef proxy = Quiet();
                VCM::CFilePath path = WSPath(file);
                ASSERT_EQ(0u, op.m_fRun(*proxy.GetObject(), path));
                ASSERT_EQ(0, proxy->Commit());
            }
            EXPECT_EQ(op.m_strAfter, Content(file));
            EXPECT_EQ(op.m_bStaysWritable ? mode : (mode & 0555u), ModeOf(file));
        }
    ExpectIntegrityClean(DB());
}

TEST_P(CReplaceModeTest, AFileBroughtBackByARevertHasANewFilesModeReadOnly)
{
    File(L"deleted.txt", "synced\n");
    {
        TChangeProxyRef proxy = Quiet();
        VCM::CFilePath path = WSPath(L"deleted.txt");
        ASSERT_EQ(0u, proxy->DeleteFile(path, nullptr, VCM::CString(), true));
        ASSERT_EQ(0, proxy->Commit());
    }
    {
        TChangeProxyRef proxy = Quiet();
        ASSERT_EQ(0u, proxy->RevertFile(WSPath(L"deleted.txt"), 0, false));
        EXPECT_FALSE(CTempDir::Exists(Disk(L"deleted.txt")));
        ASSERT_EQ(0, proxy->Commit());
    }
    EXPECT_EQ("synced\n", Content(L"deleted.txt"));
    EXPECT_EQ(NewFileMode() & 0555u, ModeOf(L"deleted.txt"));
    ExpectIntegrityClean(DB());
}

INSTANTIATE_TEST_SUITE_P(Engines, CReplaceModeTest,
                         ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE));

} // namespace

} // namespace TARNIX::TEST
