#include "vro/VROReposViewProxy.h"
#include "common/TestConnectionProxy.h"

#include <gtest/gtest.h>

using TARNIX::VCM::TObjectInvokeRef;
using TARNIX::VDB::TUserReposRecord;
using TARNIX::VRO::CReposViewProxy;

namespace
{

// A connection proxy whose connected and auto-connect answers a test sets, and which counts
// the repositories' requests to go online.
class CStateProxy : public TARNIX::TEST::CTestConnectionProxy
{
public:
    bool IsConnected() override { return m_bConnected; }
    bool ShouldAutoConnect() const override { return m_bAutoConnect; }
    void GoOnline() override { ++m_nGoOnline; }

    bool m_bConnected = false;
    bool m_bAutoConnect = false;
    int m_nGoOnline = 0;
};

TUserReposRecord Row(unsigned int connection, unsigned int repos, const wchar_t* name,
                     unsigned int access)
{
    TUserReposRecord row;
    row.ConnectionID = connection;
    row.ReposID = repos;
    row.Name = name;
    row.Access = access;
    return row;
}

} // namespace

TEST(ReposViewProxyTest, RowIsCopiedAndReplaced)
{
    TObjectInvokeRef<CStateProxy> connection(new CStateProxy);
    TUserReposRecord row = Row(3, 17, L"Main", 0x102);
    TObjectInvokeRef<CReposViewProxy> repos(new CReposViewProxy(connection.GetObject(), row));
    row.Name = L"changed after";
    EXPECT_EQ(repos->GetID(), 17u);
    EXPECT_EQ(repos->GetName(), L"Main");
    EXPECT_EQ(repos->GetReposAccess(), 0x102u);
    EXPECT_EQ(repos->GetConnectionID(), 3u);
    EXPECT_EQ(repos->GetConnection(), connection.GetObject());

    repos->UpdateRec(Row(3, 17, L"Renamed", 0x2));
    EXPECT_EQ(repos->GetName(), L"Renamed");
    EXPECT_EQ(repos->GetReposAccess(), 0x2u);
    repos->SetName(L"Again");
    EXPECT_EQ(repos->GetRecord().Name, L"Again");
    EXPECT_EQ(repos->GetRecord().ReposID, 17u);
}

TEST(ReposViewProxyTest, StartsOnlineByTheConnectionsState)
{
    struct TCase
    {
        bool m_bConnected, m_bAutoConnect, m_bOnline;
    };
    const TCase cases[] = {
        {false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
    for (const TCase& c : cases)
    {
        TObjectInvokeRef<CStateProxy> connection(new CStateProxy);
        connection->m_bConnected = c.m_bConnected;
        connection->m_bAutoConnect = c.m_bAutoConnect;
        TObjectInvokeRef<CReposViewProxy> repos(
            new CReposViewProxy(connection.GetObject(), Row(1, 2, L"R", 0)));
        EXPECT_EQ(repos->IsOnline(), c.m_bOnline) << c.m_bConnected << c.m_bAutoConnect;
        EXPECT_FALSE(repos->HasGoneOffline());
    }
    TObjectInvokeRef<CReposViewProxy> alone(new CReposViewProxy(nullptr, Row(1, 2, L"R", 0)));
    EXPECT_FALSE(alone->IsOnline());
    alone->GoOnline(); // no proxy to tell
    EXPECT_TRUE(alone->IsOnline());
}

TEST(ReposViewProxyTest, GoOnlineTellsTheConnectionOnlyWhenItWasOffline)
{
    TObjectInvokeRef<CStateProxy> connection(new CStateProxy);
    TObjectInvokeRef<CReposViewProxy> repos(
        new CReposViewProxy(connection.GetObject(), Row(1, 2, L"R", 0)));
    repos->GoOnline();
    EXPECT_EQ(connection->m_nGoOnline, 1);
    EXPECT_TRUE(repos->IsOnline());
    repos->GoOnline();
    EXPECT_EQ(connection->m_nGoOnline, 1);

    repos->GoOffline();
    EXPECT_FALSE(repos->IsOnline());
    EXPECT_TRUE(repos->HasGoneOffline());
    repos->GoOnline();
    EXPECT_EQ(connection->m_nGoOnline, 2);
    EXPECT_FALSE(repos->HasGoneOffline());
}
