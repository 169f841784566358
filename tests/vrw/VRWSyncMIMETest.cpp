/*
 * Tests how SyncMIMETbl() brings the workspace's file-type table in line with a server's list,
 * without any network. A fake list hands out records from memory, counts the walks begun and can
 * break off at a chosen point. The fixture fills the table and the fake with lists that differ,
 * and the tests then compare the table, the stored version and the messages shown after each sync.
 */
#include "vrw/VRWWorkspaceFixture.h"

#include "vrw/VRWServerFileTypes.h"

#include <map>

using namespace TARNIX;
using namespace TARNIX::TEST;
using TARNIX::VCM::CString;
using TARNIX::VRW::CWorkspace;
using TARNIX::VRW::CWorkspacePtr;

namespace
{

class EListBroken : public EBaseException
{
public:
    CString GetErrorMessage() const override { return CString(L"the list broke off"); }
};

// The server's list: records in order; fails after failAfter records when that is not -1.
class CFakeServerTypes final : public VRW::IServerFileTypes
{
public:
    virtual ~CFakeServerTypes() = default;
    bool GetFirstType(VDB::TMIMERecord& record) override
    {
        ++m_nWalks;
        // Rewinding here lets one fake serve several syncs; the first record then comes by the
        // same path as the others, failure included.
        m_nNext = 0;
        return GetNextType(record);
    }
    bool GetNextType(VDB::TMIMERecord& record) override
    {
        // Tested before the end of the list, so a limit equal to the list's length throws instead
        // of ending normally. With a limit of 2 and three types, two calls succeed and the third
        // throws.
        if (m_nFailAfter >= 0 && m_nNext >= static_cast<size_t>(m_nFailAfter))
            throw EListBroken();
        if (m_nNext >= m_aTypes.size())
            return false;
        record = m_aTypes[m_nNext++];
        return true;
    }

    std::vector<VDB::TMIMERecord> m_aTypes; // the list
    int m_nFailAfter = -1;                  // records given before the list breaks off
    int m_nWalks = 0;                       // walks begun
    size_t m_nNext = 0;                     // next record to give
};

VDB::TMIMERecord Type(const wchar_t* name, const wchar_t* description)
{
    VDB::TMIMERecord record;
    record.Type = name;
    record.Description = description;
    return record;
}

// The two lists cover each outcome of a sync: a/a changes, b/b goes, c/c stays the same and d/d is
// added.
class SyncMIMETest : public CWorkspaceFixture
{
protected:
    void SetUp() override
    {
        CWorkspaceFixture::SetUp();
        m_pHandle = std::make_unique<CWorkspacePtr>(&MakeWorkspace(ENGINE_SQLITE));
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TMIMERecord> it(&DB().GetMIMETable(), 0, &txn);
        for (const auto& record :
             {Type(L"a/a", L"old"), Type(L"b/b", L"gone"), Type(L"c/c", L"same")})
        {
            // The elements of an initializer list are const, while Add() takes a pointer to a
            // record it may change, hence the copy.
            VDB::TMIMERecord copy = record;
            it.Add(&copy);
        }
        it.Close();
        txn.Commit();
        m_oServer.m_aTypes = {Type(L"a/a", L"new"), Type(L"c/c", L"same"), Type(L"d/d", L"added")};
    }
    void TearDown() override
    {
        m_pHandle.reset();
        CWorkspaceFixture::TearDown();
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
    // Gives the stored list version, or -1 when the config record or the property is absent. The
    // int return type keeps -1 apart from the whole unsigned short range.
    int Version()
    {
        VDB::CIterator<VDB::TReposConfigRecord> it(&DB().GetConfigTable(), 0, nullptr);
        VDB::TReposConfigRecord config;
        unsigned short version = 0;
        if (!it.GetFirst(&config) ||
            !VRW::GetConfigProperty16(config, VRW::WSCONFIG_MIME_VERSION, version))
            return -1;
        return version;
    }

    std::unique_ptr<CWorkspacePtr> m_pHandle;
    CFakeServerTypes m_oServer;
};

const std::map<std::wstring, std::wstring> kBefore = {
    {L"a/a", L"old"}, {L"b/b", L"gone"}, {L"c/c", L"same"}};
const std::map<std::wstring, std::wstring> kAfter = {
    {L"a/a", L"new"}, {L"c/c", L"same"}, {L"d/d", L"added"}};

} // namespace

TEST_F(SyncMIMETest, NewVersionBringsTheTableInLine)
{
    // Looking up a type first makes the database load its list, so a sync that left the old list
    // in memory would be noticed at the d/d look-up below.
    EXPECT_EQ(DB().GetMIMERecordFromType(L"b/b")->Type, L"b/b"); // loaded before the sync
    Workspace().SyncMIMETbl(3, nullptr, &m_oServer);
    EXPECT_EQ(Table(), kAfter);
    EXPECT_EQ(Version(), 3);
    // The loaded list was emptied and is read again.
    EXPECT_EQ(DB().GetMIMERecordFromType(L"d/d")->Type, L"d/d");

    // The same version again asks nothing of the server.
    m_oServer.m_aTypes.clear();
    // The fake is now empty, so a second walk would show twice: as a count of 2 and as a change in
    // the table.
    Workspace().SyncMIMETbl(3, nullptr, &m_oServer);
    EXPECT_EQ(m_oServer.m_nWalks, 1);
    EXPECT_EQ(Table(), kAfter);
}

// A list that breaks off, or none at all, leaves the table and its version as they were, so
// the next update tries again.
TEST_F(SyncMIMETest, FailuresLeaveTheOldVersion)
{
    // The break comes after a/a with its new description and c/c have been handed over, so an
    // unchanged table shows that records are not applied as they arrive.
    m_oServer.m_nFailAfter = 2;
    Workspace().SyncMIMETbl(3, nullptr, &m_oServer);
    EXPECT_TRUE(WasShown(L"E0368"));
    EXPECT_EQ(Table(), kBefore);
    EXPECT_EQ(Version(), -1);

    Workspace().SyncMIMETbl(3, nullptr, nullptr);
    EXPECT_TRUE(WasShown(L"E0370"));
    EXPECT_EQ(Version(), -1);

    m_oServer.m_nFailAfter = -1;
    // Version 3 once more: it succeeds because neither failed attempt stored that number, which
    // would have made this call skip the server.
    Workspace().SyncMIMETbl(3, nullptr, &m_oServer);
    EXPECT_EQ(Table(), kAfter);
    EXPECT_EQ(Version(), 3);

    // Without a config record there is nowhere to keep the version.
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TReposConfigRecord> it(&DB().GetConfigTable(), 0, &txn);
        VDB::TReposConfigRecord config;
        ASSERT_TRUE(it.GetFirst(&config, true));
        it.Delete(&config);
        it.Close();
        txn.Commit();
    }
    // Version 4 differs from the 3 synced before, and the config record that held the version has
    // just been deleted.
    Workspace().SyncMIMETbl(4, nullptr, &m_oServer);
    EXPECT_TRUE(WasShown(L"E0369"));
}
