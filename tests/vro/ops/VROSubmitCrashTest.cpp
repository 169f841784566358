// A child process submits a changeset of several files to the scripted peer (which it runs
// itself) and is killed with SIGKILL at a random moment of the conversation. The parent
// reopens the workspace (recovery completes or drops what the child left) and finds the
// changeset either whole, the database exactly as before the submit, or submitted whole: no
// changeset, no item, every file carrying its server ID. Never anything between. A round that
// is not killed shows the submit completes; a submitted round is followed by new files.

#include "common/TestKilledChild.h"

#include "VROSubmitFixture.h"

#include "vrw/VRWIntegrityCheck.h"
#include "vrw/VRWSubmitDoubt.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>

namespace TARNIX::TEST
{

namespace
{

constexpr int kFiles = 5;
constexpr int kRounds = 24;

std::string ContentOf(int round, int i)
{
    std::string bytes(40000 + 3000 * i, '\0');
    uint32_t x = static_cast<uint32_t>(round * 131 + i);
    for (char& c : bytes)
    {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return bytes;
}

class CSubmitCrashTest : public CSubmitPeerTest
{
protected:
    // The child: connects, submits, reports "B" before the submit and "R<result>" after.
    [[noreturn]] void Child(int fd, const std::vector<uint32_t>& files)
    {
        int code = 1;
        {
            m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
            m_oPeer.ExpectHello("127.0.0.1");
            ServeView();
            if (VRW::OwnSubmitsNotBack(DB()) != 0)
                RefuseCatchingUp(m_oPeer, kViewHandle);
            ServeSubmit();
            m_oPeer.ExpectCall(kSubmitHandle, 0).Reply(0);
            m_oPeer.ExpectEventually(kSubmitHandle, 10, BodyIs(std::string(1, '\1')));
            for (size_t i = 0; i < files.size(); ++i)
                m_oPeer.Send(kSubmitHandle, 0,
                             CPeerWriter().U32(files[i]).U32(7000 + files[i]).Get());
            m_oPeer.Send(kSubmitHandle, 2, CPeerWriter().U8(1).U8(1).Text("done").Get())
                .ExpectCall(kSubmitHandle, 11)
                .Reply(0);
            if (BeginSubmit(2016, 1, 0))
            {
                (void)!::write(fd, "B\n", 2);
                code = Submit();
            }
            const std::string done = "R" + std::to_string(code) + "\n";
            (void)!::write(fd, done.data(), done.size());
        }
        ::_exit(code);
    }
    // Runs the child and kills it killUs after it began the submit (never when negative);
    // the child's report.
    std::string RunAndKill(const std::vector<uint32_t>& files, int killUs)
    {
        return RunChildAndKill([&](int fd) { Child(fd, files); }, killUs >= 0 ? "B" : "", killUs)
            .m_strText;
    }
};

TEST_F(CSubmitCrashTest, KilledAtRandomMomentsLeavesTheChangesetWholeOrSubmittedWhole)
{
    Prepare();
    std::mt19937 random(20261217u);
    uint64_t submitUs = 60000; // estimate of a whole submit, refined by unkilled rounds
    int whole = 0;
    int submitted = 0;
    bool fresh = true;
    std::vector<uint32_t> files;
    for (int round = 0; round < kRounds && !HasFailure(); ++round)
    {
        if (fresh)
        {
            files.clear();
            for (int i = 0; i < kFiles; ++i)
            {
                const std::string name =
                    "r" + std::to_string(round) + "_" + std::to_string(i) + ".bin";
                AddFile(name, ContentOf(round, i), L"application/generic");
                files.push_back(FileIDOf(name));
            }
            fresh = false;
        }
        const std::string before = DatabaseDump();
        // The child opens the database on its own; this process holds nothing of it.
        m_pAttached.reset();
        DB().Close();
        const bool kill = round % 4 != 3;
        const int killUs = kill ? static_cast<int>(random() % (submitUs * 3 / 2)) : -1;
        const auto start = std::chrono::steady_clock::now();
        const std::string report = RunAndKill(files, killUs);
        if (!kill)
        {
            EXPECT_NE(std::string::npos, report.find("R0")) << report;
            submitUs = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                 std::chrono::steady_clock::now() - start)
                                                 .count());
        }
        m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
        SCOPED_TRACE("round " + std::to_string(round) + ", killed after " + std::to_string(killUs) +
                     " us, child: " + report);

        const auto changes = Rows<VDB::TChangeRecord>(DB().GetLocalChangeTable());
        const auto items = Rows<VDB::TChangeItemRecord>(DB().GetLocalChangeItemTable());
        std::map<unsigned int, unsigned int> serverIDs;
        for (const auto& file : Rows<VDB::TFileRecord>(DB().GetFileTable()))
            serverIDs[file.ID] = file.ParentID;
        if (changes.empty())
        {
            // Submitted whole.
            ++submitted;
            EXPECT_TRUE(items.empty());
            for (uint32_t id : files)
                EXPECT_EQ(7000 + id, serverIDs[id]) << id;
            fresh = true;
        }
        else
        {
            ++whole;
            EXPECT_EQ(before, DatabaseDump());
            EXPECT_EQ(static_cast<size_t>(kFiles), items.size());
            EXPECT_EQ(std::string::npos, report.find("R0")) << "a submit that went through";
        }
        ExpectIntegrityClean(DB());
    }
    EXPECT_GT(submitted, 0);
    EXPECT_GT(whole, 0);
}

} // namespace

} // namespace TARNIX::TEST
