#include "vrm/VRMServerInfo.h"

#include "VRMConnectDBFixture.h"
#include "common/TestSqliteLock.h"
#include "peer/PeerScript.h"
#include "vcm/VCMNetwork.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBTaskTable.h"
#include "vdb/VDBTransaction.h"

#include <gtest/gtest.h>

#include <wx/log.h>

#include <dlfcn.h>
#include <netdb.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

// The program's own gethostbyname comes before the C library's for the whole test program: it
// counts the lookups and hands each on.
static std::atomic<int> s_nHostLookups{0};

extern "C" hostent* gethostbyname(const char* name)
{
    ++s_nHostLookups;
    using TNext = hostent* (*)(const char*);
    static const TNext next = []
    {
        void* symbol = dlsym(RTLD_NEXT, "gethostbyname");
        TNext found = nullptr;
        std::memcpy(&found, &symbol, sizeof(found));
        return found;
    }();
    return next ? next(name) : nullptr;
}

using TARNIX::VCM::CIdentity;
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

// Another program holds the database's write lock: a write that may end its wait asks between
// slices and ends when told, writing and logging nothing; one still waiting when the lock goes
// writes.
TEST_F(VRMServerInfoStore, AWriteWaitingForTheLockEndsWhenToldOrWritesOnceFree)
{
    CServerInfo entry = Entry(L"srv", L"ann");
    ASSERT_TRUE(entry.Add());
    TARNIX::TEST::CSqliteWriteLock lock(DBBase() + ".db");
    ASSERT_TRUE(lock.Held());
    {
        TARNIX::TEST::CLogRecorder log;
        int asked = 0;
        CServerInfo added = Entry(L"other", L"bob");
        const CIdentity identity = added.GetConnectionIdentity();
        EXPECT_FALSE(added.Add([&] { return ++asked < 2; }));
        EXPECT_EQ(asked, 2);
        EXPECT_FALSE(added.IsValid());
        EXPECT_EQ(added.GetConnectionIdentity(), identity);
        asked = 0;
        CServerInfo edited = entry;
        edited.SetPortNo(2020);
        EXPECT_FALSE(edited.Update([&] { return ++asked < 1; }));
        EXPECT_EQ(asked, 1);
        asked = 0;
        CServerInfo deleted = entry;
        EXPECT_FALSE(deleted.Delete([&] { return ++asked < 2; }));
        EXPECT_EQ(asked, 2);
        asked = 0;
        CServerInfo preferred = entry;
        EXPECT_FALSE(preferred.SetAsDefault([&] { return ++asked < 1; }));
        EXPECT_EQ(asked, 1);
        EXPECT_FALSE(preferred.IsDefault());
        EXPECT_EQ(log.m_strText, L"");
    }
    EXPECT_EQ(Walk(), std::vector<unsigned int>{entry.GetID()});
    EXPECT_FALSE(CServerInfo().GetDefault());
    // The lock goes while the write waits.
    int asked = 0;
    CServerInfo edited = entry;
    edited.SetPortNo(2021);
    EXPECT_TRUE(edited.Update(
        [&]
        {
            if (++asked == 2)
                lock.Release();
            return true;
        }));
    EXPECT_EQ(asked, 2);
    CServerInfo read;
    ASSERT_TRUE(read.GetByID(entry.GetID()));
    EXPECT_EQ(read.GetPort(), 2021);
    // A free lock is taken at once: the test is never asked.
    CServerInfo added = Entry(L"other", L"bob");
    EXPECT_TRUE(added.Add([] { return false; }));
    EXPECT_EQ(Walk().size(), 2u);
    EXPECT_TRUE(added.SetAsDefault([] { return false; }));
    CServerInfo preferred;
    ASSERT_TRUE(preferred.GetDefault());
    EXPECT_EQ(preferred.GetID(), added.GetID());
    EXPECT_TRUE(added.Delete([] { return false; }));
    EXPECT_EQ(Walk(), std::vector<unsigned int>{entry.GetID()});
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

namespace
{

std::string Hex(const unsigned char* bytes, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < n; ++i)
    {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// SHA-1 of the UTF-8 bytes of user name and password, worked out here rather than by the entry.
// The server's digest of a login, as the peer computes it.
std::string DigestOf(const CString& user, const CString& password)
{
    const std::string digest =
        TARNIX::TEST::CPeerScript::LoginDigest(user.utf8_string(), password.utf8_string());
    return Hex(reinterpret_cast<const unsigned char*>(digest.data()), digest.size());
}

// Every field of an entry as text, by name.
std::vector<std::pair<std::string, std::string>> FieldsOf(const CServerInfo& e)
{
    const auto text = [](const CString& value) { return value.utf8_string(); };
    const auto flag = [](bool value) { return std::string(value ? "1" : "0"); };
    return {
        {"ID", std::to_string(e.GetID())},
        {"server ID", text(e.GetServerID())},
        {"server", text(e.GetServer())},
        {"directory name", text(e.GetDirectoryName())},
        {"authentication", std::to_string(e.GetAuthenticationType())},
        {"user name", text(e.GetUsername())},
        {"registered host name", text(e.GetRegisteredHostname())},
        {"host name", text(e.GetHostname())},
        {"client name", text(e.GetClientName())},
        {"connection string", text(CConnectDB::GetConnectionString(e))},
        {"port", std::to_string(e.GetPort())},
        {"certificate name", text(e.GetCertCommonName())},
        {"default repository", text(e.GetDefaultRepos())},
        {"SSL", flag(e.GetUseSSL())},
        {"prompt for password", flag(e.GetPromptForPsw())},
        {"default", flag(e.IsDefault())},
        {"auto-connect", flag(e.ShouldAutoConnect())},
        {"after failure", flag(e.ShouldAutoConnectAfterFailure())},
        {"local server", flag(e.IsLocalServer())},
        {"identity", Hex(e.GetIdentity().GetData(), 20)},
        {"connection identity",
         Hex(const_cast<CServerInfo&>(e).GetConnectionIdentity().GetData(), 20)},
        {"connection access", std::to_string(e.GetConnectionAccess())},
        {"digest", Hex(e.GetPwdHash(), 20)},
    };
}

void ExpectSameFields(const CServerInfo& written, const CServerInfo& read, const char* what)
{
    // Read back, the client host name is this machine's, wherever the entry was written.
    EXPECT_EQ(read.GetHostname(), TARNIX::VCM::GetFullyQualifiedHostname()) << what;
    CServerInfo presented = written;
    presented.SetHostname(read.GetHostname());
    const auto want = FieldsOf(presented), got = FieldsOf(read);
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(got[i].second, want[i].second) << what << ": " << want[i].first;
}

} // namespace

// A stored entry reads back equal field by field, however it was filled (the registered host
// name comes back; the client host name is this machine's), and the row keeps the digest of
// the user name and password as they are when the entry is written, never the clear password
// (except a plain password, which the login must send). An entry read back and written again,
// as a connection does when it learns the server's identity, keeps that digest.
TEST_F(VRMServerInfoStore, EveryFieldComesBack)
{
    CIdentity identity;
    identity.Generate();
    struct TCase
    {
        const char* m_pWhat;
        std::function<CServerInfo()> m_fnMake;
        const wchar_t* m_pPassword; // the clear password the entry was given
    };
    const TCase cases[] = {
        {"every field, password given to the constructor only",
         [&]
         {
             CServerInfo e(L"srv.example", AUTH_PASSWORD, L"ann", L"desk.example", 4321, true, true,
                           L"pw-1", L"cert-name", false, true, false);
             e.SetDirectoryName(L"Main");
             e.SetDefaultRepos(L"Repo");
             e.SetIdentity(identity);
             e.SetConnectionAccess(0x10f);
             return e;
         },
         L"pw-1"},
        {"set field by field, as a registration is filled in",
         []
         {
             CServerInfo e;
             e.SetServer(L"srv");
             e.SetPortNo(4000);
             e.SetAuthenticationType(AUTH_PASSWORD);
             e.SetUsername(L"alice");
             e.SetHostname(L"desk");
             e.SetPassword(L"secret");
             e.SetAutoConnect(true);
             return e;
         },
         L"secret"},
        {"password set before the user name",
         []
         {
             CServerInfo e;
             e.SetPassword(L"secret");
             e.SetUsername(L"bob");
             e.SetHostname(L"desk");
             return e;
         },
         L"secret"},
        {"texts beyond ASCII",
         []
         {
             CServerInfo e(L"s\u00e9rveur", AUTH_PASSWORD, L"j\u00fcrgen", L"h\u00e4uschen", 2010,
                           false, false, nullptr, nullptr, true, false, false);
             e.SetPassword(L"p\u00e4ss");
             e.SetDirectoryName(L"\u00dcbersicht");
             return e;
         },
         L"p\u00e4ss"},
        {"plain password",
         []
         {
             CServerInfo e(L"unix-srv", AUTH_UNIX_PASSWORD, L"carol", L"desk", 2011, false, false,
                           nullptr, nullptr, true, false, false);
             e.SetPassword(L"Plain-pw-7");
             return e;
         },
         L"Plain-pw-7"},
        {"local server, the default",
         []
         {
             CServerInfo e(L"ignored", AUTH_CERTIFICATE, L"", L"desk", 1, false, false, nullptr,
                           nullptr, true, false, true);
             return e;
         },
         L""},
    };
    std::vector<std::string> clearPasswords;
    for (const TCase& c : cases)
    {
        CServerInfo written = c.m_fnMake();
        ASSERT_TRUE(written.Add()) << c.m_pWhat;
        if (written.IsLocalServer())
        {
            ASSERT_TRUE(written.SetAsDefault());
        }
        const bool plain = written.GetAuthenticationType() == AUTH_UNIX_PASSWORD;
        if (written.GetAuthenticationType() == AUTH_PASSWORD)
        {
            EXPECT_EQ(Hex(written.GetPwdHash(), 20), DigestOf(written.GetUsername(), c.m_pPassword))
                << c.m_pWhat;
            clearPasswords.push_back(CString(c.m_pPassword).utf8_string());
        }

        CServerInfo read;
        ASSERT_TRUE(read.GetByID(written.GetID())) << c.m_pWhat;
        ExpectSameFields(written, read, c.m_pWhat);
        EXPECT_EQ(read.GetPassword(), plain ? CString(c.m_pPassword) : CString()) << c.m_pWhat;

        // Read back and written again without the clear password: the digest stays.
        CIdentity server;
        server.Generate();
        read.SetIdentity(server);
        ASSERT_TRUE(read.Update()) << c.m_pWhat;
        CServerInfo again;
        ASSERT_TRUE(again.GetByID(written.GetID())) << c.m_pWhat;
        ExpectSameFields(read, again, c.m_pWhat);
        EXPECT_EQ(Hex(again.GetPwdHash(), 20), Hex(written.GetPwdHash(), 20)) << c.m_pWhat;
    }
    // The walk reads the same entries.
    EXPECT_EQ(Walk().size(), std::size(cases));

    m_pConnectDB.reset();
    for (const char* suffix : {".db", ".db-wal"})
    {
        std::ifstream file(DBBase() + suffix, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
        for (const std::string& password : clearPasswords)
            EXPECT_EQ(bytes.find(password), std::string::npos) << suffix << " " << password;
    }
}

// A row written without a client host name (by an older client) presents this machine's.
TEST_F(VRMServerInfoStore, RowWithoutHostNameTakesThisMachines)
{
    CServerInfo written(L"srv", AUTH_PASSWORD, L"ann", nullptr, 2010, false, false, nullptr,
                        nullptr, true, false, false);
    written.SetPassword(L"pw");
    ASSERT_TRUE(written.Add());
    CServerInfo read;
    ASSERT_TRUE(read.GetByID(written.GetID()));
    EXPECT_EQ(read.GetRegisteredHostname(), L"");
    EXPECT_EQ(read.GetHostname(), TARNIX::VCM::GetFullyQualifiedHostname());
    EXPECT_FALSE(read.GetHostname().empty());
}

// Entries are read on the window thread, and a lookup of this machine's name may block for the
// resolver's timeout: reading them presents the name looked up once, asking the resolver no
// more.
TEST_F(VRMServerInfoStore, ReadingEntriesAsksTheResolverNoMore)
{
    for (const wchar_t* user : {L"ann", L"bob", L"cy"})
        ASSERT_TRUE(Entry(L"srv", user).Add());
    const CString name = TARNIX::VCM::GetFullyQualifiedHostname();
    // The counter sees the lookups the program makes.
    int before = s_nHostLookups.load();
    TARNIX::VCM::GetIPAddress();
    ASSERT_GT(s_nHostLookups.load(), before);
    before = s_nHostLookups.load();
    for (int i = 0; i < 20; ++i)
    {
        CServerInfo entry;
        for (bool found = entry.GetFirst(); found; found = entry.GetNext())
            EXPECT_EQ(entry.GetHostname(), name);
    }
    EXPECT_EQ(TARNIX::VCM::GetFullyQualifiedHostname(), name);
    EXPECT_EQ(s_nHostLookups.load(), before);
}
