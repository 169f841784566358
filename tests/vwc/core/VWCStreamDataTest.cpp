// A compare side's refresh against the scripted peer: which calls it makes, what a clean side
// sends (nothing), and that a list the server fails or breaks off never replaces the one held.

#include "vwccore/VWCStreamData.h"
#include "vro/VROReposViewFixture.h"
#include "vro/VROReposViewProxy.h"

#include "vdb/VDBConnectTables.h"

namespace TARNIX::TEST
{

namespace
{

constexpr uint16_t kHashHandle = 70;

std::string PeerHashRec(bool folder, uint32_t id, uint32_t parent, const std::string& name,
                        char digest = 1)
{
    std::string body = CPeerWriter().U8(folder ? 1 : 0).U32(id).U32(parent).U32(3).Text(name).Get();
    if (!folder)
        body += std::string(20, digest);
    return body;
}

class VWCStreamDataPeer : public CReposViewTest
{
protected:
    void SetUp() override
    {
        CReposViewTest::SetUp();
        VDB::TUserReposRecord row;
        row.ConnectionID = 1;
        row.ReposID = 1;
        row.Name = L"Main";
        m_pRepos = VCM::TObjectInvokeRef<VRO::CReposViewProxy>(
            new VRO::CReposViewProxy(m_pProxy.GetObject(), row));
    }
    void TearDown() override
    {
        if (m_pRepos.IsOk())
            m_pRepos->Closedown();
        m_pRepos = VCM::TObjectInvokeRef<VRO::CReposViewProxy>();
        CReposViewTest::TearDown();
    }
    void ServeViewAndStreams()
    {
        m_oPeer.ExpectHello("127.0.0.1")
            .ExpectCall(0, 4)
            .CreateObject(kViewHandle, VRM::OBJECT_REPOS_VIEW)
            .Reply(0, PeerU16(kViewHandle));
        ServeStreams();
    }
    // The list of stream 6 below folder folderID: a root, one folder and two files.
    void ServeHashes(uint32_t folderID, const std::string& changeset, int end = 3)
    {
        ServeObject(68, kHashHandle, VRM::OBJECT_FILE_HASH_ENUM);
        m_oPeer
            .ExpectOneWay(kHashHandle, 0,
                          BodyIs(CPeerWriter().U32(6).U32(folderID).Text(changeset).Get()))
            .Send(kHashHandle, 0, "")
            .Send(kHashHandle, 1, PeerHashRec(true, 10, 0, ""))
            .Send(kHashHandle, 1, PeerHashRec(true, 11, 10, "src"))
            .Send(kHashHandle, 1, PeerHashRec(false, 12, 11, "a.c"));
        if (end < 0)
        {
            m_oPeer.Drop(false);
            return;
        }
        m_oPeer.Send(kHashHandle, 1, PeerHashRec(false, 13, 10, "b.txt"))
            .Send(kHashHandle, static_cast<uint16_t>(end), "")
            .ExpectOneWay(kHashHandle, 1);
    }
    void Online()
    {
        StartAt(2016, 1);
        m_pRepos->GoOnline();
    }

    VCM::TObjectInvokeRef<VRO::CReposViewProxy> m_pRepos;
};

} // namespace

// A refresh resolves the stream, fetches its list at the changeset and makes the side clean; a
// clean side, given its own header again, sends nothing more (the marker comes right after).
TEST_F(VWCStreamDataPeer, RefreshFetchesOnceAndACleanSideSendsNothing)
{
    ServeViewAndStreams();
    ServeHashes(0, "42");
    ExpectMarker();
    Online();
    VWC::CStreamData side(m_pRepos.GetObject());
    side.SetHeaderString(L"main/dev^42");
    ASSERT_TRUE(side.OnRefresh());
    EXPECT_FALSE(side.IsDirty());
    EXPECT_EQ(side.GetStreamID(), 6u);
    ASSERT_EQ(side.GetData().GetCount(), 4);
    EXPECT_EQ(side.GetData()[3].m_strName, VCM::CString(L"b.txt"));
    side.SetHeaderString(L"main/dev^42");
    EXPECT_TRUE(side.OnRefresh());
    m_pRepos->GetReposViewOnline()->SetChangeFormat(L"m");
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// A folder is looked up first and its ID sent with the list request.
TEST_F(VWCStreamDataPeer, FolderIsResolvedFirst)
{
    ServeViewAndStreams();
    m_oPeer.ExpectCall(kViewHandle, 69).Reply(0, CPeerWriter().U32(11).Get());
    ServeHashes(11, "");
    Online();
    VWC::CStreamData side(m_pRepos.GetObject());
    side.SetHeaderString(L"main/dev`src");
    ASSERT_TRUE(side.OnRefresh());
    EXPECT_EQ(side.GetData().GetCount(), 4);
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// A folder path that names no folder of the stream fails the side and asks for no list (it
// would otherwise compare the whole stream under the folder's header).
TEST_F(VWCStreamDataPeer, FolderThatIsNotThereFailsTheSide)
{
    ServeViewAndStreams();
    m_oPeer.ExpectCall(kViewHandle, 69).Reply(5);
    ExpectMarker();
    Online();
    VWC::CStreamData side(m_pRepos.GetObject());
    side.SetHeaderString(L"main/dev`nowhere");
    EXPECT_FALSE(side.OnRefresh());
    EXPECT_TRUE(side.IsDirty());
    EXPECT_EQ(side.GetData().GetCount(), 0);
    m_pRepos->GetReposViewOnline()->SetChangeFormat(L"m");
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// A stream path that names no stream fails without asking for a list.
TEST_F(VWCStreamDataPeer, UnknownStreamFails)
{
    ServeViewAndStreams();
    ExpectMarker();
    Online();
    VWC::CStreamData side(m_pRepos.GetObject());
    side.SetHeaderString(L"nosuch");
    EXPECT_FALSE(side.OnRefresh());
    EXPECT_TRUE(side.IsDirty());
    m_pRepos->GetReposViewOnline()->SetChangeFormat(L"m");
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

// A list the server ends with its failure message, and one whose connection drops, leave the
// side dirty and holding the list of its last good refresh: nothing half-arrived is compared.
TEST_F(VWCStreamDataPeer, FailedListKeepsTheFormerList)
{
    ServeViewAndStreams();
    ServeHashes(0, "");
    ServeHashes(0, "7", 2);
    Online();
    VWC::CStreamData side(m_pRepos.GetObject());
    side.SetHeaderString(L"main/dev");
    ASSERT_TRUE(side.OnRefresh());
    ASSERT_EQ(side.GetData().GetCount(), 4);
    side.SetHeaderString(L"main/dev^7");
    EXPECT_FALSE(side.OnRefresh());
    EXPECT_TRUE(side.IsDirty());
    ASSERT_EQ(side.GetData().GetCount(), 4);
    EXPECT_EQ(side.GetData()[3].m_strName, VCM::CString(L"b.txt"));
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

TEST_F(VWCStreamDataPeer, BrokenListKeepsTheFormerList)
{
    ServeViewAndStreams();
    ServeHashes(0, "");
    ServeHashes(0, "7", -1);
    Online();
    VWC::CStreamData side(m_pRepos.GetObject());
    side.SetHeaderString(L"main/dev");
    ASSERT_TRUE(side.OnRefresh());
    side.SetHeaderString(L"main/dev^7");
    EXPECT_FALSE(side.OnRefresh());
    EXPECT_TRUE(side.IsDirty());
    ASSERT_EQ(side.GetData().GetCount(), 4);
    EXPECT_EQ(side.GetData()[3].m_strName, VCM::CString(L"b.txt"));
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

} // namespace TARNIX::TEST
