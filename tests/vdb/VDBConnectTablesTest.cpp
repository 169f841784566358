/*
 * Checks the column and index definitions of the connect tables and the typed accessors a mapping
 * record lays over its property list. The first test builds each table together with its record
 * and hands both to the shared schema helpers. The other two work on mapping records in memory:
 * what is set through an accessor must come back through its getter, and in places the raw
 * property bytes are looked at as well. Root paths go through the two small helpers in the middle,
 * which turn texts into parsed paths and a record into a list of pairs. The tests share no state.
 */
#include <gtest/gtest.h>

#include "VDBSchemaCheck.h"
#include "vcm/VCMException.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMTimestamp.h"
#include "vdb/VDBConnectTables.h"

using namespace TARNIX;
using namespace TARNIX::VDB;
using namespace TARNIX::VDB::TEST;
using TARNIX::VCM::CArray;
using TARNIX::VCM::CFilePath;
using TARNIX::VCM::CString;

// Each block has its own scope, so table and record are paired afresh under the same names. The
// numbers in an index entry are zero-based positions in the column list above it, so moving or
// inserting a column changes what the index covers and the numbers have to follow.
TEST(VDBConnectTables, SchemasAndRecords)
{
    {
        CConnectionTable t;
        ExpectSchema(t, L"connection", true,
                     {{L"ID", UInt32, 0},
                      {L"ServerID", String1, 0},
                      {L"ServerName", String1, 0},
                      {L"UserName", String1, 0},
                      {L"OriginalHostName", String1, 0},
                      {L"Password", String1, 0},
                      {L"CertCommonName", String1, 0},
                      {L"DefaultRepos", String1, 0},
                      {L"Properties", Properties, 0},
                      {L"ConnectionAccess", UInt32, 0},
                      {L"ServerPort", UInt16, 0},
                      {L"AuthType", UInt8, 0},
                      {L"UseSSL", UInt8, 0},
                      {L"StorePassword", UInt8, 0},
                      {L"IsDefault", UInt8, 0},
                      {L"AutoConnect", UInt8, 0}},
                     {{false, {0}, nullptr}});
        TConnectionRecord r;
        ExpectRecordClass(t, r);
    }
    {
        CMappingTable t;
        // The second index, {1, 2}, covers ConnectionID and ReposID; the first covers ID alone.
        ExpectSchema(t, L"mapping", true,
                     {{L"ID", UInt32, 0},
                      {L"ConnectionID", UInt32, 0},
                      {L"ReposID", UInt32, 0},
                      {L"Stream", String1, 0},
                      {L"Path", String1, 0},
                      {L"StreamID", UInt32, 0},
                      {L"Props", Properties, 0}},
                     {{false, {0}, nullptr}, {true, {1, 2}, nullptr}});
        TMappingRecord r;
        ExpectRecordClass(t, r);
    }
    {
        CUserReposTable t;
        ExpectSchema(t, L"user_repos", false,
                     {{L"ConnectionID", UInt32, 0},
                      {L"ReposID", UInt32, 0},
                      {L"Name", String1, 0},
                      {L"Access", UInt32, 0}},
                     {{false, {0, 1}, nullptr}});
        TUserReposRecord r;
        ExpectRecordClass(t, r);
    }
    {
        CUserIssueTypeTable t;
        // The index {0, 2} passes over position 1, so it covers ConnectionID and TypeID. The
        // column name at position 1 is compared as it is spelled here.
        ExpectSchema(t, L"user_issue_type", false,
                     {{L"ConnectionID", UInt32, 0},
                      {L"xxxReposID", UInt32, 0},
                      {L"TypeID", UInt32, 0},
                      {L"Name", String1, 0}},
                     {{false, {0, 2}, nullptr}});
        TUserIssueTypeRecord r;
        ExpectRecordClass(t, r);
    }
    {
        CUserIssueTable t;
        // Both indexes begin with ConnectionID and ReposID and end with IssueID. They differ in
        // the third place: position 2 is TypeID, position 11 is ActiveMappingID, the last of the
        // twelve columns.
        ExpectSchema(t, L"user_issue", false,
                     {{L"ConnectionID", UInt32, 0},
                      {L"ReposID", UInt32, 0},
                      {L"TypeID", UInt32, 0},
                      {L"IssueID", UInt32, 0},
                      {L"IssueRef", String1, 0},
                      {L"Description", String1, 0},
                      {L"StateID", UInt32, 0},
                      {L"State", String1, 0},
                      {L"OwnerID", UInt32, 0},
                      {L"Owner", String1, 0},
                      {L"Image", UInt8, 0},
                      {L"ActiveMappingID", UInt32, 0}},
                     {{false, {0, 1, 2, 3}, nullptr}, {false, {0, 1, 11, 3}, nullptr}});
        TUserIssueRecord r;
        ExpectRecordClass(t, r);
    }
    {
        CClientConfigTable t;
        ExpectSchema(t, L"clientconfig", true,
                     {{L"ID", UInt32, 0}, {L"Identity", Identity, 0}, {L"Props", Properties, 0}},
                     {{false, {0}, nullptr}});
        TClientConfigRecord r;
        ExpectRecordClass(t, r);
    }
}

TEST(VDBConnectTables, MappingPropertiesDefaultsAndRoundTrips)
{
    // Nothing has been set yet, so these getters answer with their defaults. Two flags default to
    // true and the stream type to 6, so a missing property must not be read as zero.
    TMappingRecord m;
    EXPECT_TRUE(m.GetDownloadHistoric());
    EXPECT_TRUE(m.GetReadOnly());
    EXPECT_EQ(m.GetStreamType(), 6u);
    EXPECT_FALSE(m.DBStoredInHomeDir());
    EXPECT_FALSE(m.IsLockedByUs() || m.IsOutOfSync() || m.IsMonitored() || m.IsMultiUser());
    EXPECT_EQ(m.GetVersion(), 0);
    EXPECT_EQ(m.GetStreamDataID(), 0u);
    EXPECT_TRUE(m.GetFriendlyName().empty());
    EXPECT_EQ(m.GetLastSubmitTime().GetUTC(), 0);

    // The flags and the stream type get values other than their defaults; a setter that stored
    // nothing would be caught by the reads further down.
    m.SetDownloadHistoric(false);
    m.SetReadOnly(false);
    m.StoreDBInHomeDir(true);
    m.SetIsLockedByUs(true);
    m.SetIsOutOfSync(true);
    m.SetIsMonitored(true);
    m.SetIsMultiUser(true);
    m.SetStreamType(2);
    m.SetStreamDataID(77);
    m.SetVersion(0x1234);
    m.SetFriendlyName(CString(L"Büro"));
    m.SetProjectsPath(CString(L"a/b"));
    m.SetRootPath(CString(L"src"));
    // Taken before the two time setters run, so it is a lower bound for what they store. The upper
    // bound below leaves 5 units for a slow run.
    const long before = VCM::CTimestamp().Now().GetUTC();
    m.SetLastSubmitTime();
    m.SetLastSyncTime();
    // Setting again replaces: the list does not grow.
    const size_t size = m.Props.GetSize();
    // In UTF-8 "Haus" is one byte shorter than "Büro", so the stored value shrinks and grows
    // again. It ends with the text it started with, which keeps the size comparison fair.
    m.SetVersion(0x4321);
    m.SetFriendlyName(CString(L"Haus"));
    m.SetFriendlyName(CString(L"Büro"));
    EXPECT_EQ(m.Props.GetSize(), size);

    // Read back after all the setters have run, so two accessors that shared one property
    // identifier would show up here.
    EXPECT_FALSE(m.GetDownloadHistoric());
    EXPECT_FALSE(m.GetReadOnly());
    EXPECT_TRUE(m.DBStoredInHomeDir() && m.IsLockedByUs() && m.IsOutOfSync() && m.IsMonitored() &&
                m.IsMultiUser());
    EXPECT_EQ(m.GetStreamType(), 2u);
    EXPECT_EQ(m.GetStreamDataID(), 77u);
    EXPECT_EQ(m.GetVersion(), 0x4321);
    EXPECT_EQ(m.GetFriendlyName(), CString(L"Büro"));
    EXPECT_EQ(m.GetProjectsPath(), CString(L"a/b"));
    EXPECT_EQ(m.GetRootPath(), CString(L"src"));
    EXPECT_GE(m.GetLastSubmitTime().GetUTC(), before);
    EXPECT_LE(m.GetLastSubmitTime().GetUTC(), before + 5);
    EXPECT_GE(m.GetLastSyncTime().GetUTC(), before);

    // Stored bytes: version big-endian in two bytes, flags one byte.
    unsigned char version[2] = {};
    // Property 9 holds the version. The last value set was 0x4321, so the high byte 0x43 comes
    // first and 0x21 second, whatever the byte order of the machine.
    ASSERT_TRUE(m.Props.FindProperty(9, version, 2));
    EXPECT_EQ(version[0], 0x43);
    EXPECT_EQ(version[1], 0x21);

    // A value of the wrong width reads as the default; bad UTF-8 in a text is an error.
    TMappingRecord odd;
    // Two bytes are stored where the getters expect another width. Taking the first byte would
    // give 0, and reading both would give 1 or 256; none of these is the stream type's default 6,
    // and a flag read from the first byte would be false instead of true.
    const unsigned char wide[2] = {0, 1};
    odd.Props.AddProperty(2, wide, 2);
    odd.Props.AddProperty(10, wide, 2);
    // The byte 0xff never occurs in UTF-8. Adding the raw bytes must pass without an exception;
    // the error is raised when the getter decodes them.
    const unsigned char bad[3] = {0xff, 0xfe, 0};
    odd.Props.AddProperty(5, bad, 3);
    EXPECT_TRUE(odd.GetDownloadHistoric());
    EXPECT_EQ(odd.GetStreamType(), 6u);
    EXPECT_THROW(odd.GetFriendlyName(), VCM::EBufferEncodingError);
}

namespace
{

// Parses the texts in order. Expected values in the tests below are passed through here too, so
// both sides of a comparison have had the same parsing and generating.
CArray<CFilePath> Paths(std::initializer_list<const wchar_t*> texts)
{
    CArray<CFilePath> out;
    for (const wchar_t* t : texts)
    {
        CFilePath p;
        p.Parse(CString(t));
        out.Add(p);
    }
    return out;
}

// Reads the root pairs of a mapping as generated texts: entry i of the first array belongs with
// entry i of the second, hence the check that both have the same size.
std::vector<std::pair<CString, CString>> Pairs(const TMappingRecord& m)
{
    CArray<CFilePath> s, l;
    m.GetMultiPathEntries(s, l);
    EXPECT_EQ(s.GetSize(), l.GetSize());
    std::vector<std::pair<CString, CString>> out;
    for (int i = 0; i < s.GetSize(); ++i)
        out.emplace_back(s[i].GeneratePath(), l[i].GeneratePath());
    return out;
}

} // namespace

TEST(VDBConnectTables, MappingRootPairs)
{
    // Legacy mapping: one pair from property 0 (or the empty path) and Path.
    TMappingRecord legacy;
    legacy.Path = CString(L"/home/u/ws");
    auto pairs = Pairs(legacy);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_TRUE(pairs[0].first.empty());
    CFilePath expectLocal;
    expectLocal.Parse(legacy.Path);
    EXPECT_EQ(pairs[0].second, expectLocal.GeneratePath());
    // Now the first half of the pair is the root path that was set, while the count stays at one:
    // setting it replaces the empty path and adds no second pair.
    legacy.SetRootPath(CString(L"trunk/src"));
    pairs = Pairs(legacy);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].first, Paths({L"trunk/src"})[0].GeneratePath());

    // Five pairs, then three written over them: readers see three.
    TMappingRecord m;
    // Once pairs are stored, Path must no longer contribute one: the count below is 5, not 6.
    m.Path = CString(L"/ignored");
    m.SetMultiPathEntries(Paths({L"a", L"b", L"c", L"d", L"e"}),
                          Paths({L"/l/a", L"/l/b", L"/l/c", L"/l/d", L"/l/e"}));
    EXPECT_EQ(Pairs(m).size(), 5u);
    // The leftovers "d" and "e" of the longer list must not reappear. Looking at the last pair,
    // index 2, also shows that "z" is still matched with "/l/z".
    m.SetMultiPathEntries(Paths({L"x", L"y", L"z"}), Paths({L"/l/x", L"/l/y", L"/l/z"}));
    pairs = Pairs(m);
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[2].first, Paths({L"z"})[0].GeneratePath());
    EXPECT_EQ(pairs[2].second, Paths({L"/l/z"})[0].GeneratePath());

    // Pair 2 with only its even id ends the list at two pairs.
    TMappingRecord half;
    half.SetMultiPathEntries(Paths({L"a", L"b"}), Paths({L"/a", L"/b"}));
    // A pair takes two neighbouring identifiers, the even one first: 8000 + 2 * 2 = 8004 for pair
    // 2, counted from zero. Without its partner 8005 the pair is incomplete and must not be
    // returned.
    half.Props.SetProperty(static_cast<unsigned short>(8004), CString(L"c"));
    EXPECT_EQ(Pairs(half).size(), 2u);

    // Arrays of different lengths are refused before anything is stored.
    TMappingRecord refused;
    const size_t before = refused.Props.GetSize();
    // Two paths against one. Pair 0 would be complete, so the unchanged size shows that the
    // lengths are compared first and not when pair 1 turns out to lack its partner.
    EXPECT_THROW(refused.SetMultiPathEntries(Paths({L"a", L"b"}), Paths({L"/a"})),
                 EArrayIndexOutOfRange);
    EXPECT_EQ(refused.Props.GetSize(), before);
}
