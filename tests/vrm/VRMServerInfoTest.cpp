#include "vrm/VRMServerInfo.h"

#include "vcm/VCMEncryptor.h"
#include "vrm/VRMException.h"

#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <cstring>
#include <string>

using TARNIX::VCM::CIdentity;
using TARNIX::VCM::CString;
using TARNIX::VDB::TConnectionRecord;
using namespace TARNIX::VRM;

namespace
{

CString Hex(const unsigned char* bytes, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < n; ++i)
    {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return CString(text.c_str(), wxConvUTF8);
}

CString Sha1Hex(const std::string& bytes)
{
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    return Hex(digest, sizeof(digest));
}

CIdentity MadeIdentity()
{
    CIdentity identity;
    identity.Generate();
    return identity;
}

} // namespace

// A default entry is "localhost" on 2010; a local one shows the local server instead, and a
// copy of it keeps those values even once it is no longer local.
TEST(VRMServerInfo, DefaultsAndTheLocalServer)
{
    CServerInfo entry;
    EXPECT_EQ(entry.GetServer(), L"localhost");
    EXPECT_EQ(entry.GetPort(), 2010);
    EXPECT_TRUE(entry.ShouldAutoConnect());
    EXPECT_FALSE(entry.IsValid());

    entry.SetLocalServer(true);
    EXPECT_EQ(entry.GetServer(), L"Local Server");
    EXPECT_EQ(entry.GetPort(), 8010);
    EXPECT_EQ(entry.GetServerID(), L"[local]");

    CServerInfo copy(entry);
    copy.SetLocalServer(false);
    EXPECT_EQ(copy.GetServer(), L"Local Server");
    EXPECT_EQ(copy.GetPort(), 8010);

    CServerInfo made(L"srv", AUTH_PASSWORD, nullptr, L"client", 4000, false, false, nullptr,
                     nullptr, false, true, false);
    EXPECT_EQ(made.GetUsername(), L"");
    EXPECT_EQ(made.GetRegisteredHostname(), L"client");
    EXPECT_EQ(made.GetHostname(), L"client");
    EXPECT_EQ(made.GetClientName(), L"@client");
    EXPECT_TRUE(made == CServerInfo(made));
}

// The server ID names the server (or the directory name) and the way of authenticating.
TEST(VRMServerInfo, ServerIDByAuthentication)
{
    const struct
    {
        unsigned int auth;
        const wchar_t* directory;
        const wchar_t* id;
    } cases[] = {
        {AUTH_PASSWORD, L"", L"srv [ann:password]"},
        {AUTH_CERTIFICATE, L"", L"srv [certificate]"},
        {AUTH_DOMAIN, L"", L"srv [domain auth]"},
        {AUTH_UNIX_PASSWORD, L"", L"srv [ann:unix-password]"},
        {7, L"", L"srv [unknown]"},
        {AUTH_PASSWORD, L"Main %s server", L"Main %s server [ann:password]"},
    };
    for (const auto& c : cases)
    {
        CServerInfo entry;
        entry.SetServer(L"srv");
        entry.SetUsername(L"ann");
        entry.SetAuthenticationType(static_cast<TAuthentication>(c.auth));
        entry.SetDirectoryName(c.directory);
        EXPECT_EQ(entry.GetServerID(), c.id);
    }
}

// The digest is the server's: SHA-1 over the multibyte form (a UTF-8 locale here) of user name
// and password, each cut to as many bytes as it has characters without splitting one.
TEST(VRMServerInfo, PasswordDigestIsTheServersForm)
{
    const struct
    {
        const wchar_t* user;
        const wchar_t* password;
        std::string bytes;
    } cases[] = {
        {L"ann", L"secret", "annsecret"},
        {L"j\u00f6rg", L"p\u00e4ss\u20ac", "j\xc3\xb6rp\xc3\xa4ss"},
        {L"\u20ac", L"\u00e4b", "\xc3\xa4"},
        {L"", L"", ""},
    };
    for (const auto& c : cases)
    {
        CServerInfo entry;
        entry.SetUsername(c.user);
        entry.SetPassword(c.password);
        EXPECT_EQ(entry.GetPassword(), c.password);
        EXPECT_EQ(Hex(entry.GetPwdHash(), 20), Sha1Hex(c.bytes));
    }
}

// Every member reaches its column or property and comes back; the clear password, the
// server ID and the access rights never come from the row.
TEST(VRMServerInfo, EntryAndRowMapping)
{
    CServerInfo entry(L"srv.example", AUTH_PASSWORD, L"ann", L"desk", 4321, true, true, L"pw",
                      L"cert-name", false, true, false);
    entry.SetDirectoryName(L"Main");
    entry.SetDefaultRepos(L"Repo");
    entry.SetPassword(L"pw");
    const CIdentity identity = MadeIdentity();
    entry.SetIdentity(identity);
    entry.GetConnectionIdentity() = MadeIdentity();
    entry.SetConnectionAccess(77);

    TConnectionRecord row;
    row.ConnectionAccess = 5;
    row.Password = L"stale";
    entry.DoPut(row);

    unsigned char digest[20];
    ASSERT_TRUE(row.GetPwdHash(digest));
    const struct
    {
        const char* column;
        CString stored;
        CString expected;
    } columns[] = {
        {"ServerID", row.ServerID, L"Main [ann:password]"},
        {"ServerName", row.ServerName, L"srv.example"},
        {"UserName", row.UserName, L"ann"},
        {"OriginalHostName", row.OriginalHostName, L"desk"},
        {"Password", row.Password, L""},
        {"CertCommonName", row.CertCommonName, L"cert-name"},
        {"DefaultRepos", row.DefaultRepos, L"Repo"},
        {"ConnectionAccess", CString().Format(L"%u", row.ConnectionAccess), L"5"},
        {"ServerPort", CString().Format(L"%u", row.ServerPort), L"4321"},
        {"AuthType", CString().Format(L"%u", row.AuthType), L"0"},
        {"UseSSL", CString().Format(L"%u", row.UseSSL), L"1"},
        {"StorePassword", CString().Format(L"%u", row.StorePassword), L"1"},
        {"IsDefault", CString().Format(L"%u", row.IsDefault), L"0"},
        {"AutoConnect", CString().Format(L"%u", row.AutoConnect), L"0"},
        {"0 directory", row.GetDirectoryName(), L"Main"},
        {"1 digest", Hex(digest, 20), Hex(entry.GetPwdHash(), 20)},
        {"2 identity", Hex(row.GetIdentity().GetData(), 20), Hex(identity.GetData(), 20)},
        {"3 connection identity", Hex(row.GetConnectionIdentity().GetData(), 20),
         Hex(entry.GetConnectionIdentity().GetData(), 20)},
        {"4 after failure", row.GetAutoConnectAfterFailure() ? L"1" : L"0", L"1"},
        {"5 local", row.GetLocalServer() ? L"1" : L"0", L"0"},
    };
    for (const auto& c : columns)
        EXPECT_EQ(c.stored, c.expected) << c.column;

    row.ID = 9;
    CServerInfo read;
    read.DoGet(row);
    EXPECT_EQ(read.GetID(), 9u);
    EXPECT_EQ(read.GetServer(), L"srv.example");
    EXPECT_EQ(read.GetDirectoryName(), L"Main");
    EXPECT_EQ(read.GetUsername(), L"ann");
    EXPECT_EQ(read.GetRegisteredHostname(), L"desk");
    EXPECT_NE(read.GetHostname(), L"desk");
    EXPECT_EQ(read.GetPassword(), L"");
    EXPECT_EQ(Hex(read.GetPwdHash(), 20), Hex(entry.GetPwdHash(), 20));
    EXPECT_EQ(read.GetCertCommonName(), L"cert-name");
    EXPECT_EQ(read.GetDefaultRepos(), L"Repo");
    EXPECT_EQ(read.GetPort(), 4321);
    EXPECT_EQ(read.GetAuthenticationType(), AUTH_PASSWORD);
    EXPECT_TRUE(read.GetUseSSL());
    EXPECT_TRUE(read.GetPromptForPsw());
    EXPECT_FALSE(read.IsDefault());
    EXPECT_FALSE(read.ShouldAutoConnect());
    EXPECT_TRUE(read.ShouldAutoConnectAfterFailure());
    EXPECT_FALSE(read.IsLocalServer());
    EXPECT_TRUE(read.GetIdentity() == identity);
    EXPECT_TRUE(read.GetConnectionIdentity() == entry.GetConnectionIdentity());
    EXPECT_EQ(read.GetConnectionAccess(), 5u);
}

// A plain password is kept enciphered in place of the digest and read back; one the block
// cannot hold is refused instead of leaving the digest behind.
TEST(VRMServerInfo, PlainPasswordInTheRow)
{
    CServerInfo entry(L"srv", AUTH_UNIX_PASSWORD, L"ann", L"desk", 2010, false, false, nullptr,
                      nullptr, true, false, false);
    entry.SetPassword(L"s3cret-pw");
    TConnectionRecord row;
    entry.DoPut(row);
    unsigned char stored[20];
    ASSERT_TRUE(row.GetPwdHash(stored));
    EXPECT_NE(Hex(stored, 20), Hex(entry.GetPwdHash(), 20));
    EXPECT_EQ(row.Password, L"");

    CServerInfo read;
    read.DoGet(row);
    EXPECT_EQ(read.GetPassword(), L"s3cret-pw");

    const wchar_t* refused[] = {L"twenty-one-characters", L"\u20ac-sign"};
    for (const wchar_t* password : refused)
    {
        entry.SetPassword(password);
        TConnectionRecord untouched;
        EXPECT_THROW(entry.DoPut(untouched), EPasswordNotStorable);
    }
    EXPECT_EQ(EPasswordNotStorable().GetErrorMessage().Find(L"twenty"), -1);
}
