// Stream types (project items) against the scripted peer: lists and their copies, creation,
// look-up, update, move, an item's own stream, task changesets and plug-in links.

#include "SDKPeerFixture.h"
#include "SDKPeerSteps.h"

#include "vrm/VRMObjectTypes.h"

#include <string>

namespace TARNIX::TEST
{

namespace
{

struct TPeerItem
{
    uint32_t m_nID = 7;
    std::string m_strName = "task";
    uint8_t m_nPriority = 3;
    uint32_t m_nTaskNumber = 41; // kept by an update
    uint32_t m_nFolder = 9;      // likewise
};

// An item as a client writes it to a server of 2016 (message version 4).
std::string Item(const TPeerItem& item)
{
    CPeerWriter w;
    w.U32(item.m_nID).U32(0).U32(0).U8(0).U32(1).Text(item.m_strName).Text("d");
    w.U8(3).U32(1).U32(2).U8(0).U32(8).U8(5).U8(item.m_nPriority);
    w.U8(0).U32(0);
    w.Text("").U16(0).U16(0).U16(0).U16(0).U16(0).U16(0).U16(0).U32(item.m_nTaskNumber);
    w.U32(item.m_nFolder).U32(0).U32(0).U32(0);
    w.Text("http://x/7");
    return w.Get();
}

// The same as the server sends it: three more flags.
std::string Sent(const TPeerItem& item)
{
    return Item(item) + std::string(3, '\0');
}

std::string Link(uint32_t plugin, uint32_t task, uint32_t pluginItem)
{
    return CPeerWriter().U32(plugin).U32(task).U32(pluginItem).Get();
}

// A project item list made by method call 76, filled when it is first read.
void ItemList(CPeerScript& peer, uint16_t handle)
{
    peer.ExpectCall(50, 76);
    Answer(peer, handle, VRM::OBJECT_STREAM_DATA_ENUM);
}

void Fill(CPeerScript& peer, uint16_t handle, const std::vector<std::string>& items)
{
    peer.ExpectOneWay(handle, 0);
    for (const std::string& item : items)
        peer.Send(handle, 0, item);
    peer.Send(handle, 1, "");
}

class SDKStreamTypes : public CSDKPeerTest
{
protected:
    void ScriptAfterLogin(CPeerScript& peer) override
    {
        peer.ExpectCall(0, 4);
        Answer(peer, 50, VRM::OBJECT_REPOS_VIEW);
        Script(peer);
    }
    virtual void Script(CPeerScript&) {}
};

class SDKStreamTypeLists : public SDKStreamTypes
{
protected:
    void Script(CPeerScript& peer) override
    {
        ItemList(peer, 70);
        TPeerItem a, b, c;
        a.m_nID = 1;
        b.m_nID = 2;
        c.m_nID = 3;
        Fill(peer, 70, {Sent(a), Sent(b), Sent(c)});
        TPeerItem made;
        made.m_nID = 90;
        made.m_strName = "new";
        peer.ExpectCall(70, 1).Reply(0, Sent(made));
        peer.ExpectOneWay(70, 200);
    }
};

// Copies walk on their own from the place they were made; the list ends on the server once,
// with the last handle; an item added joins the list and comes back with its ID.
TEST_F(SDKStreamTypeLists, ListsCopiesAndCreation)
{
    void* list = TNX_CreateChildStreamTypesHandle(m_pConnection, 1, 10, 0xFFFF, 0);
    ASSERT_NE(list, nullptr) << m_oPeer.Transcript();
    TTNXStreamType item{};
    ASSERT_EQ(TNX_GetFirstStreamType(m_pConnection, list, &item), tnxSuccess)
        << m_oPeer.Transcript();
    EXPECT_EQ(item.nId, 1u);
    EXPECT_EQ(Take(item.pszName), "task");
    EXPECT_EQ(Take(item.pszUrl), "http://x/7");
    EXPECT_EQ(item.nOwnerId, 8u);
    EXPECT_EQ(item.nPrority, 3u);
    EXPECT_EQ(item.tType, tnxStreamTypeTask);
    SDK::FreeStrings(item);
    ASSERT_EQ(TNX_GetNextStreamType(m_pConnection, list, &item), tnxSuccess);
    SDK::FreeStrings(item);
    void* copy = TNX_CopyStreamTypesHandle(list);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, list);
    ASSERT_EQ(TNX_GetNextStreamType(m_pConnection, copy, &item), tnxSuccess);
    EXPECT_EQ(item.nId, 3u);
    SDK::FreeStrings(item);
    ASSERT_EQ(TNX_GetNextStreamType(m_pConnection, list, &item), tnxSuccess);
    EXPECT_EQ(item.nId, 3u);
    SDK::FreeStrings(item);
    EXPECT_EQ(TNX_GetNextStreamType(m_pConnection, copy, &item), tnxNoItem);
    int count = 0;
    EXPECT_EQ(TNX_GetStreamTypeCount(m_pConnection, copy, &count), tnxSuccess);
    EXPECT_EQ(count, 3);

    TTNXStreamType made{};
    char name[] = "new";
    made.pszName = name;
    made.tType = tnxStreamTypeTask;
    made.nParentId = 10;
    made.bInheritOwnerFromParent = 77;
    made.nUnits = 12;
    ASSERT_EQ(TNX_CreateStreamType(m_pConnection, copy, &made), tnxSuccess) << m_oPeer.Transcript();
    EXPECT_EQ(made.nId, 90u);
    EXPECT_EQ(made.bInheritOwnerFromParent, 77);
    EXPECT_EQ(made.nUnits, 12u);
    EXPECT_EQ(Take(made.pszName), "new");
    SDK::FreeStrings(made);
    EXPECT_EQ(TNX_GetStreamTypeCount(m_pConnection, list, &count), tnxSuccess);
    EXPECT_EQ(count, 4);

    TNX_DestroyStreamTypesHandle(list);
    EXPECT_EQ(TNX_GetFirstStreamType(m_pConnection, list, &item), tnxFailure);
    ASSERT_EQ(TNX_GetFirstStreamType(m_pConnection, copy, &item), tnxSuccess);
    SDK::FreeStrings(item);
    TNX_DestroyStreamTypesHandle(copy);
    TNX_DestroyStreamTypesHandle(copy);
    EXPECT_EQ(TNX_CopyStreamTypesHandle(copy), nullptr);
    EXPECT_EQ(TNX_GetFirstStreamType(m_pConnection, nullptr, &item), tnxFailure);
    EXPECT_EQ(TNX_CreateStreamType(m_pConnection, nullptr, &made), tnxFailure);
    EXPECT_EQ(TNX_CreateChildStreamTypesHandle(m_pConnection, 77, 10, 0, 0), nullptr);
    FinishPeer();
}

class SDKStreamTypeItems : public SDKStreamTypes
{
protected:
    void Script(CPeerScript& peer) override
    {
        const TPeerItem stored;
        ItemList(peer, 71);
        Fill(peer, 71, {Sent(stored)});
        peer.ExpectOneWay(71, 200);
        // The update sends the server's item with the record's fields over it.
        TPeerItem updated = stored;
        updated.m_strName = "renamed";
        updated.m_nPriority = 44;
        ItemList(peer, 72);
        Fill(peer, 72, {Sent(stored)});
        peer.ExpectCall(72, 3, BodyIs(Item(updated))).Reply(0).ExpectOneWay(72, 200);
        ItemList(peer, 73);
        peer.ExpectCall(73, 5, BodyIs(PeerU32(7) + PeerU32(3))).Reply(0).ExpectOneWay(73, 200);
        ItemList(peer, 74);
        peer.ExpectCall(74, 6, BodyIs(PeerU32(7) + PeerU32(0)))
            .Reply(0, PeerU32(55))
            .ExpectOneWay(74, 200);
        ItemList(peer, 75);
        peer.ExpectCall(75, 8, BodyIs(PeerU32(7) + PeerU32(12))).Reply(4).ExpectOneWay(75, 200);
        ItemList(peer, 76);
        peer.ExpectCall(76, 10, BodyIs(PeerU32(5)))
            .Reply(0, std::string("\0\0\x07", 3))
            .ExpectOneWay(76, 200);
    }
};

// Look-up, update (the priority's low byte, the item's other values kept), move, own stream,
// task changeset and the item of a stream.
TEST_F(SDKStreamTypeItems, ItemCalls)
{
    TTNXStreamType item{};
    ASSERT_EQ(TNX_GetStreamTypeByID(m_pConnection, 1, 7, &item), tnxSuccess)
        << m_oPeer.Transcript();
    std::free(item.pszName);
    char renamed[] = "renamed";
    item.pszName = renamed;
    item.nPrority = 300;
    EXPECT_EQ(TNX_UpdateStreamType(m_pConnection, 1, &item), tnxSuccess) << m_oPeer.Transcript();
    TTNXStreamType parent{};
    parent.nId = 3;
    EXPECT_EQ(TNX_MoveStreamType(m_pConnection, 1, &item, &parent), tnxSuccess)
        << m_oPeer.Transcript();
    item.nPrority = 3;
    EXPECT_EQ(TNX_CreateStreamTypeStream(m_pConnection, 1, &item), tnxSuccess)
        << m_oPeer.Transcript();
    EXPECT_EQ(item.nStreamId, 55u);
    EXPECT_EQ(item.pszName, renamed);
    EXPECT_EQ(item.nPrority, 3u);
    std::free(item.pszDescription);
    std::free(item.pszUrl);
    EXPECT_EQ(TNX_AddTaskChangeset(m_pConnection, 1, 7, 12), tnxFailure) << m_oPeer.Transcript();
    EXPECT_EQ(TNX_GetStreamTypeIDFromStreamID(m_pConnection, 1, 5), 7u) << m_oPeer.Transcript();
    EXPECT_EQ(TNX_GetStreamTypeIDFromStreamID(m_pConnection, 77, 5), 0u);
    EXPECT_EQ(TNX_UpdateStreamType(m_pConnection, 77, &item), tnxFailure);
    FinishPeer();
}

class SDKTaskLists : public SDKStreamTypes
{
protected:
    void Script(CPeerScript& peer) override
    {
        // The tasks linked to changeset 12; the tasks updated since a time.
        const std::string type2 = CPeerWriter().U16(2).Get();
        const std::string type12 = CPeerWriter().U16(12).Get();
        ItemList(peer, 77);
        peer.ExpectOneWay(77, 0, BodyIs(PeerProps({{1, type2}, {13, PeerU32(12)}})))
            .Send(77, 0, Sent(TPeerItem()))
            .Send(77, 1, "");
        ItemList(peer, 78);
        peer.ExpectOneWay(
                78, 0,
                BodyIs(PeerProps({{1, type12}, {18, PeerU32(1577934245)}, {12, PeerU32(7)}})))
            .Send(78, 1, "");
        peer.ExpectOneWay(77, 200).ExpectOneWay(78, 200);
    }
};

// The lists of a changeset's tasks and of tasks updated since a time ask for what they name.
TEST_F(SDKTaskLists, ChangesetAndUpdatedTasks)
{
    void* linked = TNX_CreateChangesetStreamTypesHandle(m_pConnection, 1, 12);
    ASSERT_NE(linked, nullptr) << m_oPeer.Transcript();
    TTNXStreamType item{};
    ASSERT_EQ(TNX_GetFirstStreamType(m_pConnection, linked, &item), tnxSuccess)
        << m_oPeer.Transcript();
    EXPECT_EQ(item.nId, 7u);
    SDK::FreeStrings(item);
    EXPECT_EQ(TNX_GetNextStreamType(m_pConnection, linked, &item), tnxNoItem);
    const TTNXDateTime since{2020, 1, 2, 3, 4, 5};
    void* updated = TNX_CreateUpdatedTasksStreamTypesHandle(m_pConnection, 1, 7, since);
    ASSERT_NE(updated, nullptr) << m_oPeer.Transcript();
    EXPECT_EQ(TNX_GetFirstStreamType(m_pConnection, updated, &item), tnxNoItem)
        << m_oPeer.Transcript();
    TNX_DestroyStreamTypesHandle(linked);
    TNX_DestroyStreamTypesHandle(updated);
    EXPECT_EQ(TNX_CreateChangesetStreamTypesHandle(m_pConnection, 77, 12), nullptr);
    FinishPeer();
}

class SDKPluginLinks : public SDKStreamTypes
{
protected:
    void Script(CPeerScript& peer) override
    {
        auto links = [&](uint16_t handle, const std::vector<std::string>& records)
        {
            peer.ExpectCall(50, 80);
            Answer(peer, handle, VRM::OBJECT_TASK_PLUGIN_XREF_ENUM);
            Fill(peer, handle, records);
        };
        links(80, {Link(2, 7, 700)});
        peer.ExpectOneWay(80, 200);
        links(81, {Link(2, 7, 700)});
        peer.ExpectOneWay(81, 200);
        // A replacement the server refuses puts the old link back.
        links(82, {Link(2, 7, 700)});
        peer.ExpectCall(82, 2, BodyIs(Link(2, 7, 700)))
            .Reply(0)
            .ExpectCall(82, 1, BodyIs(Link(2, 7, 800)))
            .Reply(4)
            .ExpectCall(82, 1, BodyIs(Link(2, 7, 700)))
            .Reply(0, Link(2, 7, 700))
            .ExpectOneWay(82, 200);
        // Identifier 0 removes the link and adds none.
        links(83, {Link(2, 7, 700)});
        peer.ExpectCall(83, 2, BodyIs(Link(2, 7, 700))).Reply(0).ExpectOneWay(83, 200);
    }
};

TEST_F(SDKPluginLinks, LookUpsAndReplacement)
{
    EXPECT_EQ(TNX_GetPluginIDFromTarnixID(m_pConnection, 1, 2, 7), 700u) << m_oPeer.Transcript();
    EXPECT_EQ(TNX_GetTarnixIDFromPluginID(m_pConnection, 1, 2, 700), 7u) << m_oPeer.Transcript();
    TNX_SetPluginIDForTarnixID(m_pConnection, 1, 2, 7, 800);
    const auto error = TakeError(m_pConnection);
    EXPECT_EQ(error.first, 2u) << m_oPeer.Transcript();
    EXPECT_NE(error.second.find("could not be added"), std::string::npos);
    TNX_SetPluginIDForTarnixID(m_pConnection, 1, 2, 7, 0);
    EXPECT_EQ(TakeError(m_pConnection).first, 0u) << m_oPeer.Transcript();
    EXPECT_EQ(TNX_GetPluginIDFromTarnixID(m_pConnection, 77, 2, 7), 0u);
    FinishPeer();
}

class SDKOldServerItems : public SDKStreamTypes
{
protected:
    TPeerDetails Details() const override
    {
        TPeerDetails details;
        details.m_nMajor = 2009;
        details.m_nMinor = 1;
        return details;
    }
};

// Before 2009.2 there are no item lists, before 2010.1.4 no plug-in links.
TEST_F(SDKOldServerItems, GatesGiveNoList)
{
    EXPECT_EQ(TNX_CreateChildStreamTypesHandle(m_pConnection, 1, 0, 0, 0), nullptr)
        << m_oPeer.Transcript();
    EXPECT_EQ(TNX_GetPluginIDFromTarnixID(m_pConnection, 1, 2, 7), 0u);
    TTNXDateTime since{2020, 1, 2, 3, 4, 5};
    EXPECT_EQ(TNX_CreateUpdatedTasksStreamTypesHandle(m_pConnection, 1, 7, since), nullptr);
    FinishPeer();
    EXPECT_FALSE(Received(50, 76));
    EXPECT_FALSE(Received(50, 80));
}

} // namespace

} // namespace TARNIX::TEST

namespace TARNIX::TEST
{

namespace
{

// A server of the version given (letter = the third number).
class SDKVersionedItems : public SDKStreamTypes
{
protected:
    TPeerDetails Details() const override
    {
        TPeerDetails details;
        details.m_nMajor = 2010;
        details.m_nMinor = m_nMinor;
        details.m_nLetter = m_nLetter;
        return details;
    }
    unsigned int m_nMinor = 1;
    unsigned int m_nLetter = 3;
};

class SDKBeforePluginLinks : public SDKVersionedItems
{
};

// 2010.1.3: no plug-in link list is asked for.
TEST_F(SDKBeforePluginLinks, NoLinks)
{
    EXPECT_EQ(TNX_GetPluginIDFromTarnixID(m_pConnection, 1, 2, 7), 0u);
    EXPECT_EQ(TNX_GetTarnixIDFromPluginID(m_pConnection, 1, 2, 700), 0u);
    FinishPeer();
    EXPECT_FALSE(Received(50, 80));
}

class SDKBeforeLinkedItems : public SDKVersionedItems
{
protected:
    SDKBeforeLinkedItems()
    {
        m_nMinor = 2;
        m_nLetter = 1;
    }
    void Script(CPeerScript& peer) override
    {
        ItemList(peer, 70);
        peer.ExpectOneWay(70, 200);
    }
};

// 2010.2.1: the item of a stream is not asked for; the list made for it is released.
TEST_F(SDKBeforeLinkedItems, NoLinkedItem)
{
    EXPECT_EQ(TNX_GetStreamTypeIDFromStreamID(m_pConnection, 1, 5), 0u) << m_oPeer.Transcript();
    FinishPeer();
    EXPECT_TRUE(Received(50, 76));
    EXPECT_FALSE(Received(70, 10));
}

} // namespace

} // namespace TARNIX::TEST
