// Changesets and change items as the server streams them, against the scripted peer.

#include "VROListFixture.h"

#include "vro/VROChangeEnum.h"

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

// Fields 1 to 9 of a changeset.
std::string PeerChangeHead(uint32_t id, const std::string& name)
{
    // The fourth field, 100 + id, comes back as m_nServerRefNo, so changeset 1 has 101. The bytes
    // after field 9 depend on the release, and the callers append their own.
    return CPeerWriter().U32(id).Text(name).U32(3).U32(100 + id).U32(5).U32(6).Get() +
           PeerTime(2011, 2, 3, 4, 5, 6) + CPeerWriter().Text("fix " + name).Text("box").Get();
}

// The second number names the parent integration: 0 here, while the issue in StreamAndTailMessages
// gives 50 and so hangs below the integration with id 50.
std::string PeerChangeInteg(uint32_t id, const std::string& ref)
{
    return CPeerWriter().U32(id).U32(0).U32(8).Text(ref).U8(1).Get();
}

// The path is src/a.c, the rename path is empty, and the last byte is read as m_bReinstate. The
// lock flags of 2006.1 are not included, so callers append them.
std::string PeerItem(uint32_t id, uint16_t type)
{
    return CPeerWriter().U32(id).Text("CS1").U32(2).U16(type).U32(10).U32(11).Get() +
           PeerPath({"src", "a.c"}) + PeerPath({}) +
           CPeerWriter().Text("text").U32(4).U32(5).Get() + PeerTime(2006, 1, 1) +
           CPeerWriter().U8(1).Get();
}

} // namespace

class VROChangeEnum : public CListTest
{
};

// A default changeset and its equality, field by field.
TEST(VROChangeValues, DefaultsAndEquality)
{
    const VRO::TChange none;
    // The states default to 2 and 6, not 0, so a record whose state the server didn't send differs
    // from one sent as 0. LayoutsByRelease relies on the 2.
    EXPECT_EQ(none.m_nIntegState, 2u);
    EXPECT_EQ(none.m_nMergeState, 6u);
    EXPECT_FALSE(none.m_bIsMergeChange || none.m_bPending || none.m_bIsDefault);
    EXPECT_TRUE(none.m_strChangeID.IsEmpty());
    EXPECT_TRUE(none == none);
    // Each entry moves one field away from its default, so a field left out of the comparison
    // shows up as an equal pair, named by its index. The two states are set to 0 because that
    // isn't their default.
    const std::function<void(VRO::TChange&)> changes[] = {
        [](VRO::TChange& c) { c.m_nChangeID = 1; },
        [](VRO::TChange& c) { c.m_strChangeID = VCM::CString(L"cs"); },
        [](VRO::TChange& c) { c.m_nServerRefNo = 1; },
        [](VRO::TChange& c) { c.m_tTime = VCM::CTimestamp(2000, 1, 1, 0, 0, 0, 0); },
        [](VRO::TChange& c) { c.m_strDescription = VCM::CString(L"D"); },
        [](VRO::TChange& c) { c.m_nItemCount = 1; },
        [](VRO::TChange& c) { c.m_oIntegrations.AddInteg(VDB::TIssueInteg()); },
        [](VRO::TChange& c) { c.m_bLocalFlag = true; },
        [](VRO::TChange& c) { c.m_bIsMergeChange = true; },
        [](VRO::TChange& c) { c.m_nIntegState = 0; },
        [](VRO::TChange& c) { c.m_bIsDefault = true; },
        [](VRO::TChange& c) { c.m_strMergePath = VCM::CString(L"p"); },
        [](VRO::TChange& c) { c.m_nMergeState = 0; },
    };
    int index = 0;
    for (const auto& change : changes)
    {
        VRO::TChange other;
        change(other);
        EXPECT_FALSE(other == none) << "change " << index;
        EXPECT_TRUE(other != none) << "change " << index;
        // The copy must carry the changed field as well, or it would compare unequal.
        VRO::TChange copy(other);
        EXPECT_TRUE(copy == other) << "change " << index;
        ++index;
    }
    VRO::TChange lower;
    lower.m_strDescription = VCM::CString(L"d");
    VRO::TChange upper;
    upper.m_strDescription = VCM::CString(L"D");
    EXPECT_NE(lower, upper);
}

TEST(VROChangeValues, ItemFileTypes)
{
    const struct
    {
        // Of these, 0, 1 and 3 count as files; 65535, the largest value of the field, checks that
        // high numbers aren't taken for one.
        unsigned short m_nType;
        bool m_bFile;
    } cases[] = {{0, true}, {1, true}, {2, false}, {3, true}, {4, false}, {65535, false}};
    for (const auto& c : cases)
    {
        VRO::TChangeItem item;
        item.m_nType = c.m_nType;
        EXPECT_EQ(item.IsFileType(), c.m_bFile) << c.m_nType;
    }
}

// The tail messages: a change integration makes the tail a merge change, 6 takes that back,
// issue integrations add to the tail; before any changeset they are ignored. Message 0
// starts the list over; the walks go both ways, with and without the text form.
TEST_F(VROChangeEnum, StreamAndTailMessages)
{
    // The first 3 and 6 find no tail and do nothing, and message 0 then discards changeset 9, so
    // two remain. CS1 comes with the state byte alone and becomes a merge change through 3;
    // message 4 adds issue 51 below integration 50. CS2 has the merge flag on the wire, 3 sets it
    // again and 6 clears it. Message 5 names the object under handle 77, and 2 ends the list. The
    // one-way 2 at the end is the client's release.
    m_oPeer.ExpectHello("127.0.0.1")
        .Send(7, 3, PeerChangeInteg(1, "early"))
        .Send(7, 6, "")
        .Send(7, 1, PeerChangeHead(9, "old") + CPeerWriter().U8(2).Get())
        .Send(7, 0, "")
        .Send(7, 1, PeerChangeHead(1, "CS1") + CPeerWriter().U8(1).Get())
        .Send(7, 3, PeerChangeInteg(50, "CS40"))
        .Send(7, 4, CPeerWriter().U32(51).U32(50).Text("ISS-3").U8(0).Get())
        .Send(7, 1, PeerChangeHead(2, "CS2") + CPeerWriter().U8(0).U8(1).Get())
        .Send(7, 3, PeerChangeInteg(52, "CS41"))
        .Send(7, 6, "")
        .Send(7, 5, CPeerWriter().U16(77).Get())
        .Send(7, 2, "")
        .ExpectOneWay(7, 2, BodyIs(""))
        .StaySilent(100);
    StartAt(2010, 2, 2);
    auto probe = AddProbe(77); // an object under the handle, but no repository view
    auto list = Map(new VRO::CChangeEnum(m_pProxy.GetObject(), 7), 7);
    VRO::TChange rec;
    VRO::POSITION pos = nullptr;
    ASSERT_TRUE(list->GetFirst(rec, pos));
    EXPECT_EQ(list->GetCount(), 2u);
    EXPECT_EQ(rec.m_strChangeID, VCM::CString(L"CS1"));
    EXPECT_EQ(rec.m_nServerRefNo, 101u);
    EXPECT_EQ(rec.m_nIntegState, 1u);
    EXPECT_TRUE(rec.m_bIsMergeChange);
    EXPECT_EQ(rec.m_tTime, VCM::CTimestamp(2011, 2, 3, 4, 5, 6, 0));
    // A null position starts the search below integration 50, where message 4 put the issue.
    __POSITION* integPos = nullptr;
    VDB::TIssueInteg issue;
    ASSERT_TRUE(rec.m_oIntegrations.GetNextChildOf(integPos, 50, issue));
    EXPECT_EQ(issue.IssueRef, VCM::CString(L"ISS-3"));
    ASSERT_TRUE(list->GetNext(rec, pos));
    EXPECT_EQ(rec.m_nIntegState, 0u);
    EXPECT_FALSE(rec.m_bIsMergeChange); // set by the wire, by 3, cleared by 6
    EXPECT_FALSE(list->GetNext(rec, pos));
    // Positions never handed out name no change.
    for (uintptr_t madeUp : {uintptr_t(0x80000000u), ~uintptr_t(0), uintptr_t(99)})
    {
        VRO::POSITION wild = reinterpret_cast<VRO::POSITION>(madeUp);
        EXPECT_FALSE(list->GetNext(rec, wild));
        // Set again because GetNext may have changed its position argument.
        wild = reinterpret_cast<VRO::POSITION>(madeUp);
        EXPECT_FALSE(list->GetPrevious(rec, wild));
    }

    VCM::CString id, description, client;
    unsigned int clientID = 0, refNo = 0;
    VCM::CTimestamp time;
    ASSERT_TRUE(list->GetLast(id, clientID, refNo, description, client, time, pos));
    EXPECT_EQ(id, VCM::CString(L"CS2"));
    EXPECT_EQ(description, VCM::CString(L"fix CS2"));
    // Going back from CS2 reaches CS1, whose reference number is 100 + 1; a further step back
    // finds nothing.
    ASSERT_TRUE(list->GetPrevious(id, clientID, refNo, description, client, time, pos));
    EXPECT_EQ(refNo, 101u);
    EXPECT_FALSE(list->GetPrevious(id, clientID, refNo, description, client, time, pos));
    EXPECT_TRUE(list->GetByID(VCM::CString(L"CS2"), rec));
    // The lookup by text is case-sensitive; the unsigned argument below picks the overload for the
    // numeric id.
    EXPECT_FALSE(list->GetByID(VCM::CString(L"cs2"), rec));
    EXPECT_TRUE(list->GetByID(1u, rec));
    EXPECT_FALSE(list->GetReposView().IsOk());
    // The script expects one release message: the second call must send nothing, or the closing
    // silence is broken.
    list->Release();
    list->Release();
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
    (void)probe;
}

// The layout by release: a byte not kept before 2005.1, the integration state from it on; the
// merge flag from 2010.2.2 on and only when bytes remain. Descriptions change from 2007.2 on.
TEST_F(VROChangeEnum, LayoutsByRelease)
{
    struct TCase
    {
        unsigned short m_nMajor;
        unsigned char m_nMinor, m_nLetter;
        std::string m_strTail; // after field 9
        unsigned int m_nState;
        bool m_bMerge, m_bUpdate;
    };
    // The first case stays at the default state 2, since its byte isn't kept. In 2010.2.1 the
    // second byte isn't taken as a merge flag; 2010.2.2 takes it, and with a single byte the flag
    // stays false.
    const TCase cases[] = {
        {2004, 4, 0, std::string(1, '\x01'), 2, false, false},
        {2005, 1, 0, std::string(1, '\x01'), 1, false, false},
        {2007, 2, 0, std::string(1, '\x00'), 0, false, true},
        {2010, 2, 1, std::string("\x01\x01", 2), 1, false, true},
        {2010, 2, 2, std::string(1, '\x01'), 1, false, true},
        {2010, 2, 2, std::string("\x01\x01", 2), 1, true, true},
    };
    for (const TCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.m_nMajor) + "." + std::to_string(c.m_nMinor) + "." +
                     std::to_string(c.m_nLetter) + " tail " + std::to_string(c.m_strTail.size()));
        CPeerScript peer;
        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
        peer.PresentVersion(c.m_nMajor, c.m_nMinor, c.m_nLetter);
        peer.ExpectHello("127.0.0.1").Send(7, 1, PeerChangeHead(1, "CS1") + c.m_strTail);
        peer.Send(7, 2, "");
        // Before 2007.2 no call is scripted, so a request sent anyway would break the silence
        // below.
        if (c.m_bUpdate)
            peer.ExpectCall(7, 1, BodyIs(CPeerWriter().U32(1).Text("new text").Get())).Reply(4);
        peer.StaySilent(50);
        peer.Start();
        ASSERT_TRUE(proxy->Connect());
        proxy->Impl()->SetServerVersion(VRM::TPlatform(), c.m_nMajor, c.m_nMinor, c.m_nLetter, 0);
        VCM::TObjectInvokeRef<VRO::CChangeEnum> list(new VRO::CChangeEnum(proxy.GetObject(), 7));
        proxy->Impl()->SetObjectHandleMap(7, list.GetObject(), 7);
        VRO::TChange rec;
        VRO::POSITION pos = nullptr;
        ASSERT_TRUE(list->GetFirst(rec, pos));
        EXPECT_EQ(rec.m_nIntegState, c.m_nState);
        EXPECT_EQ(rec.m_bIsMergeChange, c.m_bMerge);
        // The 4 is the peer's reply handed through; 7 comes back without a request.
        EXPECT_EQ(list->UpdateDescription(1, L"new text"), c.m_bUpdate ? 4 : 7);
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
        proxy->DropConnection();
    }
}

// Items: lock flags from 2006.1 on; unknown codes change nothing; 0 starts over.
TEST_F(VROChangeEnum, ItemsByRelease)
{
    for (unsigned char minor : {0, 1})
    {
        SCOPED_TRACE(minor);
        CPeerScript peer;
        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
        // The lock flags come last and exist only from 2006.1 on; before that the field has to
        // read 0.
        std::string item = PeerItem(1, 3);
        if (minor == 1)
            item += PeerU32(0x11);
        peer.PresentVersion(2006, minor, 0);
        // Item 9 needs the longer layout too. Message 0 drops it, and the unknown code 3 adds
        // nothing whatever its body holds, so one item is left.
        peer.ExpectHello("127.0.0.1")
            .Send(8, 1, PeerItem(9, 0) + (minor == 1 ? PeerU32(0) : ""))
            .Send(8, 0, "")
            .Send(8, 1, item)
            .Send(8, 3, "junk")
            .Send(8, 2, "");
        peer.Start();
        ASSERT_TRUE(proxy->Connect());
        proxy->Impl()->SetServerVersion(VRM::TPlatform(), 2006, minor, 0, 0);
        VCM::TObjectInvokeRef<VRO::CChangeItemEnum> list(
            new VRO::CChangeItemEnum(proxy.GetObject(), 8));
        proxy->Impl()->SetObjectHandleMap(8, list.GetObject(), 8);
        VRO::TChangeItem rec;
        VRO::POSITION pos = nullptr;
        ASSERT_TRUE(list->GetFirst(rec, pos));
        EXPECT_EQ(list->GetCount(), 1u);
        EXPECT_EQ(rec.m_nChangeID, 1u);
        EXPECT_EQ(rec.m_nType, 3);
        EXPECT_EQ(rec.m_oPath.GetItemCount(), 2u);
        EXPECT_EQ(rec.m_oRenamePath.GetItemCount(), 0u);
        EXPECT_EQ(rec.m_nLocalBaseRevision, 4u);
        EXPECT_EQ(rec.m_nLocalNewRevision, 5u);
        EXPECT_TRUE(rec.m_bReinstate);
        EXPECT_FALSE(rec.m_bMerge);
        EXPECT_EQ(rec.m_nLockFlags, minor == 1 ? 0x11u : 0u);
        EXPECT_FALSE(list->GetNext(rec, pos));
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
        proxy->DropConnection();
    }
}

// Without a proxy the release ends the list, once, whatever else holds it.
TEST_F(VROChangeEnum, ProxylessRelease)
{
    VRO::CChangeEnum* list = new VRO::CChangeEnum(nullptr, 0);
    // The count is 2 once holder has its own reference. The first Release takes it to 1 and the
    // second must not touch it, or the list would be destroyed while holder still points to it.
    list->AddRef(); // the creator's
    VCM::TObjectInvokeRef<VRO::CChangeEnum> holder(list);
    list->Release();
    list->Release();
    EXPECT_EQ(list->GetRefCount(), 1u);
    VRO::TChange rec;
    VRO::POSITION pos = nullptr;
    // With no proxy to ask, the walk ends at once.
    EXPECT_FALSE(list->GetFirst(rec, pos));
}
