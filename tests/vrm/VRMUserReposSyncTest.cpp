/*
 * Drives the proxy's repository sync directly with hand-built messages and compares the whole
 * user_repos table afterwards. SetUp registers three servers and gives each of them rows, with the
 * server under test in the middle, so that damage to a neighbour on either side shows. Each test
 * then calls Sync, which works on the table, and checks the result of Rows against With or Others.
 * The proxy's m_nReposChanges goes up once for a sync that changed something and adds up within a
 * test.
 */
#include "VRMConnectDBFixture.h"
#include "VRMPeerFixture.h"

#include "vdb/VDBTransaction.h"
#include "vrm/VRMServerInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

using TRow = std::tuple<unsigned int, unsigned int, std::wstring, unsigned int>;

// Message 11 against the rows of user_repos: this server's rows follow the message, the rows
// of other servers stay, and nothing is written when nothing changed.
class VRMUserReposSync : public CConnectDBTest
{
protected:
    void SetUp() override
    {
        CConnectDBTest::SetUp();
        MakeConnectDB();
        VRM::CServerInfo other(L"other", VRM::AUTH_PASSWORD, L"u", L"h", 2010, false, false,
                               nullptr, nullptr, false, false, false);
        ASSERT_TRUE(other.Add());
        m_pProxy = VCM::TObjectInvokeRef<CPeerClientProxy>(new CPeerClientProxy(1));
        ASSERT_TRUE(m_pProxy->m_oServerInfo.Add());
        VRM::CServerInfo after(L"after", VRM::AUTH_PASSWORD, L"u", L"h", 2010, false, false,
                               nullptr, nullptr, false, false, false);
        ASSERT_TRUE(after.Add());
        m_nOther = other.GetID();
        m_nThis = m_pProxy->m_oServerInfo.GetID();
        m_nAfter = after.GetID();
        // Rows reads in key order and With puts this server's rows between the others, so the
        // expected lists hold only while the IDs rise in the order of registration.
        ASSERT_TRUE(m_nOther < m_nThis && m_nThis < m_nAfter);
        m_pProxy->NewConnection();
        Version(2016, 1);
        // The row with ReposID 0 under m_nAfter has the lowest key possible for that server, so a
        // walk that runs past this server's range would meet it first.
        Insert({{m_nOther, 1, L"Theirs", 1},
                {m_nThis, 1, L"Main", 3},
                {m_nThis, 2, L"Web", 1},
                {m_nAfter, 0, L"Next door", 5},
                {m_nAfter, 1, L"Next", 5}});
    }
    void TearDown() override
    {
        m_pProxy->DropConnection();
        m_pProxy = VCM::TObjectInvokeRef<CPeerClientProxy>();
        CConnectDBTest::TearDown();
    }
    void Version(unsigned short major, unsigned char minor)
    {
        m_pProxy->Impl()->SetServerVersion(VRM::TPlatform(), major, minor, 0, 0);
    }
    void Insert(const std::vector<TRow>& rows)
    {
        VRM::CConnectDBAutoAttach attach(m_pConnectDB.get());
        VDB::CTransaction txn(m_pConnectDB->GetDatabase(), 60000);
        {
            // The inner block closes and destroys the iterator before the commit, as it was opened
            // on the transaction.
            VDB::CIterator<VDB::TUserReposRecord> it(&m_pConnectDB->m_oUserReposTable, 0, &txn);
            for (const TRow& row : rows)
            {
                VDB::TUserReposRecord record;
                std::tie(record.ConnectionID, record.ReposID, std::ignore, record.Access) = row;
                record.Name = std::get<2>(row).c_str();
                it.Add(&record);
            }
            it.Close();
        }
        txn.Commit();
    }
    std::vector<TRow> Rows()
    {
        VRM::CConnectDBAutoAttach attach(m_pConnectDB.get());
        std::vector<TRow> rows;
        VDB::TUserReposRecord record;
        VDB::CIterator<VDB::TUserReposRecord> it(&m_pConnectDB->m_oUserReposTable, 0, nullptr);
        for (bool found = it.GetFirst(&record); found; found = it.GetNext(&record))
            rows.emplace_back(record.ConnectionID, record.ReposID, record.Name.ToStdWstring(),
                              record.Access);
        it.Close();
        return rows;
    }
    void Sync(const std::vector<TPeerRepos>& repos)
    {
        // The body goes straight to the handler; these tests never call Connect, so no peer has to
        // run.
        VCM::CBuffer msg = MakeMsg(CPeerScript::ReposBody(repos));
        m_pProxy->Impl()->SyncUserReposTbl(msg);
    }
    std::vector<TRow> Others() const
    {
        return {
            {m_nOther, 1, L"Theirs", 1}, {m_nAfter, 0, L"Next door", 5}, {m_nAfter, 1, L"Next", 5}};
    }
    std::vector<TRow> With(std::vector<TRow> mine) const
    {
        std::vector<TRow> rows = {Others()[0]};
        rows.insert(rows.end(), mine.begin(), mine.end());
        rows.push_back(Others()[1]);
        rows.push_back(Others()[2]);
        return rows;
    }

    VCM::TObjectInvokeRef<CPeerClientProxy> m_pProxy;     // its connection's owner
    unsigned int m_nOther = 0, m_nThis = 0, m_nAfter = 0; // registration IDs in key order
};

TEST_F(VRMUserReposSync, IdenticalListChangesNothing)
{
    // The list arrives in the reverse of the table's order, so the comparison has to go by ReposID
    // and not by position.
    Sync({{2, "Web", 1}, {1, "Main", 3}});
    EXPECT_EQ(m_pProxy->m_nReposChanges, 0);
    EXPECT_EQ(Rows(), With({{m_nThis, 1, L"Main", 3}, {m_nThis, 2, L"Web", 1}}));
}

TEST_F(VRMUserReposSync, RenamedRegrantedMissingAndNew)
{
    // Repository 1 is renamed, 2 is absent from the list and so deleted, 3 is added: three row
    // changes in one message raise the counter by one.
    Sync({{1, "Trunk", 3}, {3, "New", 9}});
    EXPECT_EQ(m_pProxy->m_nReposChanges, 1);
    EXPECT_EQ(Rows(), With({{m_nThis, 1, L"Trunk", 3}, {m_nThis, 3, L"New", 9}}));
    Sync({{1, "Trunk", 7}, {3, "New", 9}});
    EXPECT_EQ(m_pProxy->m_nReposChanges, 2);
    EXPECT_EQ(Rows(), With({{m_nThis, 1, L"Trunk", 7}, {m_nThis, 3, L"New", 9}}));
}

TEST_F(VRMUserReposSync, EmptyListDeletesThisServersRowsOnly)
{
    Sync({});
    EXPECT_EQ(m_pProxy->m_nReposChanges, 1);
    EXPECT_EQ(Rows(), Others());
}

TEST_F(VRMUserReposSync, ServerWithoutIssuesLosesTheIssueBit)
{
    Version(2005, 3);
    // The issue bit has the value 2, so access 3 is stored as 1 and access 2 as 0. The row with no
    // access left is still kept, and the warning is shown once for each of the two repositories.
    Sync({{1, "Main", 3}, {2, "Web", 2}});
    EXPECT_EQ(m_pProxy->Shown(CTestConnectionProxy::SHOWN_WARNING),
              std::vector<std::wstring>(2, L"You must upgrade the server for issue support"));
    EXPECT_EQ(Rows(), With({{m_nThis, 1, L"Main", 1}, {m_nThis, 2, L"Web", 0}}));
}

} // namespace
} // namespace TARNIX::TEST
