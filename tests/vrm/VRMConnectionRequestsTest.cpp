/*
 * Tests the requests a client connection sends by running it against a scripted peer. A test
 * queues the peer's steps in the order in which it will make its calls, then connects, makes the
 * calls and compares results, shown texts and objects; the script's own verdict comes last.
 * CProbeType swaps object types for probes, so that handles named in replies turn into plain
 * targets. The type registry and the hooks of CConnectionImpl outlive a single test, so whoever
 * changes them also undoes the change.
 */
#include "VRMPeerFixture.h"

#include "vrm/VRMObjectTypes.h"

#include <gtest/gtest.h>

namespace TARNIX::TEST
{
namespace
{

// A probe class registered for an object type while the object lives.
class CProbeType
{
public:
    // The present entry is looked up before the body registers the probe; the other way round the
    // probe would be saved as the earlier entry and stay registered.
    explicit CProbeType(unsigned char type)
        : m_nType(type), m_bHad(VRM::FindObjectType(type, m_tBefore))
    {
        VRM::RegisterObjectType(
            type,
            [](VRM::IConnectionProxyBase* proxy, unsigned short handle) -> VRM::CMsgTarget*
            { return new CProbeTarget(proxy, handle); },
            wxCLASSINFO(VRM::CMsgTarget));
    }
    ~CProbeType()
    {
        // Without an earlier entry there is nothing to put back, so the type is removed. Two
        // probes for one type have to end in reverse order, as locals do, or the wrong entry is
        // restored.
        if (m_bHad)
            VRM::RegisterObjectType(m_nType, m_tBefore.m_pfnCreate, m_tBefore.m_pClass);
        else
            VRM::UnregisterObjectType(m_nType);
    }

private:
    unsigned char m_nType;
    // Has to stay declared ahead of m_bHad: members are initialised in declaration order, and the
    // initialiser of m_bHad fills this entry through FindObjectType.
    VRM::TObjectTypeEntry m_tBefore;
    bool m_bHad;
};

// Body check: the body is exactly these bytes.
CPeerScript::TBodyCheck BodyIs(const std::string& expected)
{
    // The expected bytes are captured by value because the check runs later, when the caller's
    // temporary string is gone.
    return [expected](const std::string& body, std::string& why)
    {
        why = "body of " + std::to_string(body.size()) + " bytes";
        return body == expected;
    };
}

class VRMConnectionRequests : public CPeerTest
{
protected:
    // Only queues the greeting and the server details; nothing runs before Connected. The version
    // decides which requests are sent at all and with which fields.
    void Begin(unsigned int major = 2016, unsigned int minor = 1)
    {
        TPeerDetails details;
        details.m_nMajor = major;
        details.m_nMinor = minor;
        m_oPeer.ExpectHello("127.0.0.1").SendDetails(details);
    }
    // Call it once the script is complete. An ASSERT inside a helper leaves only the helper, so
    // after a failed connect the test body still runs on and reports further failures.
    void Connected()
    {
        StartAndConnect();
        ASSERT_TRUE(Pump([&] { return !Conn()->WaitingForCapabilities(); }));
    }
    static VCM::CArray<unsigned int> List(std::initializer_list<unsigned int> values)
    {
        VCM::CArray<unsigned int> list;
        for (unsigned int value : values)
            list.Add(value);
        return list;
    }
};

TEST_F(VRMConnectionRequests, AddAndDeleteRepositories)
{
    Begin();
    // Two counts of zero, one for each pair of ID list and mask list.
    const std::string emptyLists = CPeerWriter().U32(0).U32(0).Get();
    m_oPeer
        .ExpectCall(0, 5,
                    BodyIs(CPeerWriter().Text("R").Text("main").U8(1).U8(1).U8(0).Text("").Get() +
                           emptyLists))
        .Reply(0);
    // A pair of lists travels as one count followed by ID and mask in turn: List({0}) with
    // List({0xF}) becomes 1, 0, 0xF. The last 0 is the count of the empty second pair. The text
    // "%s/$n" has to arrive as given, not formatted.
    m_oPeer
        .ExpectCall(0, 5,
                    BodyIs(CPeerWriter()
                               .Text("S")
                               .Text("trunk")
                               .U8(0)
                               .U8(0)
                               .U8(1)
                               .Text("%s/$n")
                               .U32(1)
                               .U32(0)
                               .U32(0xF)
                               .U32(0)
                               .Get()))
        .Reply(4);
    // The same request with three outcomes: the code is returned as it is, and 0 shows the
    // information text, 4 the hint about the policy, 2 the one about the event log.
    for (uint8_t result : {0, 4, 2})
        m_oPeer.ExpectCall(0, 6, BodyIs(CPeerWriter().U32(12).Text("Old").Get())).Reply(result);
    Connected();
    const VCM::CArray<unsigned int> none;
    EXPECT_EQ(Conn()->AddRepository(L"R", L"main", true, true, false, L"", none, none, none, none),
              0);
    EXPECT_EQ(Conn()->AddRepository(L"S", L"trunk", false, false, true, L"%s/$n", List({0}),
                                    List({0xF}), none, none),
              4);
    // A mask list shorter than its ID list is refused without a request.
    EXPECT_EQ(Conn()->AddRepository(L"T", L"x", true, true, true, L"", List({1, 2}), List({1}),
                                    none, none),
              1);
    EXPECT_EQ(Conn()->DeleteRepository(12, L"Old"), 0);
    EXPECT_EQ(Conn()->DeleteRepository(12, L"Old"), 4);
    EXPECT_EQ(Conn()->DeleteRepository(12, L"Old"), 2);
    EXPECT_EQ(m_pProxy->Shown(CTestConnectionProxy::SHOWN_INFO).back(),
              L"Repository 'Old' has been deleted");
    // The whole list is compared, so neither the add answered with 4 nor the refused one may show
    // a warning.
    EXPECT_EQ(m_pProxy->Shown(CTestConnectionProxy::SHOWN_WARNING),
              (std::vector<std::wstring>{
                  L"Failed to delete repository 'Old'.  You must enable the 'Repos Admin' policy.",
                  L"Failed to delete repository 'Old'.  Please consult the event log for more "
                  L"details."}));
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// The repository view is handed over only as the object of type 1 the reply names.
TEST_F(VRMConnectionRequests, RepositoryViewByCallAndAsynchronously)
{
    CProbeType views(VRM::OBJECT_REPOS_VIEW);
    // Registered so that handle 41 does become an object; it is then refused for its type 5, not
    // for being unmapped.
    CProbeType groups(VRM::OBJECT_GROUP_ENUM);
    Begin();
    const std::string request = CPeerWriter().U32(3).Text("Main").Get();
    m_oPeer.ExpectCall(0, 4, BodyIs(request))
        .CreateObject(40, 1)
        .Reply(0, CPeerWriter().U16(40).Get());
    m_oPeer.ExpectCall(0, 4).Reply(0, CPeerWriter().U16(77).Get()); // nothing mapped
    m_oPeer.ExpectCall(0, 4).CreateObject(41, 5).Reply(0, CPeerWriter().U16(41).Get());
    m_oPeer.ExpectCall(0, 4).Reply(4);
    m_oPeer.ExpectAsyncCall(0, 4, BodyIs(request))
        .CreateObject(42, 1)
        .Reply(0, CPeerWriter().U16(42).Get());
    m_oPeer.ExpectAsyncCall(0, 4).Reply(4);
    Connected();
    VCM::TObjectInvokeRef<VRM::CMsgTarget> view;
    EXPECT_TRUE(Conn()->CreateReposViewOnline(3, L"Main", view));
    EXPECT_EQ(view.GetObject(), Conn()->ObjectFromHandle(40).GetObject());
    // The three refusals that follow are handle 77 without an object, handle 41 of another type,
    // and reply code 4. Each has to leave the caller's reference as it was rather than clear it.
    const VCM::TObjectInvokeRef<VRM::CMsgTarget> first = view;
    for (int refused = 0; refused < 3; ++refused)
    {
        EXPECT_FALSE(Conn()->CreateReposViewOnline(3, L"Main", view)) << refused;
        EXPECT_EQ(view, first);
    }
    // The first round is answered with handle 42, the second with code 4; 0 stands for the empty
    // reference that completion then returns.
    for (unsigned short expected : {42, 0})
    {
        const unsigned int id = Conn()->BeginAsyncCreateReposView(3, L"Main");
        ASSERT_TRUE(Pump([&] { return Conn()->AsyncMethodCallFinished(id); }));
        VCM::CBuffer reply;
        Conn()->GetAsyncMethodCallResult(id, reply);
        VCM::TObjectInvokeRef<VRM::CMsgTarget> made = Conn()->CompleteAsyncCreateReposView(reply);
        EXPECT_EQ(made.IsOk() ? made->GetHandle() : 0, expected);
    }
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Cached lists are asked for once (again once released), gated by version; the plug-in list
// every time; a reply naming an object of another type hands out nothing.
TEST_F(VRMConnectionRequests, ConnectionWideLists)
{
    CProbeType fields(VRM::OBJECT_ISSUE_FIELD_ENUM);
    CProbeType plugins(VRM::OBJECT_PLUGIN_ENUM);
    CProbeType events(VRM::OBJECT_EVENT_ENUM);
    // 2005.4 lies between two gates: new enough for the issue field list, which 2005.3 does not
    // get, and too old for the MIME list.
    Begin(2005, 4);
    // Scripted once although the test asks twice, so the second answer has to come from the kept
    // list.
    m_oPeer.ExpectCall(0, 27, BodyIs(""))
        .CreateObject(20, 18)
        .Reply(0, CPeerWriter().U16(20).Get());
    for (uint16_t handle : {21, 22})
        m_oPeer.ExpectCall(0, 39)
            .CreateObject(handle, 51)
            .Reply(0, CPeerWriter().U16(handle).Get());
    m_oPeer.ExpectCall(0, 1).CreateObject(23, 24).Reply(0, CPeerWriter().U16(23).Get());
    // Holds the peer until the test has seen that the event list is kept; an earlier release of
    // handle 23 could end the keeping in the middle of those checks.
    m_oPeer.WaitForTest(1).ReleaseObject(23).WaitForTest(2);
    // Type 18 is that of the issue field list above, so handle 24 names an existing object of the
    // wrong type.
    m_oPeer.ExpectCall(0, 1).CreateObject(24, 18).Reply(0, CPeerWriter().U16(24).Get());
    m_oPeer.ExpectCall(0, 1).Reply(4);
    m_oPeer.StaySilent(100);
    Connected();
    const VCM::TObjectInvokeRef<VRM::CMsgTarget> field = Conn()->GetIssueFieldEnum();
    ASSERT_TRUE(field.IsOk());
    EXPECT_EQ(Conn()->GetIssueFieldEnum(), field);
    EXPECT_EQ(field->GetHandle(), 20);
    EXPECT_FALSE(Conn()->GetMIMEEnum().IsOk()); // 2006.2 and on: nothing asked
    EXPECT_EQ(Conn()->GetPluginEnum()->GetHandle(), 21);
    EXPECT_EQ(Conn()->GetPluginEnum()->GetHandle(), 22);
    const VCM::TObjectInvokeRef<VRM::CMsgTarget> event = Conn()->GetEventEnum();
    EXPECT_EQ(event.IsOk() ? event->GetHandle() : 0, 23);
    EXPECT_EQ(Conn()->GetEventEnum(), event);
    m_oPeer.Release(1);
    // The release has to be taken in before the next request, or the kept list would still answer
    // it. The handle's mapping ends even though the test's own reference is still held.
    ASSERT_TRUE(Pump([&] { return !Conn()->ObjectFromHandle(23).IsOk(); }));
    m_oPeer.Release(2);
    EXPECT_FALSE(Conn()->GetEventEnum().IsOk()); // an issue field list under the handle
    // The object of the wrong type was not kept either: this call asks the peer again and meets
    // code 4.
    EXPECT_FALSE(Conn()->GetEventEnum().IsOk()); // refused
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

TEST_F(VRMConnectionRequests, IssueListsNeedTheirServerVersion)
{
    // One minor version below the one that gets the issue field list in ConnectionWideLists. No
    // call is scripted, and the getters answer with an empty reference.
    Begin(2005, 3);
    m_oPeer.StaySilent(200);
    Connected();
    EXPECT_FALSE(Conn()->GetIssueFieldEnum().IsOk());
    EXPECT_FALSE(Conn()->GetIssueTypeEnum().IsOk());
    EXPECT_FALSE(Conn()->GetCustomActionEnum(1, 2, true).IsOk());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Administration: each its code; snapshots and statistics wait without the call's limit.
TEST_F(VRMConnectionRequests, AdministrationRequests)
{
    Begin();
    for (uint16_t code : {14, 15})
        m_oPeer.ExpectCall(0, code, BodyIs("")).Reply(0);
    // The clock jumps ahead before the reply, yet these three calls still return 0.
    for (uint16_t code : {18, 41, 42})
        m_oPeer.ExpectCall(0, code, BodyIs("")).AdvanceClock(130000000).Reply(0);
    // The same jump without any reply ends this call with kResultTimedOut. The requests after it
    // show that the connection stays usable.
    m_oPeer.ExpectCall(0, 13).AdvanceClock(130000000);
    m_oPeer.ExpectCall(0, 40, BodyIs(CPeerWriter().U32(9).U16(1).Get())).Reply(0);
    m_oPeer.ExpectOneWay(0, 30, BodyIs(std::string(1, '\1')));
    m_oPeer.ExpectOneWay(0, 35, BodyIs(CPeerWriter().Text("done").U16(77).U8(1).U8(0).Get()));
    Connected();
    EXPECT_EQ(Conn()->BeginBackup(), 0);
    EXPECT_EQ(Conn()->EndBackup(), 0);
    EXPECT_EQ(Conn()->MakeSnapshots(), 0);
    EXPECT_EQ(Conn()->WriteDBStats(), 0);
    EXPECT_EQ(Conn()->ClearDBStats(), 0);
    EXPECT_EQ(Conn()->TruncateLog(), VRM::kResultTimedOut);
    EXPECT_EQ(Conn()->SetPluginRequest(9, VRM::PLUGIN_START), 0);
    Conn()->EnableNotifications(true);
    Conn()->CustomActionReply(L"done", 77, true, false);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Global permissions: the setters' refusals, the request, and the checks for everyone, the
// user and the user's groups.
TEST_F(VRMConnectionRequests, GlobalPermissions)
{
    CProbeType groups(VRM::OBJECT_GROUP_ENUM);
    Begin();
    // The 7 is the user's own ID, on which the permission entry for 7 and the membership check
    // below rely.
    m_oPeer.Send(0, 10, CPeerWriter().U32(7).U32(0).U32(0).Get());
    m_oPeer.CreateObject(2, 5).Send(0, 9, CPeerWriter().U16(2).Get());
    // A count of 2, then ID and mask in turn: (0, 1) and (7, 2).
    m_oPeer.ExpectCall(0, 33, BodyIs(CPeerWriter().U32(2).U32(0).U32(1).U32(7).U32(2).Get()))
        .Reply(0);
    m_oPeer.ExpectCall(0, 34, BodyIs(CPeerWriter().U32(1).U32(30).U32(4).Get())).Reply(0);
    m_oPeer.ExpectCall(0, 34).Reply(4);
    Connected();
    // The peer sends the group list unasked, so the test has to wait for it; the membership check
    // is later handed this list.
    ASSERT_TRUE(Pump([&] { return Conn()->GetGroupEnum().IsOk(); }));
    EXPECT_EQ(Conn()->SetFilePermissions(List({1, 2}), List({1})), 1);
    EXPECT_EQ(m_pProxy->Shown(CTestConnectionProxy::SHOWN_WARNING).back(),
              L"Failed to update global file permissions. Inconsistent users and permissions.");
    EXPECT_EQ(Conn()->SetFilePermissions(List({0, 7}), List({1, 2})), 0);
    EXPECT_EQ(Conn()->GetAccessUsers(), List({0, 7}));
    EXPECT_EQ(Conn()->SetStreamPermissions(List({30}), List({4})), 0);
    // The new list may replace the kept one only after reply 0. Here the peer answers 4, so {30}
    // has to survive.
    EXPECT_EQ(Conn()->SetStreamPermissions(List({31}), List({8})), 4);
    EXPECT_EQ(Conn()->GetStreamAccessUsers(), List({30})); // refused: unchanged

    // ID 0 stands for everyone and carries mask 1, user 7 carries mask 2; together they grant 1
    // and 2 but not 4.
    EXPECT_TRUE(Conn()->HaveFolderPermission(1)); // everyone
    EXPECT_TRUE(Conn()->HaveFolderPermission(2)); // the user
    EXPECT_FALSE(Conn()->HaveFolderPermission(4));
    EXPECT_FALSE(Conn()->HaveStreamPermission(4)); // group 30 without a membership check
    // Says yes only to list handle 2, group 30 and user 7, so a granted permission also proves
    // that the right list and IDs were passed.
    VRM::CConnectionImpl::SetGroupMemberCheck(
        [](VRM::CMsgTarget* list, unsigned int group, unsigned int user)
        { return list->GetHandle() == 2 && group == 30 && user == 7; });
    EXPECT_TRUE(Conn()->HaveStreamPermission(4));
    EXPECT_FALSE(Conn()->HaveStreamPermission(8));
    // The check is static and would otherwise stay for later tests. A failing ASSERT between
    // setting and clearing it would skip this line, which is why EXPECT suits the checks above.
    VRM::CConnectionImpl::SetGroupMemberCheck(nullptr);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

TEST_F(VRMConnectionRequests, PermissionSettersNeedTheirServerVersion)
{
    Begin(2006, 1);
    m_oPeer.StaySilent(200);
    Connected();
    // The lists match in length, so the 1 comes from the version and not from the length check.
    EXPECT_EQ(Conn()->SetFilePermissions(List({0}), List({1})), 1);
    EXPECT_EQ(Conn()->SetStreamPermissions(List({0}), List({1})), 1);
    EXPECT_EQ(m_pProxy->Shown(CTestConnectionProxy::SHOWN_WARNING),
              (std::vector<std::wstring>{L"You must upgrade the server for global file permissions",
                                         L"You must upgrade the server for global stream "
                                         L"permissions"}));
    EXPECT_EQ(Conn()->PerformCustomAction(1, 2, 3, 4, nullptr), 1);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Custom actions: three fields before 2016.1, four from then on; the outcome's texts and the
// listener, which hears each outcome once.
class CRecordingListener : public VRM::CListener
{
public:
    void OnComplete(const VCM::CString& message, bool handled, bool success) override
    {
        // A set flag is written as its letter, a clear one as "-": "all fine", handled and
        // successful, becomes "all fine hs".
        m_aHeard.push_back(message.ToStdWstring() + (handled ? L" h" : L" -") +
                           (success ? L"s" : L"-"));
    }
    std::vector<std::wstring> m_aHeard; // message and flags, per outcome
};

TEST(VRMConnectionCustomActions, FieldsByVersionTextsAndListener)
{
    // Each version gets a peer, proxy and listener of its own, so nothing heard or shown in the
    // first round counts in the second.
    for (unsigned int major : {2015, 2016})
    {
        CPeerScript peer;
        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
        TPeerDetails details;
        details.m_nMajor = major;
        peer.ExpectHello("127.0.0.1").SendDetails(details);
        CPeerWriter fields;
        fields.U32(1).U32(2).U32(3);
        if (major == 2016)
            fields.U32(4);
        peer.ExpectCall(0, 32, BodyIs(fields.Get())).Reply(0);
        peer.Send(0, 22, CPeerWriter().Text("all fine").Text("Build").U8(1).U8(1).Get());
        // The first flag is "handled", the second "success". With 0 and 1 the action counts as not
        // handled whatever the success flag says, and the text "ignored" is not shown.
        peer.Send(0, 22, CPeerWriter().Text("ignored").Text("Lint").U8(0).U8(1).Get());
        peer.WaitForTest(1);
        peer.Start();
        ASSERT_TRUE(proxy->Connect());
        ASSERT_TRUE(proxy->PumpUntil([&] { return !proxy->Impl()->WaitingForCapabilities(); }));
        CRecordingListener listener;
        EXPECT_EQ(proxy->Impl()->PerformCustomAction(1, 2, 3, 4, &listener), 0);
        // This warning belongs to the outcome sent last, so once it is shown both outcomes have
        // been processed and the listener's single entry is final.
        ASSERT_TRUE(proxy->PumpUntil(
            [&] { return proxy->Shown(CTestConnectionProxy::SHOWN_WARNING).size() == 1; }));
        EXPECT_EQ(listener.m_aHeard, std::vector<std::wstring>{L"all fine hs"});
        EXPECT_EQ(proxy->Shown(CTestConnectionProxy::SHOWN_INFO),
                  (std::vector<std::wstring>{L"Custom Action 'Build' completed successfully",
                                             L"Custom Action returned this message - 'all fine'"}));
        EXPECT_EQ(proxy->Shown(CTestConnectionProxy::SHOWN_WARNING),
                  std::vector<std::wstring>{L"Custom Action 'Lint' was not handled"});
        peer.Release(1);
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
        proxy->DropConnection();
    }
}

} // namespace
} // namespace TARNIX::TEST

namespace TARNIX::TEST
{
namespace
{
// At namespace scope, so that the reset lambda reaches it without a capture.
std::vector<int> s_aReset; // object types Refresh reset, in order

// Refresh resets every kept list through the lists' own reset, except the script list.
TEST_F(VRMConnectionRequests, RefreshResetsTheKeptListsButScripts)
{
    CProbeType users(VRM::OBJECT_USER_ENUM);
    CProbeType events(VRM::OBJECT_EVENT_ENUM);
    CProbeType scripts(VRM::OBJECT_SCRIPT_ENUM);
    s_aReset.clear(); // of this run alone, also when the test is repeated
    Begin();
    // The user list is sent unasked, while the event and script lists are requested; all three
    // have to be held before Refresh, or their absence from the result would prove nothing.
    m_oPeer.CreateObject(1, 4).Send(0, 8, CPeerWriter().U16(1).Get());
    m_oPeer.ExpectCall(0, 1).CreateObject(2, 24).Reply(0, CPeerWriter().U16(2).Get());
    m_oPeer.ExpectCall(0, 16).CreateObject(3, 30).Reply(0, CPeerWriter().U16(3).Get());
    Connected();
    ASSERT_TRUE(Pump([&] { return Conn()->GetUserEnum().IsOk(); }));
    ASSERT_TRUE(Conn()->GetEventEnum().IsOk());
    ASSERT_TRUE(Conn()->GetScriptEnum().IsOk());
    Conn()->Refresh(); // nothing installed: nothing happens
    VRM::CConnectionImpl::SetListReset([](VRM::CMsgTarget*, unsigned char type)
                                       { s_aReset.push_back(type); });
    Conn()->Refresh();
    // Cleared ahead of the checks, as the hook is static and would otherwise still be called by
    // later tests.
    VRM::CConnectionImpl::SetListReset(nullptr);
    // Exact comparison: users before events, each once, and no entry for the script list although
    // it was fetched.
    EXPECT_EQ(s_aReset, (std::vector<int>{VRM::OBJECT_USER_ENUM, VRM::OBJECT_EVENT_ENUM}));
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}
} // namespace
} // namespace TARNIX::TEST
