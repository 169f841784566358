// Shared folders, merge paths, folder permissions, plug-ins and task links: their values,
// and their lists against the scripted peer.

#include "VROListFixture.h"

#include "vdb/VDBFilterSet.h"
#include "vdb/VDBServerTables.h"
#include "vrm/VRMObjectTypes.h"
#include "vro/VROComponentEnum.h"
#include "vro/VROFolderPermissionsEnum.h"
#include "vro/VROMergePathEnum.h"
#include "vro/VROObjectTypes.h"
#include "vro/VROStreamDataEnum.h"

using namespace TARNIX;
using namespace TARNIX::TEST;
using VRO::TComponent;

namespace
{

VCM::CFilePath P(const wchar_t* text)
{
    VCM::CFilePath path;
    path.Parse(text);
    return path;
}

// A path as the peer writes it: u16 length, then "/"-separated UTF-8 items.
std::string PeerPath(const VCM::CFilePath& path)
{
    VCM::CBuffer msg;
    msg.Add(path);
    // The path is encoded by the client's own buffer class. The first 8 bytes are in front of the
    // path in that buffer and do not belong to it, so they are cut off.
    return std::string(msg.GetBuffer() + 8, msg.GetLength() - 8);
}

// The order of the calls is the order of the bytes on the wire, so a swapped or missing field
// would shift everything after it. Bit 1 in flags marks the record as reversed.
std::string PeerComponent(uint32_t id, uint32_t stream, const wchar_t* path, uint32_t linked,
                          const wchar_t* linkedPath, uint32_t flags)
{
    return CPeerWriter()
        .U32(id)
        .U32(stream)
        .Bytes(PeerPath(P(path)))
        .U32(linked)
        .Bytes(PeerPath(P(linkedPath)))
        .U32(0)
        .U32(flags)
        .Get();
}

TEST(VROComponent, EndsPathsAndOrder)
{
    VDB::TStreamComponentRecord record;
    record.ID = 5;
    record.SrcStreamID = 1;
    record.SrcStreamPath = P(L"/src");
    record.DstStreamID = 2;
    record.DstStreamPath = P(L"/dst");
    record.Props.SetProperty(0, 77u);
    // A record names both ends of a link, and the flags choose which one is "here". With 0 it is
    // the destination, so stream 2 and /dst are the own side and /src the linked one.
    const TComponent here(record, 0);
    EXPECT_TRUE(here.IsOk());
    EXPECT_EQ(2u, here.StreamID); // not reversed: this end is the destination
    EXPECT_EQ(VCM::CString(L"/dst"), here.Path());
    EXPECT_EQ(VCM::CString(L"/src"), here.LinkedPath());
    EXPECT_EQ(77u, here.Options);
    const TComponent there(record, TComponent::GetOptionsFlag(true, TComponent::LINK_SAME));
    EXPECT_EQ(1u, there.StreamID);
    EXPECT_TRUE(there.IsReversed());

    // Reverse swaps the two ends and flips the reversed bit, so one call gives the value built
    // with the reversed flag and a second call gives the start value again.
    TComponent turned = here;
    turned.Reverse();
    EXPECT_EQ(there, turned);
    turned.Reverse();
    EXPECT_EQ(here, turned);
    turned.SetLinkType(TComponent::LINK_CONTAINED_IN_LINKED);
    EXPECT_EQ(TComponent::LINK_CONTAINED_IN_LINKED, turned.GetLinkType());
    EXPECT_EQ(here, turned); // equality looks at the reversed bit only
    // The flags combine two things: 1 for reversed and 2 for the link type, together 3.
    EXPECT_EQ(3u, TComponent::GetOptionsFlag(true, TComponent::LINK_CONTAINS_LINKED));

    // Paths count as linked if they are equal or one lies inside the other, and the type is told
    // from the first path's side. The comparison goes by whole folder names: /ab begins with the
    // letters of /a but is not inside it.
    const struct
    {
        const wchar_t *first, *second;
        bool linked;
        TComponent::TComponentOptions type;
    } cases[] = {
        {L"/a", L"/a", true, TComponent::LINK_SAME},
        {L"/a", L"/a/b", true, TComponent::LINK_CONTAINS_LINKED},
        {L"/a/b", L"/a", true, TComponent::LINK_CONTAINED_IN_LINKED},
        {L"/a", L"/b", false, TComponent::LINK_SAME},
        {L"/a", L"/ab", false, TComponent::LINK_SAME},
    };
    for (const auto& c : cases)
    {
        TComponent::TComponentOptions type = TComponent::LINK_SAME;
        EXPECT_EQ(c.linked, TComponent::ArePathsLinked(P(c.first), P(c.second), type))
            << c.first << " " << c.second;
        // For unlinked paths the type has no meaning, so it is left unchecked.
        if (c.linked)
        {
            EXPECT_EQ(c.type, type) << c.first << " " << c.second;
        }
    }
    VCM::CString text;
    TComponent::GetDisplayPath(VCM::CFilePath(), text);
    EXPECT_EQ(VCM::CString(L"/"), text);

    TComponent low, high;
    low.StreamID = 1;
    // Above the signed range on purpose. Compared as signed numbers this stream would be negative
    // and sort before 1; the order must be unsigned.
    high.StreamID = 0x80000001u;
    EXPECT_LT(TComponent::CompareComponentsByStream(&low, &high), 0);
    EXPECT_GT(TComponent::CompareComponentsByStream(&high, &low), 0);
    // The paths run against the stream order, so a path comparison that looked at the stream first
    // would give the wrong sign.
    low.FolderPath = P(L"/b");
    high.FolderPath = P(L"/a");
    EXPECT_GT(TComponent::CompareComponentsByPath(&low, &high), 0);
}

class VROProjectLists : public CListTest
{
protected:
    // Builds a list for the given handle, has it mapped with its object type so that the peer's
    // messages reach it, and keeps a reference in m_aKeep. The returned plain pointer is therefore
    // valid for as long as the fixture keeps that reference. The handle must be the one used in
    // the script.
    template <class T>
    T* Make(unsigned short handle, unsigned char type)
    {
        T* list = new T(m_pProxy.GetObject(), handle);
        m_aKeep.emplace_back(Map(list, type).GetObject());
        return list;
    }
    std::vector<VCM::TObjectInvokeRef<VRM::CMsgTarget>> m_aKeep; // the lists made
};

TEST_F(VROProjectLists, ComponentsFiltersSortsAndCalls)
{
    // The filters the client should send, as numbered properties: SetStream(3) gives property 5,
    // and a parent component gives its ID in 8 and its reversed state as one byte in 9.
    const std::string streamFilter = PeerProps({{5, PeerU32(3)}});
    const std::string parentFilter = PeerProps({{8, PeerU32(5)}, {9, std::string(1, '\1')}});
    // The script is complete before StartAt and runs strictly in sequence, so the calls below must
    // come in the same order. Each step names the handle and then the message: the peer sends one
    // record per message 0 and closes the list with message 1.
    m_oPeer.ExpectHello("127.0.0.1")
        .ExpectOneWay(5, 0, BodyIs(streamFilter))
        .Send(5, 0, PeerComponent(1, 3, L"/b", 4, L"/x", 0))
        .Send(5, 0, PeerComponent(2, 3, L"/a", 9, L"/y", 1))
        .Send(5, 0, PeerComponent(3, 3, L"/a", 4, L"/z", 0))
        .Send(5, 1, "")
        .ExpectOneWay(6, 0, BodyIs(parentFilter))
        .Send(6, 0, PeerComponent(1, 9, L"/a", 4, L"/x", 0))
        .Send(6, 0, PeerComponent(2, 3, L"/b", 4, L"/x", 0))
        .Send(6, 1, "")
        .ExpectCall(5, 5, BodyIs(PeerU32(3) + PeerPath(P(L"/a")) + PeerU32(4) + PeerPath(P(L"/a"))))
        .Reply(0)
        .ExpectCall(5, 6, BodyIs(PeerU32(2) + std::string("\1\0", 2)))
        .Reply(4)
        .ExpectCall(5, 7,
                    BodyIs(PeerU32(2) + std::string(1, '\1') + PeerU32(9) + PeerPath(P(L"/y"))))
        .Reply(0)
        .ExpectCall(5, 8, BodyIs(PeerU32(3)))
        .Reply(0)
        .ExpectCall(5, 8)
        .Reply(4);
    StartAt(2016, 1);
    auto* byStream = Make<VRO::CComponentEnum>(5, VRM::OBJECT_COMPONENT_ENUM);
    byStream->SetStream(3);
    TComponent link;
    unsigned int pos = 0;
    std::vector<unsigned> order;
    // The first access makes the list send its request. Records 2 and 3 both have the path /a, and
    // the linked streams 9 and 4 put 3 before 2; record 1 with /b is last, although it arrived
    // first.
    for (bool more = byStream->GetFirst(link, pos); more; more = byStream->GetNext(link, pos))
        order.push_back(link.ID);
    EXPECT_EQ((std::vector<unsigned>{3, 2, 1}), order); // by path, then linked stream
    VCM::CArray<TComponent> found;
    // Both records at /a are found, including the reversed record 2. The NoReverse calls below
    // skip it and so give 3, and nothing for ID 2.
    EXPECT_TRUE(byStream->GetByPath(P(L"/a"), found));
    EXPECT_EQ(2, found.GetCount());
    ASSERT_TRUE(byStream->GetByPathNoReverse(P(L"/a"), link));
    EXPECT_EQ(3u, link.ID);
    EXPECT_FALSE(byStream->GetByIDNoReverse(2, link));
    EXPECT_TRUE(byStream->Get(3, 1, P(L"/b"), link));

    TComponent parent;
    parent.ID = 5;
    parent.SetReversed(true);
    auto* below = Make<VRO::CComponentEnum>(6, VRM::OBJECT_COMPONENT_ENUM);
    below->SetParentComponent(parent);
    ASSERT_TRUE(below->GetFirst(link, pos));
    // A list below a parent sorts differently: record 2 is in stream 3 and record 1 in stream 9,
    // so 2 comes first even though /b sorts after /a.
    EXPECT_EQ(2u, link.ID); // by stream first

    // Linked folders within one stream are refused before anything is sent, so the script has no
    // step for these two calls. The same path in another stream is allowed and does reach the
    // peer.
    EXPECT_EQ(VRO::kResultNotSent, byStream->CreateComponent(3, P(L"/a"), 3, P(L"/a/b")));
    EXPECT_EQ(VRO::kResultNotSent, byStream->CreateComponent(3, P(L"/a"), 3, P(L"/a")));
    EXPECT_EQ(0, byStream->CreateComponent(3, P(L"/a"), 4, P(L"/a")));
    TComponent reversed;
    reversed.ID = 2;
    reversed.SetReversed(true);
    reversed.LinkedStreamID = 9;
    reversed.LinkedFolderPath = P(L"/y");
    // The peer's code 4 is handed back unchanged. The body is the ID, one byte for the reversed
    // state and one for the second argument, here 1 and 0.
    EXPECT_EQ(4, byStream->DeleteComponent(reversed, false));
    // Besides the ID and the reversed state the update carries only the linked side, stream 9 and
    // /y.
    EXPECT_EQ(0, byStream->UpdateComponent(reversed));
    // CanModify turns the peer's code into a yes or no: 0 is true, 4 is false. The second call
    // asks the peer again, so the answer is not cached.
    EXPECT_TRUE(byStream->CanModify(3));
    EXPECT_FALSE(byStream->CanModify(3));
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

TEST_F(VROProjectLists, MergePathsOfOldAndNewServers)
{
    // The client writes an empty text where an old server sends one.
    auto mergePath = [](bool legacy, bool count, const std::string& text = "legacy")
    {
        CPeerWriter w;
        // The two layouts differ in two places: old servers have a text directly after the ID, and
        // newer ones add a count at the very end. An update leaves out the count for both, and its
        // text for the old server is empty.
        w.U32(4);
        if (legacy)
            w.Text(text);
        w.U32(1).U32(2).U16(3).Bytes(PeerProps({{1, PeerPropText("rule")}}));
        if (count)
            w.U32(12);
        return w.Get();
    };
    for (const bool old : {true, false})
    {
        SCOPED_TRACE(old ? "2008.2" : "2016.1");
        // Each round needs its own peer and proxy, because the server version is fixed for a whole
        // connection. The ones from the fixture are not used here.
        CPeerScript peer;
        VCM::TObjectInvokeRef<CPeerClientProxy> proxy(new CPeerClientProxy(peer.GetPort()));
        const unsigned short major = old ? 2008 : 2016;
        peer.PresentVersion(major, old ? 2 : 1, 0);
        peer.ExpectHello("127.0.0.1")
            .ExpectOneWay(
                5, 0,
                BodyIs(PeerProps({{2, PeerU32(7)}, {5, PeerU32(8)}, {6, std::string(1, '\1')}})))
            .Send(5, 0, mergePath(old, !old))
            .Send(5, 1, "")
            .ExpectCall(5, 3, BodyIs(mergePath(old, false, "")))
            .Reply(0);
        peer.Start();
        ASSERT_TRUE(proxy->Connect());
        // The list chooses the record layout by this version. It has to match what the peer
        // presents and be set before the first record is read.
        proxy->Impl()->SetServerVersion(VRM::TPlatform(), major, old ? 2 : 1, 0, 0);
        VCM::TObjectInvokeRef<VRO::CMergePathEnum> list(
            new VRO::CMergePathEnum(proxy.GetObject(), 5));
        // Must come before the first access: the peer's answers are addressed to handle 5, and
        // this entry leads them to the list.
        proxy->Impl()->SetObjectHandleMap(5, list.GetObject(), VRM::OBJECT_MERGE_PATH_ENUM);
        list->SetParams(7, 8, true);
        VRO::TMergePath path;
        unsigned int pos = 0;
        ASSERT_TRUE(list->GetFirst(path, pos));
        EXPECT_EQ(2u, path.DestStreamID);
        EXPECT_EQ(3, path.Options);
        // An old server sends no count, so the field stays 0 instead of being filled from other
        // bytes.
        EXPECT_EQ(old ? 0u : 12u, path.Count);
        EXPECT_EQ(0, list->Update(path)); // the count is never written
        proxy->DropConnection();
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
    }
}

std::string PeerChange(uint32_t id, uint32_t ref)
{
    // Writes the part of a change that both tests share. The merge path text and the state byte
    // are added by the callers, since whether they are read depends on the server version.
    CPeerWriter w;
    w.U32(id).Text("c").U32(5).U32(ref).U32(2).U32(3);
    w.U16(2020).U16(1).U16(1).U16(0).U16(0).U16(0).U16(0);
    return w.Text("d").Text("client").Get();
}

TEST_F(VROProjectLists, MergePathChangesAndTheirEntries)
{
    // One body serves for Add, Delete and Update, because the test passes the same entry to all
    // three. It begins with a 0, followed by the change reference 31, source 1, destination 2 and
    // status 1.
    const std::string entry = CPeerWriter().U32(0).U32(31).U32(1).U32(2).U16(1).U16(0).Get();
    m_oPeer.ExpectHello("127.0.0.1")
        .ExpectOneWay(
            5, 0,
            BodyIs(PeerProps({{5, PeerU32(1)}, {2, PeerU32(2)}, {11, CPeerWriter().U16(4).Get()}})))
        .Send(5, 0, PeerChange(10, 31) + CPeerWriter().Text("main > dev").U8(2).Get())
        .Send(5, 1, "")
        .ExpectCall(5, 1, BodyIs(entry))
        .Reply(0, PeerChange(11, 32) + CPeerWriter().Text("p").U8(1).Get())
        .ExpectCall(5, 2, BodyIs(entry))
        .Reply(4)
        .ExpectCall(5, 3, BodyIs(entry))
        .Reply(0);
    StartAt(2011, 1);
    auto* list = Make<VRO::CMergePathChangeEnum>(5, VRM::OBJECT_MERGE_PATH_CHANGE_ENUM);
    // The first argument is sent as property 5 and the second as property 2. In the merge path
    // list above it is the other way round, so the two SetParams methods are not interchangeable.
    list->SetParams(1, 2, 4);
    VRO::TChange change;
    unsigned int pos = 0;
    ASSERT_TRUE(list->GetFirst(change, pos));
    EXPECT_EQ(VCM::CString(L"main > dev"), change.m_strMergePath);
    EXPECT_EQ(2u, change.m_nMergeState);
    VRO::TMergePathChange e;
    e.ChangeRef = 31;
    e.SourceStreamID = 1;
    e.DestStreamID = 2;
    e.Status = 1;
    // The reply to Add brings a complete change, which joins the list directly: the count rises to
    // 2 and ID 11 is found without a second request.
    EXPECT_EQ(0, list->Add(e));
    EXPECT_EQ(2u, list->GetCount());
    EXPECT_TRUE(list->GetByID(11, change));
    // A refused delete passes on the peer's code.
    EXPECT_EQ(4, list->Delete(e));
    EXPECT_EQ(0, list->Update(e));
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

TEST_F(VROProjectLists, OlderServersLeaveTheMergeStateAtSix)
{
    m_oPeer.ExpectHello("127.0.0.1")
        .ExpectOneWay(5, 0)
        .Send(5, 0, PeerChange(10, 31) + CPeerWriter().Text("ignored").U8(2).Get())
        .Send(5, 1, "");
    // The peer sends the extra text and the byte 2 all the same, which shows that the version
    // decides and not the data at hand: for 2010.2 both are left unread, while 2011.1 reads them
    // in the test above.
    StartAt(2010, 2);
    auto* list = Make<VRO::CMergePathChangeEnum>(5, VRM::OBJECT_MERGE_PATH_CHANGE_ENUM);
    VRO::TChange change;
    unsigned int pos = 0;
    ASSERT_TRUE(list->GetFirst(change, pos));
    EXPECT_EQ(VCM::CString(), change.m_strMergePath);
    EXPECT_EQ(6u, change.m_nMergeState);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

TEST_F(VROProjectLists, FolderPermissionsPluginsAndTaskLinks)
{
    // The stream is written before the ID. Two users, 7 and 8, are followed by two masks, 0xF and
    // 0x1, which belong to them in the same order.
    auto permissions = [](uint32_t id, uint32_t stream, const wchar_t* folder)
    {
        return CPeerWriter()
            .U16(1)
            .U32(stream)
            .U32(id)
            .U32(2)
            .U32(7)
            .U32(8)
            .U32(2)
            .U32(0xF)
            .U32(0x1)
            .Bytes(PeerPath(P(folder)))
            .Get();
    };
    auto plugin = [](uint32_t id)
    { return CPeerWriter().U32(id).Text("asm").Text("cls").Text("inst").U16(1).U16(1).Get(); };
    const std::string link = CPeerWriter().U32(3).U32(40).U32(900).Get();
    m_oPeer.ExpectHello("127.0.0.1")
        .ExpectOneWay(5, 0)
        .Send(5, 0, permissions(1, 2, L"/b"))
        .Send(5, 0, permissions(2, 0x80000002u, L"/a"))
        .Send(5, 0, permissions(3, 2, L"/a"))
        .Send(5, 0, permissions(4, 1, L"/z"))
        .Send(5, 1, "")
        .Send(6, 1, plugin(1))
        .Send(6, 1, plugin(2))
        .Send(6, 1, plugin(3))
        .WaitForTest(1)
        .Send(6, 0, "")
        .WaitForTest(2)
        .ExpectOneWay(6, 0, BodyIs(""))
        .ExpectOneWay(7, 0,
                      BodyIs(PeerProps({{4, PeerU32(3)}, {12, PeerU32(40)}, {5, PeerU32(0)}})))
        .Send(7, 0, link)
        .Send(7, 1, "")
        .ExpectCall(7, 2, BodyIs(link))
        .Reply(4)
        .ExpectCall(7, 2, BodyIs(link))
        .Reply(0)
        .ExpectOneWay(7, 0)
        .Send(7, 1, "");
    StartAt(2016, 1);
    // The plug-in list exists before the server sends it, as after message 6.
    auto* plugins = Make<VRO::CPluginEnum>(6, VRM::OBJECT_PLUGIN_ENUM);
    auto* perms = Make<VRO::CFolderPermissionsEnum>(5, VRM::OBJECT_FOLDER_PERMISSIONS_ENUM);
    VRO::TFolderPermissions rec;
    unsigned int pos = 0;
    std::vector<unsigned> order;
    for (bool more = perms->GetFirst(rec, pos); more; more = perms->GetNext(rec, pos))
        order.push_back(rec.ID);
    // Sorted by stream as an unsigned number, then by folder: stream 1 has ID 4, stream 2 has /a
    // with 3 and /b with 1, and 0x80000002 with ID 2 comes last. As signed numbers that stream
    // would come first.
    EXPECT_EQ((std::vector<unsigned>{4, 3, 1, 2}), order);
    EXPECT_EQ(0x1u, rec.AccessMasks[1]);
    rec.AccessMasks.RemoveAt(0, 1);
    EXPECT_EQ(VRO::kResultNotSent, perms->Update(rec)); // masks and users must pair

    // The peer sends the plug-ins on its own and the list does not wait for them, so the test has
    // to pump messages and count again from the start until all three are there.
    ASSERT_TRUE(Pump(
        [&]
        {
            int at = 0;
            VRO::TPluginDetails p;
            int count = 0;
            for (bool more = plugins->GetFirstPlugin(at, p); more;
                 more = plugins->GetNextPlugin(at, p))
                ++count;
            return count == 3;
        }));
    VRO::TPluginDetails details;
    // Positions run from 0 to 2, so 3 is past the last plug-in. The call fails and leaves the
    // position where it was.
    int at = 3;
    EXPECT_FALSE(plugins->GetNextPlugin(at, details));
    EXPECT_EQ(3, at);
    EXPECT_FALSE(details == details);
    // Holds the clearing message back until the three plug-ins have been counted. If it could
    // arrive earlier, the count of 3 might be missed and the wait above would fail.
    m_oPeer.Release(1);
    ASSERT_TRUE(Pump([&] { return !plugins->GetFirstPlugin(at, details); }));
    // The peer must be past this point before it accepts the message with an empty body that
    // releasing the list sends for handle 6.
    m_oPeer.Release(2);
    plugins->Release();

    auto* links = Make<VRO::CTaskPluginXRefEnum>(7, VRM::OBJECT_TASK_PLUGIN_XREF_ENUM);
    // The two numbers go out as properties 4 and 12, together with a 0 as property 5.
    links->SetTaskID(3, 40);
    VRO::TTaskPluginXRef xref;
    ASSERT_TRUE(links->GetFirst(xref, pos));
    EXPECT_EQ(4, links->Delete(xref));
    EXPECT_EQ(1u, links->GetCount()); // refused: the list stays
    EXPECT_EQ(0, links->Delete(xref));
    EXPECT_EQ(0u, links->GetCount()); // fetched again
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// Every type of these lists builds its own class with the announced handle.
TEST_F(VROProjectLists, RegisteredTypesBuildTheirClasses)
{
    VRO::RegisterObjectTypes();
    VRO::RegisterObjectTypes(); // once is enough; a second call changes nothing
    // Pairs each type number with the class it must produce. A new list type needs its row here as
    // well as its registration.
    const struct
    {
        unsigned char type;
        const wxClassInfo* info;
    } cases[] = {
        {VRM::OBJECT_COMPONENT_ENUM, wxCLASSINFO(VRO::CComponentEnum)},
        {VRM::OBJECT_MERGE_PATH_ENUM, wxCLASSINFO(VRO::CMergePathEnum)},
        {VRM::OBJECT_MERGE_PATH_CHANGE_ENUM, wxCLASSINFO(VRO::CMergePathChangeEnum)},
        {VRM::OBJECT_STREAM_DATA_ENUM, wxCLASSINFO(VRO::CStreamDataEnum)},
        {VRM::OBJECT_STREAM_DATA_HISTORY_ENUM, wxCLASSINFO(VRO::CStreamDataHistoryEnum)},
        {VRM::OBJECT_PLUGIN_ENUM, wxCLASSINFO(VRO::CPluginEnum)},
        {VRM::OBJECT_TASK_PLUGIN_XREF_ENUM, wxCLASSINFO(VRO::CTaskPluginXRefEnum)},
        {VRM::OBJECT_STREAM_DATA_STATS_ENUM, wxCLASSINFO(VRO::CStreamDataStatsEnum)},
        {VRM::OBJECT_FOLDER_PERMISSIONS_ENUM, wxCLASSINFO(VRO::CFolderPermissionsEnum)},
    };
    for (const auto& c : cases)
    {
        VRM::TObjectTypeEntry entry;
        ASSERT_TRUE(VRM::FindObjectType(c.type, entry)) << int(c.type);
        EXPECT_EQ(c.info, entry.m_pClass);
        // The reference takes over the object made by the factory, so it is released at the end of
        // each round. The 33 is just a handle to recognise: it must come back from the new object.
        VCM::TObjectInvokeRef<VRM::CMsgTarget> made(entry.m_pfnCreate(m_pProxy.GetObject(), 33));
        EXPECT_TRUE(made->IsKindOf(c.info)) << int(c.type);
        EXPECT_EQ(33, made->GetHandle());
    }
    // The class information holds the name without its namespace, so code that compares class
    // names has to use the short form.
    EXPECT_EQ(std::string("CStreamDataEnum"),
              std::string(wxString(wxCLASSINFO(VRO::CStreamDataEnum)->GetClassName()).utf8_str()));
    EXPECT_EQ(std::string("CMergePathEnum"),
              std::string(wxString(wxCLASSINFO(VRO::CMergePathEnum)->GetClassName()).utf8_str()));
}

} // namespace
