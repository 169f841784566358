// A child process records a script of adds, re-adds, reinstates and folder adds, each in a
// change proxy of its own that it commits, and is killed with SIGKILL at random moments. The
// parent reopens the workspace (recovery completes the stored journal) and checks that the
// database holds exactly the operations up to the last one the child reported committed, or
// also the one under way, that the integrity checker finds nothing, and that the disk agrees:
// read-only bits as recorded, reinstated files whole or absent, and no temporary left that an
// add would take for a file.

#include "common/TestKilledChild.h"

#include "VRWChangeFixture.h"

#include "vcm/VCMIntegration.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>

namespace TARNIX::TEST
{

namespace
{

constexpr int kOps = 28;    // operations of the script
constexpr int kDeleted = 8; // deleted files a reinstate brings back
constexpr int kFolders = 3; // folders on disk that hold the files added

enum TOpKind
{
    OP_READD,     // ReAddFile of the file added three operations earlier
    OP_ADD,       // AddFile of /d<k % 3>/f<k>.bin (its folder is added with it)
    OP_FOLDER,    // AddFolder of /e<k>/sub, created through the journal
    OP_REINSTATE, // ReinstateFile of /gone<j>.bin, missing on disk
};

TOpKind KindOf(int k)
{
    return static_cast<TOpKind>(k % 4);
}

std::string AddedPath(int k)
{
    return "/d" + std::to_string(k % kFolders) + "/f" + std::to_string(k) + ".bin";
}

std::string ContentOf(int k)
{
    return "content of file " + std::to_string(k) + std::string(k * 97, 'x');
}

// The path of the item that shows operation k was recorded.
std::string SignaturePath(int k)
{
    switch (KindOf(k))
    {
    case OP_ADD:
        return AddedPath(k);
    case OP_FOLDER:
        return "/e" + std::to_string(k) + "/sub";
    case OP_REINSTATE:
        return "/gone" + std::to_string(k / 4) + ".bin";
    case OP_READD:
    default:
        return AddedPath(k - 3);
    }
}

class CChangeCrashTest : public CChangeFixture
{
protected:
    void SetUp() override
    {
        CChangeFixture::SetUp();
        AddStandardTypes();
        CWorkspaceBuilder builder(DB());
        for (int j = 0; j < kDeleted; ++j)
        {
            const std::wstring name = L"gone" + std::to_wstring(j) + L".bin";
            m_aDeleted.push_back(builder.AddFile(VRW::WS_STREAM_PARENT, m_nRoot, name.c_str(),
                                                 L"application/generic", true));
            StoreFullText(m_aDeleted.back(), VRW::WS_STREAM_PARENT, ContentOf(100 + j));
        }
        for (int m = 0; m < kFolders; ++m)
            ::mkdir((RootText() + "/d" + std::to_string(m)).c_str(), 0777);
        for (int k = 1; k <= kOps; ++k)
            if (KindOf(k) == OP_ADD)
                std::ofstream(RootText() + AddedPath(k), std::ios::binary) << ContentOf(k);
    }

    unsigned int RunOp(VRW::CChangeProxy& proxy, int k)
    {
        VCM::CFilePath path = WSPath(VCM::CString(SignaturePath(k).c_str(), wxConvUTF8).wc_str());
        switch (KindOf(k))
        {
        case OP_ADD:
            return proxy.AddFile(path, false, nullptr, false, VCM::CString(), VCM::CString());
        case OP_FOLDER:
            return proxy.AddFolder(path, VCM::CString(), false);
        case OP_REINSTATE:
            return proxy.ReinstateFile(m_aDeleted[k / 4], path, nullptr, VCM::CString(), false);
        case OP_READD:
        default:
            return proxy.ReAddFile(path, VCM::TIntegrations(), VCM::CString());
        }
    }

    // The child: operations first..kOps, "B<k>" before and "C<k>" after each commit.
    [[noreturn]] void Child(int fd, int first)
    {
        int code = 0;
        {
            VRW::CWorkspacePtr attached(&Workspace());
            for (int k = first; k <= kOps && code == 0; ++k)
            {
                const std::string begun = "B" + std::to_string(k) + "\n";
                (void)!::write(fd, begun.data(), begun.size());
                TChangeProxyRef proxy = Workspace().GetChangeProxy(nullptr, false);
                proxy->SetSendChanges(false);
                if (RunOp(*proxy.GetObject(), k) != 0 || proxy->Commit() != 0)
                    code = 1;
                proxy = TChangeProxyRef();
                std::string done = (code ? "E" : "C") + std::to_string(k);
                if (code)
                    for (const auto& shown : m_pConnection->m_aMessages)
                        done += " " + Narrow(VCM::CString(shown.m_strText));
                done += "\n";
                (void)!::write(fd, done.data(), done.size());
            }
        }
        ::_exit(code);
    }

    // Runs the child from operation first, kills it killUs after it began operation killAt
    // (never when killAt is 0); the last operation it reported committed.
    int RunAndKill(int first, int killAt, int killUs, bool& failed)
    {
        const TChildReport report = RunChildAndKill(
            [&](int fd) { Child(fd, first); },
            killAt > 0 ? "B" + std::to_string(killAt) + "\n" : std::string(), killUs);
        const std::string& text = report.m_strText;
        failed = text.find('E') != std::string::npos;
        if (failed)
            ADD_FAILURE() << text;
        int committed = first - 1;
        for (size_t at = text.find('C'); at != std::string::npos; at = text.find('C', at + 1))
            committed = std::max(committed, std::atoi(text.c_str() + at + 1));
        return committed;
    }

    // The operations the database shows recorded, in order from 1; -1 when they are no prefix.
    int RecordedPrefix()
    {
        std::map<std::string, int> count;
        for (const auto& item : Items())
            ++count[Narrow(item.Path.GeneratePath())];
        int prefix = 0;
        bool gap = false;
        for (int k = 1; k <= kOps; ++k)
        {
            const int wanted = KindOf(k) == OP_READD ? 2 : 1;
            const int have = count[SignaturePath(k)];
            // An add whose re-add is not recorded shows once.
            const bool done = KindOf(k) == OP_ADD ? have >= 1 : have >= wanted;
            if (done && gap)
                return -1;
            if (done)
                prefix = k;
            else
                gap = true;
        }
        return prefix;
    }

    // Files of the script not added yet, which the disk may hold unlisted.
    std::set<std::string> NotYetAdded(int recorded)
    {
        std::set<std::string> unlisted;
        for (int m = 0; m < kFolders; ++m)
            unlisted.insert("/d" + std::to_string(m));
        for (int k = recorded + 1; k <= kOps; ++k)
            if (KindOf(k) == OP_ADD)
                unlisted.insert(AddedPath(k));
        return unlisted;
    }

    // Temporaries beside files ("<name>~<n>", a write stream's ".tnx-<random>"): an add
    // takes none of them for a file.
    void CheckTemporaries()
    {
        for (const auto& [path, entry] : DiskSnapshot())
        {
            const size_t tilde = path.rfind('~');
            const bool edit = tilde != std::string::npos && tilde + 1 < path.size() &&
                              path.find_first_not_of("0123456789", tilde + 1) == std::string::npos;
            if (!edit && path.find(".tnx-") == std::string::npos)
                continue;
            const size_t items = Items().size();
            {
                TChangeProxyRef proxy = Quiet();
                VCM::CFilePath wsPath = WSPath(VCM::CString(path.c_str(), wxConvUTF8).wc_str());
                EXPECT_EQ(0u, proxy->AddFile(wsPath, false, nullptr, false, VCM::CString(),
                                             VCM::CString()))
                    << path;
                EXPECT_EQ(0, proxy->Commit());
            }
            EXPECT_EQ(items, Items().size()) << path << " was added";
            ::unlink((RootText() + path).c_str());
        }
    }

    std::vector<unsigned int> m_aDeleted; // file IDs of gone0.bin ...
};

TEST_P(CChangeCrashTest, KilledAtRandomMomentsLeavesTheLastCommitOrTheOneUnderWay)
{
    std::mt19937 random(static_cast<unsigned int>(GetParam()) * 7919u + 11u);
    int recorded = 0;
    int rounds = 0;
    while (recorded < kOps && rounds < 40)
    {
        ++rounds;
        // The child opens the database on its own; this process holds nothing of it.
        m_pAttached.reset();
        DB().Close();
        const int first = recorded + 1;
        const int killAt = rounds % 5 == 0 ? 0 : first + static_cast<int>(random() % 4);
        const int killUs = static_cast<int>(random() % 20000);
        bool failed = false;
        const int committed = RunAndKill(first, killAt > kOps ? 0 : killAt, killUs, failed);
        ASSERT_FALSE(failed) << "an operation of the script failed in round " << rounds;
        m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());

        SCOPED_TRACE("round " + std::to_string(rounds) + ", committed " +
                     std::to_string(committed));
        const int found = RecordedPrefix();
        ASSERT_GE(found, committed);
        ASSERT_LE(found, std::min(committed + 1, kOps));
        recorded = found;
        CheckTemporaries();
        ExpectIntegrityClean(DB());
        ExpectDiskMatchesListings(NotYetAdded(recorded));
        for (int k = 1; k <= recorded; ++k)
            if (KindOf(k) == OP_REINSTATE)
            {
                EXPECT_EQ(ContentOf(100 + k / 4), ReadAll(RootText() + SignaturePath(k))) << k;
            }
        if (HasFailure())
            return;
    }
    EXPECT_EQ(kOps, recorded);
}

INSTANTIATE_TEST_SUITE_P(Engines, CChangeCrashTest, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE),
                         EngineName);

} // namespace

} // namespace TARNIX::TEST
