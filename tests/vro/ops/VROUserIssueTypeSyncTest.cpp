// The issue types kept for a server in the connection database follow the server's list:
// a renamed type is rewritten, a new one added, a vanished one deleted, and another server's
// rows stay as they are.

#include "VROTestServerFixture.h"

#include "vrm/VRMConnectDBFixture.h"
#include "vro/VROUserIssueEnum.h"

#include <map>
#include <string>

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

class COtherServer : public CTestConnectionProxy
{
public:
    unsigned int GetConnectionID() const override { return 77; }
};

class CUserIssueTypeSync : public CConnectDBTest
{
protected:
    void SetUp() override
    {
        CConnectDBTest::SetUp();
        m_nTask = m_oServed.m_oModel.AddIssueType("Task", "TASK-%d");
        m_pProxy = VCM::TObjectInvokeRef<CPeerClientProxy>(
            new CPeerClientProxy(m_oServed.m_oServer.GetPort()));
        m_pProxy->NewConnection();
        m_pProxy->Impl()->EnableUserDB(false);
        ASSERT_TRUE(m_pProxy->Connect());
        ASSERT_TRUE(m_pProxy->Impl()->Authenticate(L"desk", L"alice", L"secret"))
            << Lines(m_oServed.m_oServer.GetRefusals());
    }
    void TearDown() override
    {
        m_pProxy->DropConnection();
        CConnectDBTest::TearDown();
    }

    // The stored types of a connection, by ID.
    static std::map<unsigned int, std::wstring> Stored(VRM::IConnectionProxyBase* proxy,
                                                       VRM::CConnectDB& db)
    {
        std::map<unsigned int, std::wstring> rows;
        VRO::CUserIssueTypeEnum table(proxy, &db);
        EXPECT_TRUE(table.Initialise());
        VRO::TUserIssueType type;
        for (bool found = table.GetFirst(type); found; found = table.GetNext(type))
            rows[type.TypeID] = type.Name.ToStdWstring();
        return rows;
    }
    static void Add(VRM::IConnectionProxyBase* proxy, VRM::CConnectDB& db, unsigned int id,
                    const wchar_t* name)
    {
        VRO::CUserIssueTypeEnum table(proxy, &db);
        ASSERT_TRUE(table.Initialise());
        VRO::TUserIssueType type;
        type.TypeID = id;
        type.Name = VCM::CString(name);
        ASSERT_TRUE(table.AddType(type));
    }

    TServed m_oServed;
    uint32_t m_nTask = 0;
    VCM::TObjectInvokeRef<CPeerClientProxy> m_pProxy;
};

TEST_F(CUserIssueTypeSync, StoredTypesFollowTheServer)
{
    VRM::CConnectDB& db = MakeConnectDB();
    COtherServer other;
    Add(&other, db, m_oServed.m_nBug, L"Theirs");
    Add(m_pProxy.GetObject(), db, m_oServed.m_nBug, L"Old name");
    Add(m_pProxy.GetObject(), db, 999, L"Gone");

    EXPECT_TRUE(VRO::UpdateUserIssueTypeTbl(m_pProxy.GetObject(), &db));
    const std::map<unsigned int, std::wstring> expected = {{m_oServed.m_nBug, L"Bug"},
                                                           {m_nTask, L"Task"}};
    EXPECT_EQ(expected, Stored(m_pProxy.GetObject(), db));
    EXPECT_EQ((std::map<unsigned int, std::wstring>{{m_oServed.m_nBug, L"Theirs"}}),
              Stored(&other, db));

    // In line already: nothing to change, still a success.
    EXPECT_TRUE(VRO::UpdateUserIssueTypeTbl(m_pProxy.GetObject(), &db));
    EXPECT_EQ(expected, Stored(m_pProxy.GetObject(), db));
    EXPECT_TRUE(m_oServed.m_oServer.GetUnhandled().empty())
        << Lines(m_oServed.m_oServer.GetUnhandled());
}

// Without a server list or a database nothing is touched and the answer is false.
TEST_F(CUserIssueTypeSync, NothingChangesWithoutTheServerOrTheDatabase)
{
    VRM::CConnectDB& db = MakeConnectDB();
    COtherServer offline;
    Add(&offline, db, 5, L"Kept");
    EXPECT_FALSE(VRO::UpdateUserIssueTypeTbl(&offline, &db));
    EXPECT_FALSE(VRO::UpdateUserIssueTypeTbl(nullptr, &db));
    EXPECT_FALSE(VRO::UpdateUserIssueTypeTbl(m_pProxy.GetObject(), nullptr));
    EXPECT_EQ((std::map<unsigned int, std::wstring>{{5, L"Kept"}}), Stored(&offline, db));
}

} // namespace
