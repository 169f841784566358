// The project-item lists against the scripted peer: the filter of every query kind, records by
// server version, local name checks, the method calls with their gates, the changesets that
// come with a list, statistics and history.

#include "VROListFixture.h"

#include "vdb/VDBFilterSet.h"
#include "vrm/VRMObjectTypes.h"
#include "vro/VROStreamDataEnum.h"

using namespace TARNIX;
using namespace TARNIX::TEST;
using VRO::TStreamData;

namespace
{

std::string U16(uint16_t value)
{
    return CPeerWriter().U16(value).Get();
}
std::string Flag(bool value)
{
    return std::string(1, value ? '\1' : '\0');
}

// The peer's encoding of an item of message version 3 or 4: a task named name.
std::string PeerItem(uint32_t id, const std::string& name, uint8_t type, uint8_t priority,
                     unsigned version)
{
    CPeerWriter w;
    w.U32(id).U32(0).U32(0).U8(0).U32(1).Text(name).Text("");
    w.U8(type).U32(1).U32(2).U8(0).U32(0).U8(0).U8(priority);
    w.U8(0).U32(0);                                                     // state, changeset
    w.Text("").U16(0).U16(0).U16(0).U16(0).U16(0).U16(0).U16(0).U32(0); // owner, time, number
    w.U32(0).U32(0).U32(0).U32(0);                                      // folder IDs
    if (version >= 4)
        w.Text("");
    return w.Get();
}

class VROStreamDataLists : public CListTest
{
protected:
    template <class T>
    T* Make(unsigned short handle, unsigned char type)
    {
        T* list = new T(m_pProxy.GetObject(), handle);
        m_aKeep.emplace_back(Map(list, type).GetObject());
        return list;
    }
    std::vector<VCM::TObjectInvokeRef<VRM::CMsgTarget>> m_aKeep; // the lists made
};

// Each query kind sends its filter set, exactly; kinds 0 and 9 send an empty set.
TEST_F(VROStreamDataLists, FilterSetOfEveryQueryKind)
{
    const VCM::CTimestamp when(2020, 1, 2, 3, 4, 5, 0);
    struct TCase
    {
        std::function<void(VRO::CStreamDataEnum&)> set;
        std::string filter;
    };
    const std::vector<TCase> cases = {
        {[](VRO::CStreamDataEnum&) {}, PeerProps({})},
        {[](VRO::CStreamDataEnum& l) { l.SetID(7, true); },
         PeerProps({{1, U16(6)}, {12, PeerU32(7)}, {16, PeerU32(1)}})},
        {[](VRO::CStreamDataEnum& l) { l.SetParent(8, 0x3C0, 5); },
         PeerProps({{1, U16(3)}, {12, PeerU32(8)}, {16, PeerU32(0x3C0)}, {17, PeerU32(5)}})},
        {[](VRO::CStreamDataEnum& l) { l.SetChild(9); },
         PeerProps({{1, U16(5)}, {12, PeerU32(9)}})},
        {[](VRO::CStreamDataEnum& l) { l.SetStreamID(4, false); },
         PeerProps({{1, U16(6)}, {5, PeerU32(4)}, {16, PeerU32(0)}})},
        {[](VRO::CStreamDataEnum& l) { l.SetMyTasks(true); },
         PeerProps({{1, U16(7)}, {16, PeerU32(0x4000)}})},
        {[](VRO::CStreamDataEnum& l) { l.SetMyTasks(false); },
         PeerProps({{1, U16(7)}, {16, PeerU32(0x2000)}})},
        {[](VRO::CStreamDataEnum& l) { l.SetSubmittedTasks(3, 20); },
         PeerProps({{1, U16(8)}, {5, PeerU32(3)}, {0, PeerU32(20)}})},
        {[](VRO::CStreamDataEnum& l) { l.SetXRefedTasks(77); },
         PeerProps({{1, U16(2)}, {13, PeerU32(77)}})},
        {[](VRO::CStreamDataEnum& l) { l.SetMyPendingMerges(6); },
         PeerProps({{1, U16(4)}, {12, PeerU32(6)}})},
        {[](VRO::CStreamDataEnum& l) { l.SetName(L"R\u00e9", 2); },
         PeerProps({{1, U16(9)}, {14, PeerPropText("R\xc3\xa9")}, {12, PeerU32(2)}})},
        {[](VRO::CStreamDataEnum& l) { l.SetTypeForState(VDB::STREAM_TYPE_RELEASE, 3, 1); },
         PeerProps({{1, U16(10)}, {15, U16(4)}, {16, PeerU32(3)}, {17, PeerU32(1)}})},
        {[](VRO::CStreamDataEnum& l) { l.SetReleasesForTask(11); },
         PeerProps({{1, U16(11)}, {12, PeerU32(11)}})},
        {[when](VRO::CStreamDataEnum& l) { l.SetUpdatedTasksTimestamp(12, when); },
         PeerProps({{1, U16(12)},
                    {18, PeerU32(static_cast<uint32_t>(when.GetUTC()))},
                    {12, PeerU32(12)}})},
        {[](VRO::CStreamDataEnum& l) { l.SetCreationHierarchyID(13); },
         PeerProps({{1, U16(14)}, {12, PeerU32(13)}})},
    };
    m_oPeer.ExpectHello("127.0.0.1");
    for (size_t i = 0; i < cases.size(); ++i)
        m_oPeer.ExpectOneWay(static_cast<uint16_t>(20 + i), 0, BodyIs(cases[i].filter))
            .Send(static_cast<uint16_t>(20 + i), 1, "");
    StartAt(2016, 1);
    for (size_t i = 0; i < cases.size(); ++i)
    {
        auto* list =
            Make<VRO::CStreamDataEnum>(static_cast<uint16_t>(20 + i), VRM::OBJECT_STREAM_DATA_ENUM);
        cases[i].set(*list);
        SCOPED_TRACE(i);
        EXPECT_EQ(0u, list->GetCount());
        EXPECT_TRUE(list->IsComplete());
    }
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Records by server version: the extra flags behind the item from 2010.2 and 2013.1; the
// children of an item sorted by priority, my tasks by ID, other kinds in server order.
TEST_F(VROStreamDataLists, RecordsAndSortByVersionAndKind)
{
    const struct
    {
        unsigned short major;
        unsigned char minor;
        std::string tail;
        bool flags[3];
    } cases[] = {
        {2010, 1, "", {false, false, false}},
        {2012, 1, Flag(true), {true, false, false}},
        {2013, 1, Flag(false) + Flag(true) + Flag(true), {false, true, true}},
        {2013, 1, Flag(true), {true, false, false}}, // the newest flags only with data left
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.major * 100 + c.minor);
        CPeerScript peer;
        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
        const unsigned version = c.major >= 2011 ? 4 : 2;
        peer.PresentVersion(c.major, c.minor, 0);
        peer.ExpectHello("127.0.0.1")
            .ExpectOneWay(5, 0)
            .Send(5, 0, PeerItem(3, "c", VDB::STREAM_TYPE_TASK, 2, version) + c.tail)
            .Send(5, 0, PeerItem(1, "b", VDB::STREAM_TYPE_TASK, 2, version) + c.tail)
            .Send(5, 0, PeerItem(2, "a", VDB::STREAM_TYPE_TASK, 1, version) + c.tail)
            .Send(5, 1, "");
        peer.Start();
        ASSERT_TRUE(proxy->Connect());
        proxy->Impl()->SetServerVersion(VRM::TPlatform(), c.major, c.minor, 0, 0);
        VCM::TObjectInvokeRef<VRO::CStreamDataEnum> list(
            new VRO::CStreamDataEnum(proxy.GetObject(), 5));
        proxy->Impl()->SetObjectHandleMap(5, list.GetObject(), VRM::OBJECT_STREAM_DATA_ENUM);
        list->SetParent(1, 0, 0);
        TStreamData item;
        unsigned int pos = 0;
        std::vector<unsigned> ids;
        for (bool more = list->GetFirst(item, pos); more; more = list->GetNext(item, pos))
        {
            ids.push_back(item.ID);
            EXPECT_EQ(c.flags[0], item.ExtraFlags[0]);
            EXPECT_EQ(c.flags[1], item.ExtraFlags[1]);
            EXPECT_EQ(c.flags[2], item.ExtraFlags[2]);
        }
        EXPECT_EQ((std::vector<unsigned>{2, 1, 3}), ids); // priority, then name
        proxy->DropConnection();
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
    }
}

// Names are checked before anything is sent: 257 characters or a forbidden character report
// their message and give 1; 256 characters go to the server, whose stored item comes back.
TEST_F(VROStreamDataLists, AddChecksTheNameFirst)
{
    const std::string name256(256, 'n');
    m_oPeer.ExpectHello("127.0.0.1")
        .ExpectCall(5, 1)
        .Reply(0, PeerItem(90, name256, VDB::STREAM_TYPE_FEATURE, 3, 4) + Flag(false));
    StartAt(2016, 1);
    VRM::IConnectionProxyBase::ResetMessageTable(VCM::CString(TARNIX_SOURCE_RESOURCES_DIR));
    auto* list = Make<VRO::CStreamDataEnum>(5, VRM::OBJECT_STREAM_DATA_ENUM);
    TStreamData item(VCM::CString(std::wstring(257, L'n')), L"", VDB::STREAM_TYPE_FEATURE, 1);
    EXPECT_EQ(VRO::kResultNotSent, list->Add(item));
    item.Name = L"a/b";
    EXPECT_EQ(VRO::kResultNotSent, list->Add(item));
    const auto warnings = m_pProxy->Shown(CTestConnectionProxy::SHOWN_WARNING);
    ASSERT_EQ(2u, warnings.size());
    EXPECT_EQ(0u, warnings[0].rfind(L"W0266", 0));
    EXPECT_EQ(0u, warnings[1].rfind(L"W0265", 0));
    VRM::IConnectionProxyBase::ResetMessageTable(VCM::CString());
    item.Name = VCM::CString(std::wstring(256, L'n'));
    EXPECT_EQ(0, list->Add(item));
    EXPECT_EQ(90u, item.ID);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// The calls and their gates: nothing is sent below the version, a time-out or a reply the
// client made up reads as 0 or false, and moving an item waits without limit.
TEST_F(VROStreamDataLists, MethodCallsAndGates)
{
    m_oPeer.ExpectHello("127.0.0.1")
        .ExpectCall(5, 5, BodyIs(PeerU32(7) + PeerU32(8)))
        .AdvanceClock(VRM::kMethodCallLimitMicroseconds + 1000000)
        .Reply(0)
        .ExpectCall(5, 6, BodyIs(PeerU32(7) + PeerU32(2)))
        .Reply(0, PeerU32(44))
        .ExpectCall(5, 7, BodyIs(PeerU32(10)))
        .Reply(4)
        .ExpectCall(5, 8, BodyIs(PeerU32(7) + PeerU32(99)))
        .Reply(0)
        // A bare u32 answer: its first byte stands where a result would.
        .ExpectCall(5, 9, BodyIs(PeerU32(7)))
        .Reply(0, std::string("\0\0\x2a", 3))
        .ExpectCall(5, 9)
        .AdvanceClock(VRM::kMethodCallLimitMicroseconds + 1000000)
        .ExpectCall(5, 10, BodyIs(PeerU32(3)))
        .ReplyTo(5, 0, std::string("\0\0\x0b", 3)) // the late answer of 9 first
        .Reply(0, std::string("\0\0\x0c", 3))
        .ExpectCall(5, 11)
        .Reply(1)
        .ExpectCall(5, 12)
        .Reply(0);
    StartAt(2011, 2);
    auto* list = Make<VRO::CStreamDataEnum>(5, VRM::OBJECT_STREAM_DATA_ENUM);
    TStreamData item;
    item.ID = 7;
    TStreamData parent;
    parent.ID = 8;
    EXPECT_EQ(0, list->ChangeParent(item, parent));
    unsigned stream = 0;
    EXPECT_EQ(0, list->CreateLinkedStream(item, stream, 2));
    EXPECT_EQ(44u, stream);
    TStreamData project;
    project.ID = 10;
    EXPECT_EQ(VRO::kResultNotSent, list->CreateProjectFolders(project)); // no project: no call
    project.Type = VDB::STREAM_TYPE_PROJECT;
    EXPECT_EQ(4, list->CreateProjectFolders(project));
    EXPECT_EQ(0, list->AddTaskChangeset(7, 99));
    EXPECT_EQ(42u, list->GetLinkedStreamID(item));
    EXPECT_EQ(0u, list->GetLinkedStreamID(item)); // timed out: no answer, 0
    EXPECT_EQ(12u, list->GetLinkedStreamDataID(3));
    EXPECT_TRUE(list->IsParentStreamEmpty(5)); // the answer 1
    EXPECT_EQ(0, list->OrganizeStreams(5));
    item.StreamID = 6;
    EXPECT_EQ(6u, list->GetLinkedStreamID(item)); // known: no call
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

TEST_F(VROStreamDataLists, OlderServersGetNoCall)
{
    m_oPeer.ExpectHello("127.0.0.1").StaySilent(200);
    StartAt(2010, 2, 1);
    auto* list = Make<VRO::CStreamDataEnum>(5, VRM::OBJECT_STREAM_DATA_ENUM);
    EXPECT_EQ(0u, list->GetLinkedStreamDataID(3));
    EXPECT_FALSE(list->IsParentStreamEmpty(3));
    EXPECT_EQ(7, list->OrganizeStreams(3));
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Changesets received with the list, their integrations, and a reset that forgets them.
TEST_F(VROStreamDataLists, ChangesetsComeAndGoWithTheCache)
{
    auto changeset = [](uint32_t ref, const std::string& name)
    {
        CPeerWriter w;
        w.U32(ref + 1000).Text(name).U32(5).U32(ref).U32(2).U32(3);
        w.U16(2020).U16(1).U16(1).U16(0).U16(0).U16(0).U16(0);
        return w.Text("desc").Text("client").Get();
    };
    const std::string integ = CPeerWriter().U32(1).U32(0).U32(4).Text("r1").U8(1).Get();
    m_oPeer.ExpectHello("127.0.0.1")
        .ExpectOneWay(5, 0)
        .Send(5, 4, integ)      // no changeset yet: ignored
        .Send(5, 5, Flag(true)) // likewise
        .Send(5, 3, changeset(31, "first"))
        .Send(5, 4, integ)
        .Send(5, 3, changeset(32, "second"))
        .Send(5, 4, integ)
        .Send(5, 5, Flag(true))
        .Send(5, 3, changeset(31, "again"))
        .Send(5, 1, "")
        .ExpectOneWay(5, 0)
        .Send(5, 1, "");
    StartAt(2016, 1);
    auto* list = Make<VRO::CStreamDataEnum>(5, VRM::OBJECT_STREAM_DATA_ENUM);
    list->SetXRefedTasks(31);
    EXPECT_EQ(0u, list->GetCount());
    EXPECT_EQ(3, list->GetChangesetCount());
    VRO::TChange change;
    ASSERT_TRUE(list->GetChangesetFromRef(31, change));
    EXPECT_EQ(VCM::CString(L"first"), change.m_strChangeID);
    EXPECT_TRUE(change.m_bIsMergeChange);
    ASSERT_TRUE(list->GetChangesetFromRef(32, change));
    EXPECT_FALSE(change.m_bIsMergeChange);
    EXPECT_FALSE(list->GetChangesetFromRef(33, change));
    list->Reset();
    EXPECT_EQ(0, list->GetChangesetCount());
    EXPECT_EQ(0u, list->GetCount()); // fetched again
    EXPECT_FALSE(list->GetChangesetFromRef(31, change));
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Statistics come ordered by creation unless asked to keep the server's order; the list
// writes nothing. History lists filter by item or by activity and read every record.
TEST_F(VROStreamDataLists, StatisticsAndHistory)
{
    auto stats = [](uint32_t id, uint16_t year)
    {
        CPeerWriter w;
        w.U32(id).U8(2).Text("s");
        w.U16(2021).U16(1).U16(1).U16(0).U16(0).U16(0).U16(0);
        w.U16(year).U16(1).U16(1).U16(0).U16(0).U16(0).U16(0);
        for (uint32_t n = 0; n < 10; ++n)
            w.U32(n + id);
        return w.U16(0).Get();
    };
    TStreamData itemValue;
    itemValue.ID = 4;
    itemValue.Name = L"item";
    VRO::TStreamDataHistory history;
    static_cast<TStreamData&>(history) = itemValue;
    history.HistoryID = 9;
    history.ChangeFlags = 0x0404;
    VCM::CBuffer encoded;
    history.PopulateMsg(encoded, 4); // layout checked against the peer in VROStreamDataTest
    const std::string historyBody(encoded.GetBuffer() + 8, encoded.GetLength() - 8);

    m_oPeer.ExpectHello("127.0.0.1")
        .ExpectOneWay(5, 0)
        .Send(5, 0, stats(1, 2019))
        .Send(5, 0, stats(2, 2015))
        .Send(5, 0, stats(3, 2017))
        .Send(5, 1, "")
        .ExpectOneWay(6, 0)
        .Send(6, 0, stats(1, 2019))
        .Send(6, 0, stats(2, 2015))
        .Send(6, 1, "")
        .ExpectOneWay(7, 0, BodyIs(PeerProps({{1, U16(6)}, {12, PeerU32(4)}})))
        .Send(7, 0, historyBody)
        .Send(7, 1, "")
        .ExpectOneWay(8, 0, BodyIs(PeerProps({{1, U16(0)}, {12, PeerU32(4)}, {5, PeerU32(3)}})))
        .Send(8, 1, "");
    StartAt(2016, 1);
    auto* byCreation = Make<VRO::CStreamDataStatsEnum>(5, VRM::OBJECT_STREAM_DATA_STATS_ENUM);
    VRO::TStreamDataStats rec;
    unsigned int pos = 0;
    std::vector<unsigned> ids;
    for (bool more = byCreation->GetFirst(rec, pos); more; more = byCreation->GetNext(rec, pos))
        ids.push_back(rec.ID);
    EXPECT_EQ((std::vector<unsigned>{2, 3, 1}), ids);
    EXPECT_EQ(10u, rec.Counters[9]); // the last, record 1
    EXPECT_EQ(VRO::kResultNotSent, byCreation->Add(rec));
    auto* serverOrder = Make<VRO::CStreamDataStatsEnum>(6, VRM::OBJECT_STREAM_DATA_STATS_ENUM);
    serverOrder->SortByCreation(false);
    ASSERT_TRUE(serverOrder->GetFirst(rec, pos));
    EXPECT_EQ(1u, rec.ID);

    auto* itemHistory = Make<VRO::CStreamDataHistoryEnum>(7, VRM::OBJECT_STREAM_DATA_HISTORY_ENUM);
    itemHistory->SetID(4);
    VRO::TStreamDataHistory read;
    ASSERT_TRUE(itemHistory->GetByID(4, read));
    EXPECT_EQ(9u, read.HistoryID);
    EXPECT_EQ(0x0400u, read.GetDisplayChange());
    auto* activity = Make<VRO::CStreamDataHistoryEnum>(8, VRM::OBJECT_STREAM_DATA_HISTORY_ENUM);
    activity->SetActivity(4, 3);
    EXPECT_EQ(0u, activity->GetCount());
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

} // namespace

namespace
{

// The logged-in user's project rights come from the bits of a repository access word; the
// user is the one message 10 named.
TEST_F(VROStreamDataLists, UserRightsFromTheAccessWord)
{
    m_oPeer.ExpectHello("127.0.0.1")
        .Send(0, 10, CPeerWriter().U32(42).U32(0).U32(0x1ff).Get())
        .WaitForTest(1);
    StartAt(2016, 1);
    ASSERT_TRUE(Pump([&] { return Conn()->GetUserID() == 42u; }));
    const struct
    {
        unsigned rights;
        bool projectUser, projectAdmin, taskUser, taskAdmin, taskCreator;
    } cases[] = {
        {0, false, false, false, false, false},
        {1u << 20, true, false, false, false, false},
        {1u << 24, false, true, false, false, false},
        {1u << 26, false, false, true, false, false},
        {1u << 23, false, false, false, true, false},
        {1u << 28, false, false, false, false, true},
        {0xFFFFFFFFu & ~((1u << 20) | (1u << 23) | (1u << 24) | (1u << 26) | (1u << 28)), false,
         false, false, false, false},
    };
    for (const auto& c : cases)
    {
        const VRO::TStreamDataUser user = VRO::GetStreamDataUser(*Conn(), c.rights);
        SCOPED_TRACE(c.rights);
        EXPECT_EQ(42u, user.GetUserID());
        EXPECT_EQ(c.projectUser, user.IsProjectUser());
        EXPECT_EQ(c.projectAdmin, user.IsProjectAdmin());
        EXPECT_EQ(c.taskUser, user.IsTaskUser());
        EXPECT_EQ(c.taskAdmin, user.IsTaskAdmin());
        EXPECT_EQ(c.taskCreator, user.IsTaskCreator());
    }
    m_oPeer.Release(1);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

} // namespace

namespace
{

// Names of users, else of groups, from the lists the connection keeps; the owner's name is
// looked up once.
TEST_F(VROStreamDataLists, UserAndOwnerNamesFromTheConnectionsLists)
{
    ServeUserAnnAndGroupDevs(AnnounceUserAndGroupLists(m_oPeer.ExpectHello("127.0.0.1")));
    StartAt(2016, 1);
    ASSERT_TRUE(Pump([&] { return Conn()->GetGroupEnum().IsOk(); }));
    TStreamData item;
    EXPECT_EQ(VCM::CString(), item.GetUserString(m_pProxy.GetObject(), 0));
    EXPECT_EQ(VCM::CString(L"ann"), item.GetUserString(m_pProxy.GetObject(), 1));
    EXPECT_EQ(VCM::CString(L"devs"), item.GetUserString(m_pProxy.GetObject(), 3));
    EXPECT_EQ(VCM::CString(L"[UNKNOWN]"), item.GetUserString(m_pProxy.GetObject(), 9));
    item.OwnerID = 1;
    EXPECT_EQ(VCM::CString(L"ann"), item.GetOwnerString(m_pProxy.GetObject()));
    item.OwnerID = 3; // the cached name stays
    EXPECT_EQ(VCM::CString(L"ann"), item.GetOwnerString(m_pProxy.GetObject()));
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    m_pProxy->DropConnection();
    EXPECT_EQ(VCM::CString(), item.GetUserString(m_pProxy.GetObject(), 1)); // offline
}

} // namespace
