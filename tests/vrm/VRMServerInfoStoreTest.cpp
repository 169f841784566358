#include "vrm/VRMServerInfo.h"

#include "VRMConnectDBFixture.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBTaskTable.h"
#include "vdb/VDBTransaction.h"

#include <gtest/gtest.h>

#include <wx/log.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using TARNIX::VCM::CString;
using namespace TARNIX::VDB;
using namespace TARNIX::VRM;

namespace
{

CServerInfo Entry(const wchar_t* server, const wchar_t* user)
{
    CServerInfo entry(server, AUTH_PASSWORD, user, L"desk", 2010, false, false, nullptr, nullptr,
                      true, false, false);
    entry.SetPassword(L"pw");
    return entry;
}

class VRMServerInfoStore : public TARNIX::TEST::CConnectDBTest
{
protected:
    void SetUp() override
    {
        CConnectDBTest::SetUp();
        MakeConnectDB();
    }
    // IDs of the stored rows as GetFirst and GetNext walk them.
    std::vector<unsigned int> Walk()
    {
        std::vector<unsigned int> ids;
        CServerInfo entry;
        for (bool found = entry.GetFirst(); found; found = entry.GetNext())
            ids.push_back(entry.GetID());
        return ids;
    }
};

} // namespace

// Entries are added with IDs and identities of their own, read back by ID, walked in ID
// order, updated in place and deleted.
TEST_F(VRMServerInfoStore, AddReadUpdateWalkDelete)
{
    CServerInfo a = Entry(L"alpha", L"ann");
    CServerInfo b = Entry(L"beta", L"bob");
    ASSERT_TRUE(a.Add());
    ASSERT_TRUE(b.Add());
    EXPECT_TRUE(a.IsValid());
    EXPECT_NE(a.GetID(), b.GetID());
    EXPECT_FALSE(a.GetConnectionIdentity().IsEmpty());
    EXPECT_TRUE(a.GetConnectionIdentity() != b.GetConnectionIdentity());
    EXPECT_FALSE(m_pConnectDB->IsDBAttached());

    CServerInfo read;
    ASSERT_TRUE(read.GetByID(b.GetID()));
    EXPECT_EQ(read.GetServer(), L"beta");
    EXPECT_EQ(read.GetUsername(), L"bob");
    EXPECT_EQ(read.GetPassword(), L"");
    EXPECT_TRUE(read.GetConnectionIdentity() == b.GetConnectionIdentity());
    EXPECT_FALSE(read.GetByID(999));

    b.SetServer(L"beta2");
    b.SetConnectionAccess(12);
    ASSERT_TRUE(b.Update());
    ASSERT_TRUE(read.GetByID(b.GetID()));
    EXPECT_EQ(read.GetServer(), L"beta2");
    EXPECT_EQ(read.GetConnectionAccess(), 12u);

    EXPECT_EQ(Walk(), (std::vector<unsigned int>{a.GetID(), b.GetID()}));

    // The last row has no next one, and the entry stays as it was.
    EXPECT_FALSE(read.GetNext());
    EXPECT_EQ(read.GetServer(), L"beta2");

    ASSERT_TRUE(a.Delete());
    EXPECT_FALSE(a.Delete());
    EXPECT_FALSE(a.Update());
    EXPECT_EQ(Walk(), (std::vector<unsigned int>{b.GetID()}));
}

// A walk goes on past a row deleted under it.
TEST_F(VRMServerInfoStore, WalkSurvivesDeletedRow)
{
    CServerInfo rows[3] = {Entry(L"one", L"u"), Entry(L"two", L"u"), Entry(L"three", L"u")};
    for (CServerInfo& row : rows)
        ASSERT_TRUE(row.Add());
    CServerInfo walker;
    ASSERT_TRUE(walker.GetFirst());
    ASSERT_TRUE(walker.GetNext());
    EXPECT_EQ(walker.GetServer(), L"two");
    ASSERT_TRUE(rows[1].Delete());
    ASSERT_TRUE(walker.GetNext());
    EXPECT_EQ(walker.GetServer(), L"three");
}

// Only one entry is ever the default.
TEST_F(VRMServerInfoStore, OneDefault)
{
    CServerInfo a = Entry(L"alpha", L"ann");
    CServerInfo b = Entry(L"beta", L"bob");
    ASSERT_TRUE(a.Add());
    ASSERT_TRUE(b.Add());
    CServerInfo found;
    EXPECT_FALSE(found.GetDefault());

    ASSERT_TRUE(a.SetAsDefault());
    ASSERT_TRUE(b.SetAsDefault());
    EXPECT_TRUE(b.IsDefault());
    ASSERT_TRUE(found.GetDefault());
    EXPECT_EQ(found.GetID(), b.GetID());
    ASSERT_TRUE(found.GetByID(a.GetID()));
    EXPECT_FALSE(found.IsDefault());
}

// Deleting an entry takes its workspace mappings and repository rows along, and keeps the
// rows of other connections and its issue and task rows.
TEST_F(VRMServerInfoStore, DeleteTakesMappingsAndRepositories)
{
    CServerInfo a = Entry(L"alpha", L"ann");
    CServerInfo b = Entry(L"beta", L"bob");
    ASSERT_TRUE(a.Add());
    ASSERT_TRUE(b.Add());
    {
        CConnectDBAutoAttach guard(m_pConnectDB.get());
        CTransaction txn(m_pConnectDB->GetDatabase(), 60000);
        for (unsigned int connection : {a.GetID(), a.GetID(), b.GetID()})
        {
            TMappingRecord mapping;
            mapping.ConnectionID = connection;
            mapping.ReposID = 3;
            CIterator<TMappingRecord>(&m_pConnectDB->m_oMappingTable, 0, &txn).Add(&mapping);
        }
        for (unsigned int connection : {a.GetID(), b.GetID()})
        {
            TUserReposRecord repos;
            repos.ConnectionID = connection;
            repos.ReposID = 3;
            CIterator<TUserReposRecord>(&m_pConnectDB->m_oUserReposTable, 0, &txn).Add(&repos);
        }
        TUserIssueRecord issue;
        issue.ConnectionID = a.GetID();
        CIterator<TUserIssueRecord>(&m_pConnectDB->m_oUserIssueTable, 0, &txn).Add(&issue);
        txn.Commit();
    }
    ASSERT_TRUE(a.Delete());
    CConnectDBAutoAttach guard(m_pConnectDB.get());
    EXPECT_EQ(CountRows<TMappingRecord>(m_pConnectDB->m_oMappingTable), 1);
    EXPECT_EQ(CountRows<TUserReposRecord>(m_pConnectDB->m_oUserReposTable), 1);
    EXPECT_EQ(CountRows<TUserIssueRecord>(m_pConnectDB->m_oUserIssueTable), 1);
}

// A plain password comes back from the database; one that can't be stored makes Add and
// Update fail with their message, no row or change is left, and the password is in no log and
// nowhere in the database files.
TEST_F(VRMServerInfoStore, PlainPasswordsStoredOrRefused)
{
    CServerInfo entry(L"srv", AUTH_UNIX_PASSWORD, L"ann", L"desk", 2010, false, false, nullptr,
                      nullptr, true, false, false);
    entry.SetPassword(L"Xy7-secret");
    ASSERT_TRUE(entry.Add());
    CServerInfo read;
    ASSERT_TRUE(read.GetByID(entry.GetID()));
    EXPECT_EQ(read.GetPassword(), L"Xy7-secret");

    TARNIX::TEST::CLogRecorder log;
    CServerInfo refused = entry;
    refused.SetPassword(L"Long-password-of-28-letters");
    EXPECT_FALSE(refused.Add());
    EXPECT_FALSE(refused.Update());
    EXPECT_NE(log.m_strText.find(L"Failed to add server info."), std::wstring::npos);
    EXPECT_NE(log.m_strText.find(L"Failed to update server info."), std::wstring::npos);
    EXPECT_EQ(log.m_strText.find(L"Long-password"), std::wstring::npos);
    EXPECT_EQ(Walk().size(), 1u);
    ASSERT_TRUE(read.GetByID(entry.GetID()));
    EXPECT_EQ(read.GetPassword(), L"Xy7-secret");

    m_pConnectDB.reset();
    for (const char* suffix : {".db", ".db-wal"})
    {
        std::ifstream file(DBBase() + suffix, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.find("Xy7-secret"), std::string::npos) << suffix;
    }
}

// Without a connection database every operation answers false, logging why.
TEST_F(VRMServerInfoStore, NoConnectionDatabase)
{
    m_pConnectDB.reset();
    TARNIX::TEST::CLogRecorder log;
    CServerInfo entry = Entry(L"alpha", L"ann");
    EXPECT_FALSE(entry.GetFirst());
    EXPECT_FALSE(entry.Add());
    EXPECT_FALSE(entry.GetByID(1));
    EXPECT_FALSE(entry.SetAsDefault());
    EXPECT_FALSE(entry.IsDefault());
    EXPECT_NE(log.m_strText.find(L"The Connection Database is not initialised"),
              std::wstring::npos);
}
