// The lock pull's receive side on a real workspace database: how each lock, client name and
// re-queue message of a pull lands in "clientlocks", "wsclient" and the queue, that a file
// another client locks while this one changes it keeps its change, and that bad input fails
// the pull once.

#include "VROOpsFixture.h"

#include "vdb/VDBReposConfig.h"
#include "vroops/VROChangeItemSyncEnum.h"

namespace TARNIX::TEST
{

namespace
{

using VRO::CChangeItemSyncEnum;
constexpr unsigned short kHandle = 90;

class CLockPullTest : public COpsFixture
{
protected:
    void SetUp() override
    {
        COpsFixture::SetUp();
        m_oSync = VCM::TObjectInvokeRef<CChangeItemSyncEnum>(
            new CChangeItemSyncEnum(m_pConnection.GetObject(), kHandle));
    }
    void TearDown() override
    {
        m_oSync = VCM::TObjectInvokeRef<CChangeItemSyncEnum>();
        COpsFixture::TearDown();
    }
    // One pull: the messages fed between its begin and its finish; committed when it
    // succeeded, or always (as a caller does whose own work shares the transaction). The
    // pull's answer (true: failed).
    bool Pull(const std::vector<VCM::CBuffer>& messages, bool end = true, bool commit = false)
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        EXPECT_TRUE(m_oSync->BeginLockPull(*m_pAttached, &txn, 0, false));
        for (VCM::CBuffer msg : messages)
            m_oSync->OnRxMsg(msg);
        if (end)
        {
            VCM::CBuffer last = End(7, 8, 9);
            m_oSync->OnRxMsg(last);
        }
        const bool failed = m_oSync->FinishLockPull(0);
        m_oSync->EndLockPull();
        if (!failed || commit)
            txn.Commit();
        return failed;
    }
    static VCM::CBuffer Lock(const VCM::CIdentity& client, const VCM::CIdentity& workspace,
                             unsigned int serverFile, unsigned char type, unsigned short action)
    {
        return Msg(kHandle, 0,
                   [&](VCM::CBuffer& m)
                   {
                       m.Add(client);
                       m.Add(workspace);
                       m.Add(serverFile);
                       m.Add(type);
                       m.Add(action);
                   });
    }
    static VCM::CBuffer End(unsigned int a, unsigned int b, unsigned int c)
    {
        return Msg(kHandle, 2,
                   [&](VCM::CBuffer& m)
                   {
                       m.Add(a);
                       m.Add(b);
                       m.Add(c);
                   });
    }
    static VCM::CBuffer Client(const VCM::CIdentity& identity, const char* host, const char* user)
    {
        return Msg(kHandle, 1,
                   [&](VCM::CBuffer& m)
                   {
                       m.Add(identity);
                       m.Add(VCM::CString(host));
                       m.Add(VCM::CString(user));
                   });
    }
    // The row of a file for the client and workspace; -1 when there is none.
    int Flags(unsigned int file, const VCM::CIdentity& client, const VCM::CIdentity& workspace)
    {
        for (const auto& row : Locks())
            if (row.FileID == file && row.ClientIdentity == client &&
                row.WorkspaceIdentity == workspace)
                return row.LockType;
        return -1;
    }
    int RowsOf(unsigned int file)
    {
        int n = 0;
        for (const auto& row : Locks())
            n += row.FileID == file ? 1 : 0;
        return n;
    }
    static unsigned int ServerID(unsigned int file) { return file + 5000; }
    // Checks the file out in the default changeset.
    void CheckOut(const wchar_t* name)
    {
        TChangeProxyRef proxy = Workspace().GetChangeProxy(nullptr, false);
        ASSERT_TRUE(proxy.IsOk());
        proxy->SetSendChanges(false);
        VCM::CFilePath path = WSPath(name);
        ASSERT_EQ(0u, proxy->EditFile(path, VRW::CChangeProxy::EDIT_NO_LOCK, nullptr,
                                      VCM::CString(), false));
        ASSERT_EQ(0, proxy->Commit());
    }

    VCM::TObjectInvokeRef<CChangeItemSyncEnum> m_oSync;
};

TEST_P(CLockPullTest, EachLockMessageLandsAsThePullRulesSay)
{
    const unsigned int a = File(L"a.txt", "a\n");
    const unsigned int b = File(L"b.txt", "b\n");
    const unsigned int c = File(L"c.txt", "c\n");
    const unsigned int d = File(L"d.txt", "d\n");
    VCM::CIdentity other;
    other.Generate();
    VCM::CIdentity third;
    third.Generate();
    const VCM::CIdentity none;
    SeedLock(a, other, other, VRW::LOCK_BEING_CHANGED);
    SeedLock(b, other, other, VRW::LOCK_CHECKED_OUT);

    EXPECT_FALSE(Pull({
        // A file the workspace lacks writes nothing.
        Lock(other, other, 99999, VRW::LOCK_CHECKED_OUT, 0),
        // No client and not part of a current changeset: the row goes and none comes.
        Lock(none, other, ServerID(a), VRW::LOCK_CHECKED_OUT, 1),
        // No client but a current changeset: stored.
        Lock(none, third, ServerID(c), VRW::LOCK_CURRENT_CHANGE, 0),
        // No client, but another workspace's exclusive lock (a client without a registration
        // of its own holds it): stored.
        Lock(none, third, ServerID(d), VRW::LOCK_EXCLUSIVE | VRW::LOCK_CHECKED_OUT, 0),
        // The stored row names another client: replaced by the message's.
        Lock(third, other, ServerID(b), VRW::LOCK_EXCLUSIVE, 1),
        // Unknown actions write nothing.
        Lock(other, other, ServerID(c), VRW::LOCK_CHECKED_OUT, 9),
    }));
    EXPECT_EQ(-1, Flags(a, other, other));
    EXPECT_EQ(0, RowsOf(a));
    EXPECT_EQ(VRW::LOCK_CURRENT_CHANGE, Flags(c, none, third));
    EXPECT_EQ(-1, Flags(b, other, other));
    EXPECT_EQ(VRW::LOCK_EXCLUSIVE, Flags(b, third, other));
    EXPECT_EQ(1, RowsOf(c));
    EXPECT_EQ(VRW::LOCK_EXCLUSIVE | VRW::LOCK_CHECKED_OUT, Flags(d, none, third));

    // Deletes by file and workspace, whoever the client; action 5 clears a current changeset's
    // identities.
    EXPECT_FALSE(Pull({Lock(other, other, ServerID(b), 0, 2),
                       Lock(none, third, ServerID(c), VRW::LOCK_CURRENT_CHANGE, 5)}));
    EXPECT_EQ(0, RowsOf(b));
    EXPECT_EQ(VRW::LOCK_CURRENT_CHANGE, Flags(c, none, none));

    // The end stores the server's lock state; a changed first or third value says so.
    VDB::CIterator<VDB::TReposConfigRecord> configs(&DB().GetConfigTable(), 0, nullptr);
    VDB::TReposConfigRecord config;
    ASSERT_TRUE(configs.GetFirst(&config));
    unsigned int value = 0;
    EXPECT_TRUE(config.Props.GetProperty(12, value) && value == 7);
    EXPECT_TRUE(config.Props.GetProperty(13, value) && value == 8);
    EXPECT_TRUE(config.Props.GetProperty(15, value) && value == 9);
    EXPECT_FALSE(m_oSync->HaveLocksChanged());
    EXPECT_FALSE(Pull({End(7, 1, 10)}, false));
    EXPECT_TRUE(m_oSync->HaveLocksChanged());
}

TEST_P(CLockPullTest, AFileLockedElsewhereWhileChangedHereKeepsItsChange)
{
    const unsigned int a = File(L"a.txt", "a\n");
    const unsigned int b = File(L"b.txt", "b\n");
    CheckOut(L"a.txt");
    CheckOut(L"b.txt");
    Rewrite(L"a.txt", "my edit\n", kSyncTime + 60);
    VCM::CIdentity other;
    other.Generate();
    ForgetShown();

    // b's exclusive lock is taken back within the same pull: only a is reported.
    EXPECT_FALSE(Pull({Lock(other, other, ServerID(a), VRW::LOCK_EXCLUSIVE, 0),
                       Lock(other, other, ServerID(b), VRW::LOCK_EXCLUSIVE, 0),
                       Lock(other, other, ServerID(b), VRW::LOCK_EXCLUSIVE, 2)}));
    EXPECT_EQ(1, CountShown(L"E0682"));
    // Nothing is reverted or checked in: the user's edit and both check-outs stay.
    EXPECT_EQ("my edit\n", Content(L"a.txt"));
    ASSERT_TRUE(ItemOf(a));
    ASSERT_TRUE(ItemOf(b));
    EXPECT_NE(-1, MyFlags(a));
    EXPECT_TRUE(MyFlags(a) & VRW::LOCK_CHECKED_OUT);
}

TEST_P(CLockPullTest, ClientNamesAndRequeues)
{
    const unsigned int a = File(L"a.txt", "a\n");
    CheckOut(L"a.txt");
    VCM::CIdentity other;
    other.Generate();
    const VCM::CIdentity own = m_pConnection->GetIdentity();
    const size_t queued = Queue().size();

    // Outside a pull neither re-queue touches anything.
    VCM::CBuffer outside = Msg(kHandle, 7, [&](VCM::CBuffer& m) { m.Add(a); });
    m_oSync->OnRxMsg(outside);
    EXPECT_EQ(queued, Queue().size());

    EXPECT_FALSE(Pull({Client(own, "here", "me"), Client(other, "host", "ann"),
                       Client(other, "elsewhere", "bob"),
                       Msg(kHandle, 7, [&](VCM::CBuffer& m) { m.Add(a); })}));
    int others = 0;
    for (const auto& client : Rows<VDB::TWSClientRecord>(DB().GetWSClientTable()))
    {
        // This connection's own name is never taken from the server.
        EXPECT_NE(VCM::CString(L"me@here"), client.Name);
        if (client.Identity == other)
        {
            ++others;
            EXPECT_EQ(VCM::CString(L"ann@host"), client.Name);
        }
    }
    EXPECT_EQ(1, others);
    // The changeset and the item of the file are queued again for the next push.
    EXPECT_LT(queued, Queue().size());
}

TEST_P(CLockPullTest, BadInputFailsThePullOnce)
{
    const unsigned int a = File(L"a.txt", "a\n");
    VCM::CIdentity other;
    other.Generate();
    struct TCase
    {
        const char* name;
        VCM::CBuffer bad;
        const wchar_t* shown;
    };
    const TCase cases[] = {
        {"lock cut short", Msg(kHandle, 0, [](VCM::CBuffer& m) { m.Add(1u); }), L"E0859"},
        {"end cut short", Msg(kHandle, 2, [](VCM::CBuffer& m) { m.Add(1u); }), L"E0859"},
        {"request failed", Msg(kHandle, 16), L"E0880"},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ForgetShown();
        // A good lock, the bad message, then more that must not count.
        EXPECT_TRUE(Pull({Lock(other, other, ServerID(a), VRW::LOCK_CHECKED_OUT, 0), c.bad,
                          Msg(kHandle, 16), Lock(other, other, ServerID(a), 0, 2)}));
        EXPECT_EQ(1, Errors());
        EXPECT_EQ(1, CountShown(c.shown));
        // Nothing of the failed pull was committed.
        EXPECT_EQ(0, RowsOf(a));
    }
    // A failed pull in a transaction that is committed anyway leaves the lock table as it was,
    // even after the server asked for it to be emptied.
    const unsigned int b = File(L"b.txt", "b\n");
    ASSERT_FALSE(Pull({Lock(other, other, ServerID(a), VRW::LOCK_CHECKED_OUT, 0)}));
    const auto before = Locks();
    ASSERT_EQ(1, RowsOf(a));
    EXPECT_TRUE(Pull({Msg(kHandle, 13), Lock(other, other, ServerID(b), VRW::LOCK_CHECKED_OUT, 0),
                      Msg(kHandle, 16)},
                     true, true));
    EXPECT_EQ(1, RowsOf(a));
    EXPECT_EQ(0, RowsOf(b));
    EXPECT_EQ(before.size(), Locks().size());

    // Unknown codes and notices leave the pull running.
    EXPECT_FALSE(Pull({Msg(kHandle, 8), Msg(kHandle, 12,
                                            [](VCM::CBuffer& m)
                                            {
                                                m.Add(1u);
                                                m.Add(VCM::CArray<unsigned int>());
                                            })}));
}

INSTANTIATE_TEST_SUITE_P(Engines, CLockPullTest, ::testing::Values(ENGINE_SQLITE, ENGINE_NATIVE));

} // namespace

} // namespace TARNIX::TEST
