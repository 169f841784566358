#include "vrw/VRWWorkspaceFixture.h"

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <thread>

using namespace TARNIX;
using namespace TARNIX::TEST;
using TARNIX::VRW::CWorkspace;
using TARNIX::VRW::CWorkspacePtr;
using TARNIX::VRW::EWorkspaceNotInitialised;

namespace
{

class WorkspacePtrTest : public CWorkspaceFixture
{
protected:
    // Blocks the database folder with a file, so no first attach can open the database.
    void BlockDatabaseFolder()
    {
        ASSERT_EQ(::mkdir(RootText().c_str(), 0777), 0);
        std::ofstream(RootText() + "/.tarnix") << "not a folder";
    }
    void UnblockDatabaseFolder() { ASSERT_EQ(std::remove((RootText() + "/.tarnix").c_str()), 0); }
};

} // namespace

// Every way a handle is made, copied, detached, assigned and destroyed moves the workspace's
// reference count and attach count as the handle's table says, and the database is open
// exactly while an attach is held.
TEST_F(WorkspacePtrTest, CountsFollowEveryHandleOperation)
{
    CWorkspace& ws = MakeWorkspace(ENGINE_SQLITE);
    EXPECT_EQ(ws.GetRefCount(), 1);
    {
        CWorkspacePtr first(&ws);
        EXPECT_EQ(ws.GetRefCount(), 2);
        EXPECT_EQ(ws.GetAttachCount(), 1);
        EXPECT_TRUE(ws.GetDB()->IsInitialised());
        {
            CWorkspacePtr copy(first);
            EXPECT_EQ(ws.GetRefCount(), 3);
            EXPECT_EQ(ws.GetAttachCount(), 2);
            copy.Detach();
            copy.Detach();
            EXPECT_EQ(ws.GetAttachCount(), 1);
            copy.Attach();
            EXPECT_EQ(ws.GetAttachCount(), 2);
            copy.Detach();
        }
        // The detached copy gave back only its reference.
        EXPECT_EQ(ws.GetRefCount(), 2);
        EXPECT_EQ(ws.GetAttachCount(), 1);
        EXPECT_TRUE(ws.GetDB()->IsInitialised());

        // Assigning the workspace the only attached handle holds detaches and reopens it.
        first = VCM::TObjectRef<CWorkspace>(&ws);
        EXPECT_EQ(ws.GetRefCount(), 2);
        EXPECT_EQ(ws.GetAttachCount(), 1);
        EXPECT_TRUE(ws.GetDB()->IsInitialised());
        first = std::as_const(first); // the handle itself: nothing
        EXPECT_EQ(ws.GetAttachCount(), 1);

        // Detach, then assign another workspace: the first one's attach drops once only.
        VDB::TMappingRecord otherDefinition =
            MakeDefinition(ENGINE_SQLITE, {{L"", m_tRoots.Sub("other")}});
        VCM::TObjectRef<CWorkspace> other(
            new CWorkspace(nullptr, otherDefinition, VDB::LINE_ENDING_LF, true));
        first.Detach();
        EXPECT_EQ(ws.GetAttachCount(), 0);
        EXPECT_FALSE(ws.GetDB()->IsInitialised());
        first = other;
        EXPECT_EQ(ws.GetAttachCount(), 0);
        EXPECT_EQ(ws.GetRefCount(), 1);
        EXPECT_EQ(other.GetObject()->GetRefCount(), 2);
        EXPECT_EQ(other.GetObject()->GetAttachCount(), 1);
    }
    EXPECT_EQ(ws.GetRefCount(), 1);

    CWorkspacePtr empty;
    EXPECT_FALSE(empty.IsOk());
    CWorkspacePtr held(&ws);
    EXPECT_TRUE(held.IsOk());
    held.Detach();
    ws.SetNoDatabase();
    EXPECT_FALSE(held.IsOk());
}

// A first attach that fails throws the fixed text, keeps neither the reference nor the
// attach, and lets a later attach open the database once the cause is gone.
TEST_F(WorkspacePtrTest, FailedFirstAttachGivesEverythingBack)
{
    CWorkspace& ws = MakeWorkspace(ENGINE_SQLITE);
    BlockDatabaseFolder();
    try
    {
        CWorkspacePtr handle(&ws);
        ADD_FAILURE() << "the attach succeeded";
    }
    catch (EWorkspaceNotInitialised& e)
    {
        EXPECT_EQ(e.GetErrorMessage(),
                  L"Failed to open workspace database. Is another client using it?");
    }
    EXPECT_EQ(ws.GetRefCount(), 1);
    EXPECT_EQ(ws.GetAttachCount(), 0);

    // An assignment that fails keeps the new workspace's reference, detached.
    CWorkspacePtr assigned;
    EXPECT_THROW(assigned = m_oWorkspace, EWorkspaceNotInitialised);
    EXPECT_EQ(assigned.GetObject(), &ws);
    EXPECT_FALSE(assigned.IsAttached());
    EXPECT_EQ(ws.GetRefCount(), 2);

    UnblockDatabaseFolder();
    // A database object whose opening failed is not reused; a new one opens.
    ws.CreateDB();
    CWorkspacePtr handle(&ws);
    EXPECT_EQ(ws.GetAttachCount(), 1);
    EXPECT_TRUE(ws.GetDB()->IsInitialised());
}

// Threads attaching one workspace at once wait for the opening under way and share its
// outcome: all get the open database, or all get the error, and the counts end where they
// began.
TEST_F(WorkspacePtrTest, ConcurrentFirstAttachesShareOneOpening)
{
    for (bool blocked : {false, true})
    {
        SCOPED_TRACE(blocked ? "blocked" : "open");
        CWorkspace& ws = MakeWorkspace(ENGINE_SQLITE);
        if (blocked)
            BlockDatabaseFolder();
        constexpr int kThreads = 8;
        std::atomic<int> ready{0};
        std::atomic<int> opened{0};
        std::atomic<int> refused{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back(
                [&]
                {
                    ++ready;
                    while (ready.load() < kThreads)
                        std::this_thread::yield();
                    try
                    {
                        CWorkspacePtr handle(&ws);
                        if (handle->GetDB()->IsInitialised())
                            ++opened;
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    }
                    catch (EWorkspaceNotInitialised&)
                    {
                        ++refused;
                    }
                });
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(opened.load() + refused.load(), kThreads);
        EXPECT_EQ(blocked ? refused.load() : opened.load(), kThreads);
        EXPECT_EQ(ws.GetAttachCount(), 0);
        EXPECT_EQ(ws.GetRefCount(), 1);
        if (blocked)
            UnblockDatabaseFolder();
        m_oWorkspace = VCM::TObjectRef<CWorkspace>();
        ASSERT_EQ(std::system(("rm -rf '" + RootText() + "'").c_str()), 0);
    }
}

// References taken and dropped on several threads at once destroy the workspace once, when
// the last one goes.
TEST_F(WorkspacePtrTest, ReferencesFromManyThreadsDestroyOnce)
{
    CWorkspace& ws = MakeWorkspace(ENGINE_SQLITE);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back(
            [&]
            {
                for (int n = 0; n < 2000; ++n)
                {
                    VCM::TObjectRef<CWorkspace> ref(&ws);
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(ws.GetRefCount(), 1);
    // The fixture's release destroys it; a release at 0 does nothing (LSan and ASan watch).
}
