// Users, groups, the event log and the client connections, against the scripted peer.

#include "VROListFixture.h"

#include "vro/VROUserEnum.h"

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

// A user as the server sends it (no password).
std::string PeerUser(uint32_t id, const std::string& name, const std::vector<uint32_t>& groups,
                     bool unixFlag)
{
    // This is the reading layout: after the password byte come two texts, whereas a record sent by
    // the client has three there, the first being the password. The group count takes 16 bits and
    // precedes the ids. The Unix byte is the last field, so leaving it out for an older release
    // shifts nothing else.
    CPeerWriter out;
    out.U32(id).Text(name).Text("desc").Text(name + "@example.org").U8(1).Text("").Text("");
    out.U16(static_cast<uint16_t>(groups.size()));
    for (uint32_t group : groups)
        out.U32(group);
    out.U8(0);
    if (unixFlag)
        out.U8(1);
    return out.Get();
}

// The layout is id, name, a second text left empty, a 16-bit count and then that many user ids.
// The cast would wrap a longer list, so callers keep it short.
std::string PeerGroup(uint32_t id, const std::string& name, const std::vector<uint32_t>& users)
{
    CPeerWriter out;
    out.U32(id).Text(name).Text("").U16(static_cast<uint16_t>(users.size()));
    for (uint32_t user : users)
        out.U32(user);
    return out.Get();
}

} // namespace

// The message table is static and so outlives a test. It is loaded from the source resources so
// that the delete test can compare whole message texts, and reset afterwards so that later tests
// don't inherit it.
class VROUserEnum : public CListTest
{
protected:
    void SetUp() override
    {
        CListTest::SetUp();
        VRM::IConnectionProxyBase::ResetMessageTable(VCM::CString(TARNIX_SOURCE_RESOURCES_DIR));
    }
    void TearDown() override
    {
        VRM::IConnectionProxyBase::ResetMessageTable(VCM::CString());
        CListTest::TearDown();
    }
};

TEST(VROUserValues, AuthenticationText)
{
    // The comparison is exact, blanks included: two blanks follow the comma before "Unix Password"
    // and "Windows Domain", one before "Certificate", and none stand at the start when such a part
    // comes first. The domain and certificate parts depend on their text being non-empty, and the
    // domain's own value is not shown.
    const struct
    {
        bool m_bPassword, m_bUnix;
        const wchar_t* m_szDomain;
        const wchar_t* m_szCertificate;
        const wchar_t* m_szText;
    } cases[] = {
        {false, false, L"", L"", L""},
        {true, false, L"", L"cn", L"Password, Certificate"},
        {false, true, L"DOM\\x", L"", L"Unix Password,  Windows Domain"},
        {true, true, L"d", L"c", L"Password,  Unix Password,  Windows Domain, Certificate"},
        {false, false, L"", L"cn", L"Certificate"},
        {false, false, L"d", L"", L"Windows Domain"},
    };
    for (const auto& c : cases)
    {
        VRO::TUser user;
        user.m_bPasswordAuth = c.m_bPassword;
        user.m_bUnixPasswordAuth = c.m_bUnix;
        user.m_strDomainCredentials = VCM::CString(c.m_szDomain);
        user.m_strCertificateName = VCM::CString(c.m_szCertificate);
        EXPECT_EQ(user.GetAuthenticationTxt(), VCM::CString(c.m_szText));
    }
}

TEST(VROUserValues, EventTitlesAndTypes)
{
    // The title ends at the first line feed or after 64 characters, whichever comes first. A feed
    // at index 63 leaves 63 characters, while one at index 64 lies just past the cut and leaves
    // the full 64. A feed at index 0 gives an empty title, although more text follows.
    const std::wstring hundred(100, L'x');
    std::wstring feedAt80 = hundred;
    feedAt80[80] = L'\n';
    std::wstring feedAt10 = hundred;
    feedAt10[10] = L'\n';
    std::wstring feedAt63 = hundred;
    feedAt63[63] = L'\n';
    std::wstring feedAt64 = hundred;
    feedAt64[64] = L'\n';
    const struct
    {
        std::wstring m_strDescription;
        size_t m_nTitle; // characters of the description that form the title
    } cases[] = {
        {hundred, 64},
        {feedAt80, 64},
        {std::wstring(50, L'y'), 50},
        {feedAt10, 10},
        {L"\nsecond line", 0},
        {feedAt63, 63},
        {feedAt64, 64},
        {L"", 0},
    };
    for (const auto& c : cases)
    {
        VRO::TEvent event;
        event.m_strDescription = VCM::CString(c.m_strDescription.c_str());
        EXPECT_EQ(event.GetTitle(), VCM::CString(c.m_strDescription.substr(0, c.m_nTitle).c_str()));
    }
    const wchar_t* names[] = {L"Information", L"Warning", L"Error", L"Fatal Error", L"[Unknown]"};
    for (int type = 0; type < 5; ++type)
    {
        VRO::TEvent event;
        // Types 0 to 3 have names of their own; the fifth round uses 7 as a value outside that
        // range, which must give the fallback text.
        event.m_nType = type == 4 ? 7 : type;
        EXPECT_STREQ(event.GetTypeDescription(), names[type]);
    }
    // A new event starts as type 2, which is "Error" in the names above.
    EXPECT_EQ(VRO::TEvent().m_nType, 2);
    VRO::TGroup group;
    group.m_aUserIDs.Add(4);
    EXPECT_TRUE(group.UserBelongsTo(4));
    EXPECT_FALSE(group.UserBelongsTo(5));
}

// Users by release: the Unix flag both ways from 2006.4.2 on. A password goes out with an add
// or an update but is never kept: not in the caller's record after the add, not in the cache
// after the update.
TEST_F(VROUserEnum, UsersByReleaseAndPasswords)
{
    // The value is the third part of the release, so the two rounds run as 2006.4.1 and 2006.4.2,
    // one on each side of the limit for the Unix flag.
    for (unsigned char letter : {1, 2})
    {
        SCOPED_TRACE(letter);
        const bool unixFlag = letter == 2;
        CPeerScript peer;
        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
        // The add goes out with id 0, since the server assigns the real one and returns it in the
        // record of its reply. The record bob has the Unix flag set in both rounds, so the first
        // round also shows that a set flag is left out for the older release.
        CPeerWriter sent;
        sent.U32(0).Text("bob").Text("").Text("").U8(1).Text("secret").Text("").Text("");
        sent.U16(1).U32(3).U8(0);
        if (unixFlag)
            sent.U8(1);
        // The update carries the whole record, not just the changes: "desc" and the mail text come
        // back unchanged from the record read earlier, next to the new password, the cleared flags
        // and a group count of 0.
        CPeerWriter update;
        update.U32(1).Text("ann").Text("desc").Text("ann@example.org").U8(0).Text("new secret");
        update.Text("").Text("");
        update.U16(0).U8(0);
        if (unixFlag)
            update.U8(0);
        peer.PresentVersion(2006, 4, letter);
        peer.ExpectHello("127.0.0.1")
            .ExpectOneWay(4, 0)
            .Send(4, 0, PeerUser(1, "ann", {3, 4}, unixFlag))
            .Send(4, 1, "")
            .ExpectCall(4, 1, BodyIs(sent.Get()))
            .Reply(0, PeerUser(2, "bob", {3}, unixFlag))
            .ExpectCall(4, 3, BodyIs(update.Get()))
            .Reply(0);
        peer.Start();
        ASSERT_TRUE(proxy->Connect());
        // The client must be set to the same release that the peer presents, because record
        // layouts depend on it on both sides.
        proxy->Impl()->SetServerVersion(VRM::TPlatform(), 2006, 4, letter, 0);
        VCM::TObjectInvokeRef<VRO::CUserEnum> list(new VRO::CUserEnum(proxy.GetObject(), 4));
        // Messages for handle 4 reach the list only once it is mapped, so this has to come before
        // the first read, which sends the fetch and waits for the records.
        proxy->Impl()->SetObjectHandleMap(4, list.GetObject(), 4);
        VRO::TUser rec;
        ASSERT_TRUE(list->GetByID(1, rec));
        EXPECT_EQ(rec.m_bUnixPasswordAuth, unixFlag);
        ASSERT_EQ(rec.m_aGroupIDs.GetCount(), 2);
        EXPECT_EQ(rec.m_aGroupIDs[1], 4u);
        VRO::TUser bob;
        bob.m_strName = VCM::CString(L"bob");
        bob.m_bPasswordAuth = true;
        bob.m_bUnixPasswordAuth = true;
        bob.m_strPassword = VCM::CString(L"secret");
        bob.m_aGroupIDs.Add(3);
        // The record is passed to be changed: from the reply it takes id 2, and its password is
        // emptied. The caller must therefore keep its own copy if the password is needed again.
        EXPECT_EQ(list->Add(bob), 0);
        EXPECT_EQ(bob.m_nID, 2u);
        EXPECT_TRUE(bob.m_strPassword.IsEmpty());
        unsigned int id = 0;
        // The script has no second fetch, so the added user must be found in the list as the reply
        // left it. The lookup by name regards case, unlike the path lookup of the stream tree.
        EXPECT_TRUE(list->GetByName(id, L"bob"));
        EXPECT_EQ(id, 2u);
        EXPECT_FALSE(list->GetByName(id, L"BOB"));
        rec.m_strPassword = VCM::CString(L"new secret");
        rec.m_aGroupIDs.RemoveAll();
        rec.m_bPasswordAuth = false;
        rec.m_bUnixPasswordAuth = false;
        EXPECT_EQ(list->Update(rec), 0);
        // The reply to the update has no record, so the cached values come from the record that
        // was passed in, without its password. The empty group list shows that the old groups 3
        // and 4 were replaced, not merged.
        VRO::TUser cached;
        ASSERT_TRUE(list->GetByID(1, cached));
        EXPECT_TRUE(cached.m_strPassword.IsEmpty());
        EXPECT_EQ(cached.m_aGroupIDs.GetCount(), 0);
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
        proxy->DropConnection();
    }
}

// Counts that do not fit 16 bits are not sent.
TEST_F(VROUserEnum, OversizedCountsAreNotSent)
{
    // No connection is started here: the result 1 comes from the count check, before anything
    // would be sent.
    VCM::TObjectInvokeRef<VRO::CUserEnum> users(new VRO::CUserEnum(m_pProxy.GetObject(), 4));
    VCM::TObjectInvokeRef<VRO::CGroupEnum> groups(new VRO::CGroupEnum(m_pProxy.GetObject(), 5));
    VRO::TUser user;
    VRO::TGroup group;
    // 65536 is one more than 16 bits can hold; cast to that size, the count would become 0 while
    // the ids still followed it, and the reader would take them for the next fields.
    for (unsigned int i = 0; i < 65536; ++i)
    {
        user.m_aGroupIDs.Add(i);
        group.m_aUserIDs.Add(i);
    }
    EXPECT_EQ(users->Add(user), 1);
    EXPECT_EQ(users->Update(user), 1);
    EXPECT_EQ(groups->Add(group), 1);
    // With one id removed, 65535 remain, the largest count that fits, so the message can be built.
    user.m_aGroupIDs.RemoveAt(0);
    VCM::CBuffer msg;
    EXPECT_TRUE(users->PopulateMsgFromType(msg, user));
}

// Deletes are reported by result with the record's name, "[Unknown]" when it is not in the
// list; clearing the event log likewise without a name.
TEST_F(VROUserEnum, DeletesAreReported)
{
    m_oPeer.ExpectHello("127.0.0.1")
        .ExpectOneWay(4, 0)
        .Send(4, 0, PeerUser(1, "ann", {}, true))
        .Send(4, 1, "")
        .ExpectOneWay(5, 0)
        .Send(5, 0, PeerGroup(3, "devs", {1}))
        .Send(5, 1, "")
        .ExpectCall(4, 2, BodyIs(PeerU32(1)))
        .Reply(4)
        .ExpectCall(4, 2)
        .Reply(9)
        .ExpectCall(4, 2)
        .Reply(0)
        .ExpectCall(4, 2, BodyIs(PeerU32(1)))
        .Reply(0)
        .ExpectCall(5, 2)
        .Reply(0)
        .ExpectCall(5, 2)
        .Reply(4)
        .ExpectCall(24, 4)
        .Reply(0)
        .ExpectCall(24, 4)
        .Reply(4)
        .ExpectCall(24, 4)
        .Reply(3);
    StartAt(2016, 1);
    auto users = Map(new VRO::CUserEnum(m_pProxy.GetObject(), 4), 4);
    auto groups = Map(new VRO::CGroupEnum(m_pProxy.GetObject(), 5), 5);
    auto events = Map(new VRO::CEventEnum(m_pProxy.GetObject(), 24), 24);
    // Reading the counts loads both lists, users first as the script expects. The names must be in
    // the lists before the deletes, because the messages take them from there.
    ASSERT_EQ(users->GetCount(), 1u);
    ASSERT_EQ(groups->GetCount(), 1u);
    // Result 4 is reported as a missing right and 9 as a plain failure; both leave the user in the
    // list, so the later delete still finds the name 'ann'. User 8 was never listed, yet the
    // server's 0 is reported as a success with the fallback name.
    EXPECT_EQ(users->Delete(1), 4);
    EXPECT_EQ(users->Delete(1), 9);
    EXPECT_EQ(users->Delete(8), 0);
    EXPECT_EQ(users->Delete(1), 0);
    EXPECT_EQ(users->GetCount(), 0u);
    EXPECT_EQ(groups->Delete(3), 0);
    // The successful delete just before removed group 3 from the list, so this refusal can no
    // longer name it.
    EXPECT_EQ(groups->Delete(3), 4);
    EXPECT_EQ(events->DeleteAll(), 0);
    EXPECT_EQ(events->DeleteAll(), 4);
    EXPECT_EQ(events->DeleteAll(), 3);
    using S = std::vector<std::wstring>;
    // Warnings and infos are kept apart, each in the order of the calls. A result of 0 gives an
    // info; for the event log, 4 gives W0098 and 3 gives W0099.
    EXPECT_EQ(m_pProxy->Shown(CTestConnectionProxy::SHOWN_WARNING),
              (S{L"W0092 - You do not have the right to delete the user 'ann'.",
                 L"W0093 - The user 'ann' could not be deleted.",
                 L"W0094 - You do not have the right to delete the group '[Unknown]'.",
                 L"W0098 - You do not have the right to clear the event log.",
                 L"W0099 - The event log could not be cleared."}));
    EXPECT_EQ(m_pProxy->Shown(CTestConnectionProxy::SHOWN_INFO),
              (S{L"I0031 - '[Unknown]' was deleted.", L"I0031 - 'ann' was deleted.",
                 L"I0032 - The group 'devs' was deleted.", L"I0036 - The event log was cleared."}));
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// The event log asks for the count of the client options, or for everything.
TEST_F(VROUserEnum, EventCountFromTheOptions)
{
    // A count of 0 asks for everything, so in the second case FetchAllEvents overrides the 25 that
    // is also set. Without a count in the options, 100 is asked for.
    const struct
    {
        const char* m_szOptions;
        uint32_t m_nCount;
    } cases[] = {
        {"[Options]\nFetchAllEvents=0\nFetchEventCountInt=25\n", 25},
        {"[Options]\nFetchAllEvents=1\nFetchEventCountInt=25\n", 0},
        {"[Options]\nFetchAllEvents=0\n", 100},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_szOptions);
        // Each round overwrites the options file before its list is created, so that the request
        // is built from this round's values.
        m_oHome.m_tHome.WriteFile("tarnix/tarnix-clientrc", c.m_szOptions);
        CPeerScript peer;
        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
        peer.ExpectHello("127.0.0.1")
            .ExpectOneWay(24, 0, BodyIs(PeerProps({{0, PeerU32(c.m_nCount)}})))
            .Send(
                24, 0,
                CPeerWriter().U32(8).U8(1).Text("M12").Text("ann").U32(5).U32(2).Text("box").Get() +
                    PeerTime(2020, 1, 2) + CPeerWriter().Text("disk low").Get())
            .Send(24, 1, "");
        peer.Start();
        ASSERT_TRUE(proxy->Connect());
        VCM::TObjectInvokeRef<VRO::CEventEnum> list(new VRO::CEventEnum(proxy.GetObject(), 24));
        proxy->Impl()->SetObjectHandleMap(24, list.GetObject(), 24);
        VRO::TEvent rec;
        ASSERT_TRUE(list->GetByID(8, rec));
        EXPECT_EQ(rec.m_nType, 1);
        EXPECT_EQ(rec.m_strMessageID, VCM::CString(L"M12"));
        // The record holds 5 and then 2 as neighbouring numbers; their different values would
        // expose a mix-up of the two fields.
        EXPECT_EQ(rec.m_nReposID, 2u);
        EXPECT_EQ(rec.m_strDescription, VCM::CString(L"disk low"));
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
        proxy->DropConnection();
    }
}

// A membership change that succeeds makes the list fetch again on its next use; one that fails
// resets nothing.
TEST_F(VROUserEnum, MembershipChangesRefetch)
{
    // The second group fetch stands right after the successful removal, and none follows the
    // refused one, so a reset after a failure would break the script. The users list is never
    // read, hence no fetch for handle 4.
    m_oPeer.ExpectHello("127.0.0.1")
        .ExpectOneWay(5, 0)
        .Send(5, 0, PeerGroup(3, "devs", {1, 2}))
        .Send(5, 1, "")
        .ExpectCall(5, 6, BodyIs(PeerU32(3) + PeerU32(2)))
        .Reply(4)
        .ExpectCall(5, 6)
        .Reply(0)
        .ExpectOneWay(5, 0)
        .Send(5, 0, PeerGroup(3, "devs", {1}))
        .Send(5, 1, "")
        .ExpectCall(4, 6, BodyIs(PeerU32(3) + PeerU32(2)))
        .Reply(0)
        .ExpectCall(4, 8, BodyIs(CPeerWriter().Text("a").Text("b").Text("c").Get()))
        .Reply(0);
    StartAt(2016, 1);
    auto users = Map(new VRO::CUserEnum(m_pProxy.GetObject(), 4), 4);
    auto groups = Map(new VRO::CGroupEnum(m_pProxy.GetObject(), 5), 5);
    VRO::TGroup rec;
    ASSERT_TRUE(groups->GetByName(L"devs", rec));
    EXPECT_TRUE(rec.UserBelongsTo(2));
    // Both numbers go out in the order given, group 3 and then user 2. The refused call leaves the
    // list complete; the accepted one marks it incomplete, and the next GetByName waits for the
    // new records, in which user 2 is gone.
    EXPECT_EQ(groups->DeleteUserGroupMap(3, 2), 4);
    EXPECT_TRUE(groups->IsComplete());
    EXPECT_EQ(groups->DeleteUserGroupMap(3, 2), 0);
    EXPECT_FALSE(groups->IsComplete());
    ASSERT_TRUE(groups->GetByName(L"devs", rec));
    EXPECT_FALSE(rec.UserBelongsTo(2));
    EXPECT_EQ(users->AddUserGroupMap(3, 2), 0);
    EXPECT_EQ(users->ChangePassword(L"a", L"b", L"c"), 0);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Client connections: no refresh before the list was read once; after it, call 0 and the
// resent list.
TEST_F(VROUserEnum, ClientConnections)
{
    // The last field is read as a signed 16-bit number: 0xFFFE is 65534, and 65534 - 65536 gives
    // the -2 expected below.
    const std::string record =
        CPeerWriter().Text("ann").Text("10.0.0.7").Text("box").U32(1600000000).U16(0xFFFE).Get();
    m_oPeer.ExpectHello("127.0.0.1")
        .StaySilent(100)
        .Send(6, 1, record)
        .Send(6, 2, "")
        .ExpectCall(6, 0, BodyIs(""))
        .Reply(1)
        .Send(6, 0, "")
        .Send(6, 2, "");
    StartAt(2016, 1);
    auto list = Map(new VRO::CConnectionEnum(m_pProxy.GetObject(), 6), 6);
    // The list has not been read yet, so this call must send nothing; the silence in the script
    // before the first record checks that.
    list->RefreshConnections();
    VRO::TConnection rec;
    ASSERT_TRUE(list->GetFirst(rec));
    EXPECT_EQ(rec.m_strAddress, VCM::CString(L"10.0.0.7"));
    EXPECT_EQ(rec.m_nDisconnectTime, 1600000000u);
    EXPECT_EQ(rec.m_nConnections, -2);
    EXPECT_FALSE(list->GetNext(rec));
    list->RefreshConnections();
    // The peer ends once it has written the resent list; the client reads it after that.
    ASSERT_TRUE(Pump(
        [&] {
            // The two messages received are the hello and the one refresh call. The count is part
            // of the condition because the peer may have finished writing while the client still
            // holds the old record.
            return m_oPeer.GetReceived().size() == 2 && !m_oPeer.IsRunning() &&
                   list->GetCount() == 0;
        }));
    EXPECT_EQ(list->GetCount(), 0u); // the resent list is empty
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}
