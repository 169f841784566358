// The workspace's file-type table brought in line with the list the scripted server sends.

#include "vrw/VRWWorkspaceFixture.h"

#include "peer/PeerClientProxy.h"
#include "peer/PeerScript.h"
#include "vrm/VRMConnectionImpl.h"
#include "vro/VROMIMEEnum.h"
#include "vrw/VRWServerFileTypeList.h"

#include <chrono>
#include <map>
#include <thread>

using namespace TARNIX;
using namespace TARNIX::TEST;
using TARNIX::VRW::CWorkspacePtr;

namespace
{

// One file type as the server sends it: type, description, filters, flags, property list.
std::string PeerType(const std::string& type, const std::string& description)
{
    // Only the type and description vary, since they are all that Table() compares. The closing
    // zero stands for an empty property list.
    return CPeerWriter().Text(type).Text(description).Text("*.x").Text("A").Get() +
           CPeerWriter().U16(0).Get();
}

// Holds a workspace whose table starts with text/old and text/kept, and a client connection to a
// scripted server. A test writes its script first, then calls Connect(), runs the sync and lets
// Finish() play out the rest of the script.
class SyncMIMEPeerTest : public CWorkspaceFixture
{
protected:
    void SetUp() override
    {
        CWorkspaceFixture::SetUp();
        m_pHandle = std::make_unique<CWorkspacePtr>(&MakeWorkspace(ENGINE_SQLITE));
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TMIMERecord> it(&DB().GetMIMETable(), 0, &txn);
        VDB::TMIMERecord old;
        old.Type = L"text/old";
        old.Description = L"old";
        it.Add(&old);
        VDB::TMIMERecord kept;
        kept.Type = L"text/kept";
        kept.Description = L"before";
        it.Add(&kept);
        // The iterator works inside txn, so it is closed before the commit.
        it.Close();
        txn.Commit();
        m_pServer =
            VCM::TObjectInvokeRef<CPeerClientProxy>(new CPeerClientProxy(m_oPeer.GetPort()));
    }
    // Releases in the reverse order of use: the list was built on the connection and goes first,
    // then the connection, then the workspace handle, and the base fixture last.
    void TearDown() override
    {
        m_pList = VCM::TObjectInvokeRef<VRO::CMIMEEnum>();
        m_pServer->DropConnection();
        m_pServer = VCM::TObjectInvokeRef<CPeerClientProxy>();
        m_pHandle.reset();
        CWorkspaceFixture::TearDown();
    }
    void Connect()
    {
        m_oPeer.PresentVersion(2016, 1, 0);
        // The peer has to be running before the client can connect to it.
        m_oPeer.Start();
        ASSERT_TRUE(m_pServer->Connect());
        m_pServer->Impl()->SetServerVersion(VRM::TPlatform(), 2016, 1, 0, 0);
        m_pList =
            VCM::TObjectInvokeRef<VRO::CMIMEEnum>(new VRO::CMIMEEnum(m_pServer.GetObject(), 28));
        // Ties handle 28 to the list object, so that what the scripts send to 28 reaches m_pList.
        // The number here and in the scripts must agree.
        m_pServer->Impl()->SetObjectHandleMap(28, m_pList.GetObject(), 28);
    }
    // Handles incoming messages on the calling thread until the script has ended or 60 seconds
    // have passed, then returns the peer's own verdict. The steady clock keeps the limit
    // independent of changes to the system time.
    bool Finish()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (m_oPeer.IsRunning() && std::chrono::steady_clock::now() < end)
        {
            VRM::CConnectionImpl* connection = m_pServer->Impl();
            if (!connection || !connection->HasSocket())
            {
                // Without a socket there is nothing to process, but the peer may still be running;
                // the short sleep avoids a busy loop.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            try
            {
                // An error from a dropped connection must not end the wait, so it is swallowed and
                // the loop conditions decide when to stop.
                connection->ProcessMsgs();
            }
            catch (EBaseException&)
            {
            }
        }
        return m_oPeer.Finish();
    }
    std::map<std::wstring, std::wstring> Table()
    {
        std::map<std::wstring, std::wstring> table;
        VDB::CIterator<VDB::TMIMERecord> it(&DB().GetMIMETable(), 0, nullptr);
        VDB::TMIMERecord record;
        for (bool found = it.GetFirst(&record); found; found = it.GetNext(&record))
            table[record.Type.ToStdWstring()] = record.Description.ToStdWstring();
        return table;
    }

    std::unique_ptr<CWorkspacePtr> m_pHandle;
    CPeerScript m_oPeer;                               // the server
    VCM::TObjectInvokeRef<CPeerClientProxy> m_pServer; // the connection to it
    VCM::TObjectInvokeRef<VRO::CMIMEEnum> m_pList;     // the server's file-type list
};

} // namespace

TEST_F(SyncMIMEPeerTest, TableFollowsTheServersList)
{
    // The client's message 3 asks for the list. The server answers with 0 to begin, a 1 for each
    // type and 2 to end. Against the starting table this changes text/kept, adds text/new and, by
    // leaving it out, removes text/old.
    m_oPeer.ExpectHello("127.0.0.1")
        .ExpectOneWay(28, 3)
        .Send(28, 0, "")
        .Send(28, 1, PeerType("text/kept", "after"))
        .Send(28, 1, PeerType("text/new", "new"))
        .Send(28, 2, "")
        .StaySilent(100);
    Connect();
    VRW::CServerFileTypeList source(*m_pList.GetObject());
    Workspace().SyncMIMETbl(2, nullptr, &source);
    EXPECT_EQ(Table(), (std::map<std::wstring, std::wstring>{{L"text/kept", L"after"},
                                                             {L"text/new", L"new"}}));
    EXPECT_TRUE(Finish()) << m_oPeer.Transcript();
}

// A list cut off by a lost connection is no empty list: the table stays as it was.
TEST_F(SyncMIMEPeerTest, ListCutOffChangesNothing)
{
    // The new description of text/kept arrives before the drop, but the closing message 2 never
    // does. Finding "before" in the table afterwards shows that the part received was not applied.
    m_oPeer.ExpectHello("127.0.0.1")
        .ExpectOneWay(28, 3)
        .Send(28, 0, "")
        .Send(28, 1, PeerType("text/kept", "after"))
        .Drop(false);
    Connect();
    VRW::CServerFileTypeList source(*m_pList.GetObject());
    Workspace().SyncMIMETbl(2, nullptr, &source);
    EXPECT_TRUE(WasShown(L"E0368"));
    EXPECT_EQ(Table(), (std::map<std::wstring, std::wstring>{{L"text/kept", L"before"},
                                                             {L"text/old", L"old"}}));
    // The result is not checked, as the expectations above already decide the test; the call only
    // lets the peer run to its end.
    Finish();
}
