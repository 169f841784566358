/*
 * Locks and unlocks a workspace's stream against a scripted peer. Each test scripts the calls it
 * expects and their replies before it connects, then compares LockStream's result with the
 * workspace's own lock flag and, where it matters, the stored definition. FinishScript closes each
 * test, with the peer's transcript as the failure text.
 */
#include "VRWWorkspacePeerFixture.h"

namespace TARNIX::TEST
{

namespace
{

// The stream number followed by one flag byte: LockBody(5, false) is PeerU32(5) and a zero byte.
// The count-and-character constructor keeps that zero, which a C string would drop.
std::string LockBody(uint32_t stream, bool lock)
{
    return PeerU32(stream) + std::string(1, lock ? '\1' : '\0');
}

class CWorkspaceLockTest : public CWorkspacePeerTest
{
};

TEST_F(CWorkspaceLockTest, ARefusalLeavesTheDefinitionAndAGrantIsRecorded)
{
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeStreams();
    // Two identical requests get different replies: the first is refused with 7, the second
    // granted with 0.
    m_oPeer.ExpectCall(kStreamsHandle, 8, BodyIs(LockBody(5, true))).Reply(7);
    m_oPeer.ExpectCall(kStreamsHandle, 8, BodyIs(LockBody(5, true))).Reply(0);
    // A granted change makes the stream list fetch again.
    m_oPeer.ExpectOneWay(kStreamsHandle, 0)
        .Send(kStreamsHandle, 1, PeerStreamRec(5, 0, "main"))
        .Send(kStreamsHandle, 2, "");
    m_oPeer.ExpectCall(kStreamsHandle, 8, BodyIs(LockBody(5, false))).Reply(0);
    Online(2016, 1);

    EXPECT_EQ(Workspace().LockStream(true), 7u);
    EXPECT_FALSE(Workspace().IsLockedByUs());
    VDB::TMappingRecord stored;
    ASSERT_TRUE(ReadDefinition(stored));
    EXPECT_FALSE(stored.IsLockedByUs());

    EXPECT_EQ(Workspace().LockStream(true), 0u);
    EXPECT_TRUE(Workspace().IsLockedByUs());
    ASSERT_TRUE(ReadDefinition(stored));
    EXPECT_TRUE(stored.IsLockedByUs());

    EXPECT_EQ(Workspace().LockStream(false), 0u);
    ASSERT_TRUE(ReadDefinition(stored));
    EXPECT_FALSE(stored.IsLockedByUs());
    EXPECT_TRUE(m_pProxy->Shown(CTestConnectionProxy::SHOWN_ERROR).empty());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

TEST_F(CWorkspaceLockTest, AGrantTheDefinitionCannotRecordIsReported)
{
    m_oPeer.ExpectHello("127.0.0.1");
    ServeView();
    ServeStreams();
    m_oPeer.ExpectCall(kStreamsHandle, 8, BodyIs(LockBody(5, true))).Reply(0);
    Online(2016, 1);
    // Deleted only once the workspace is online, so the lock is granted but has no row to be
    // recorded in.
    DeleteDefinition();
    EXPECT_EQ(Workspace().LockStream(true), 0u);
    EXPECT_TRUE(Workspace().IsLockedByUs());
    ASSERT_EQ(m_pProxy->Shown(CTestConnectionProxy::SHOWN_ERROR).size(), 1u);
    EXPECT_NE(m_pProxy->Shown(CTestConnectionProxy::SHOWN_ERROR)[0].find(L"locked on the server"),
              std::wstring::npos);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

TEST_F(CWorkspaceLockTest, WithoutAViewNothingIsSent)
{
    m_oPeer.ExpectHello("127.0.0.1");
    StartAt(2016, 1);
    // The repository is not online: no view, no lock.
    EXPECT_EQ(Workspace().LockStream(true), 1u);
    EXPECT_FALSE(Workspace().IsLockedByUs());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

} // namespace

} // namespace TARNIX::TEST
