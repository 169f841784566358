// The user issue tables in a connection database of the test's own: rows of one connection
// and repository beside others', texts cut within their columns, one change holding the
// database attached, the display texts, and the issue types.

#include "vro/VROUserIssueEnum.h"
#include "VROListFixture.h"
#include "common/TestConnectionProxy.h"
#include "vcm/VCMProperties.h"
#include "vdb/VDBDatabase.h"
#include "vdb/VDBIssueTypes.h"
#include "vrm/VRMConnectDBFixture.h"
#include "vro/VROIssueEnum.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

class CIDProxy : public CTestConnectionProxy
{
public:
    explicit CIDProxy(unsigned int id) : m_nID(id) {}
    unsigned int GetConnectionID() const override { return m_nID; }
    unsigned int m_nID; // the connection's row
};

// The issue lists as a table: type 3 shows field 1, a custom field of Low;Medium;High; type
// 4 shows field 2, a text; type 5 has no display field.
class CTexts final : public VRO::IUserIssueTexts
{
public:
    bool FindDisplayField(unsigned int typeID, VRO::TIssueField& field) override
    {
        if (typeID != 3 && typeID != 4)
            return false;
        field.ID = typeID - 2;
        field.ValueType = typeID == 3 ? VDB::kIssueValueCustom : VDB::kIssueValueText;
        field.CustomValues = VCM::CString(L"Low;Medium;High");
        return true;
    }
    bool FindState(unsigned int stateID, VRO::TIssueState& state) override
    {
        state.ID = stateID;
        state.Name = VCM::CString(L"open");
        state.Image = 7;
        return stateID == 1;
    }
    bool FindOwnerName(unsigned int ownerID, VCM::CString& name) override
    {
        name = VCM::CString(ownerID == 20 ? L"devs" : L"ann");
        return ownerID == 10 || ownerID == 20;
    }
};

std::wstring Repeat(const wchar_t* text, int n)
{
    std::wstring out;
    for (int i = 0; i < n; ++i)
        out += text;
    return out;
}

VRO::TIssue Issue(unsigned int id, unsigned int type, const std::wstring& value)
{
    VRO::TIssue issue;
    issue.ID = id;
    issue.TypeID = type;
    issue.Reference = VCM::CString(L"BUG-") + VCM::CString().Format(L"%u", id);
    issue.StateID = 1;
    issue.OwnerID = 10;
    issue.SetFieldValue(type - 2, VCM::CString(value.c_str()));
    return issue;
}

// An issue list as the server's messages fill it; `complete`: its end arrived.
VCM::TObjectInvokeRef<VRO::CIssueEnum> IssueList(const std::vector<TPeerIssue>& issues,
                                                 bool complete)
{
    VCM::TObjectInvokeRef<VRO::CIssueEnum> list(new VRO::CIssueEnum(nullptr, 9));
    auto deliver = [&list](unsigned short code, const std::string& body)
    {
        VCM::CBuffer msg = MakeMsg(body);
        msg.SetHandle(9);
        msg.SetMsgCode(code);
        msg.Rewind();
        list->OnRxMsg(msg);
    };
    deliver(VRO::ISSUE_MSG_CLEAR, "");
    for (const TPeerIssue& issue : issues)
        deliver(VRO::ISSUE_MSG_RECORD, PeerIssue(issue, false));
    if (complete)
        deliver(VRO::ISSUE_MSG_END, "");
    return list;
}

} // namespace

// Each case on a new SQLite database and on an older one of the native engine, which the
// connection database keeps opening natively.
class VROUserIssueEnum : public CConnectDBTest, public testing::WithParamInterface<bool>
{
protected:
    VRM::CConnectDB& MakeConnectDB()
    {
        if (GetParam())
        {
            ::mkdir(m_tHome.Sub("db").c_str(), 0700);
            VCM::CString connection = VCM::CString(L"type=native;path=") + Wide(DBBase()) +
                                      L";create=1;truncatelog=1;nobinaries=1";
            std::unique_ptr<VDB::CDatabase> native(
                VDB::CDatabaseFactory::Create(connection.wc_str()));
            EXPECT_TRUE(native);
            native.reset();
            EXPECT_GE(ModeOf(DBBase() + ".tdf"), 0);
        }
        return CConnectDBTest::MakeConnectDB();
    }

    VCM::TObjectInvokeRef<CIDProxy> m_pOurs{new CIDProxy(1)};
    VCM::TObjectInvokeRef<CIDProxy> m_pOther{new CIDProxy(2)};
    CTexts m_oTexts;
};

// Rows of this connection and repository only; long non-ASCII texts are stored cut at a
// character, the list keeps them whole, and a cut text still counts as up to date.
TEST_P(VROUserIssueEnum, RowsTextsAndOtherConnections)
{
    VRM::CConnectDB& db = MakeConnectDB();
    const std::wstring longText = Repeat(L"\u00e4", 300);
    {
        VRO::CUserIssueEnum other(m_pOther.GetObject(), 5, &db, &m_oTexts);
        ASSERT_TRUE(other.BeginChanges());
        VRO::TUserIssue row;
        ASSERT_TRUE(other.CreateUserIssue(row, Issue(1, 4, L"theirs")));
        EXPECT_TRUE(other.AddIssue(row));
        EXPECT_TRUE(other.FinaliseChanges());
    }
    VRO::CUserIssueEnum ours(m_pOurs.GetObject(), 5, &db, &m_oTexts);
    ASSERT_TRUE(ours.Initialise());
    VRO::TUserIssue row;
    EXPECT_FALSE(ours.GetFirst(row));
    ASSERT_TRUE(ours.BeginChanges());
    const VRO::TIssue issue = Issue(2, 4, longText);
    ASSERT_TRUE(ours.CreateUserIssue(row, issue));
    row.IssueRef = VCM::CString(Repeat(L"\u4e2d", 100).c_str());
    row.Owner = row.State = row.IssueRef;
    EXPECT_EQ(row.Image, static_cast<VDB::TIssueImage>(7));
    EXPECT_TRUE(ours.AddIssue(row));
    VRO::TUserIssue cached;
    ASSERT_TRUE(ours.GetByID(2, cached));
    EXPECT_EQ(cached.Description.length(), 300u);
    VRO::TUserIssue absent;
    absent.IssueID = 9;
    EXPECT_FALSE(ours.UpdateIssue(absent));
    EXPECT_TRUE(ours.FinaliseChanges());

    ASSERT_TRUE(ours.Initialise());
    ASSERT_TRUE(ours.GetFirst(row));
    EXPECT_EQ(row.Description, VCM::CString(Repeat(L"\u00e4", 127).c_str()));
    EXPECT_EQ(row.Owner, VCM::CString(Repeat(L"\u4e2d", 85).c_str()));
    EXPECT_FALSE(ours.GetNext(row));
    EXPECT_TRUE(ours.HasUserIssueChanged(row, issue));
    VRO::TIssue moved = issue;
    moved.OwnerID = 20;
    EXPECT_FALSE(ours.HasUserIssueChanged(row, moved));

    VRO::CUserIssueEnum theirs(m_pOther.GetObject(), 5, &db, &m_oTexts);
    ASSERT_TRUE(theirs.Initialise());
    ASSERT_TRUE(theirs.GetFirst(row));
    EXPECT_EQ(row.Description, VCM::CString(L"theirs"));
    // The engine asked for is the one that holds the rows.
    EXPECT_EQ(ModeOf(DBBase() + ".db") >= 0, !GetParam());
}

// A change holds the database attached from its start to its end, whatever other guards do;
// a cancelled change writes nothing.
TEST_P(VROUserIssueEnum, OneChangeHoldsTheDatabaseAttached)
{
    VRM::CConnectDB& db = MakeConnectDB();
    VRO::CUserIssueEnum ours(m_pOurs.GetObject(), 5, &db, &m_oTexts);
    ASSERT_TRUE(ours.BeginChanges());
    {
        VRM::CConnectDBAutoAttach other(&db);
    }
    EXPECT_TRUE(db.IsDBAttached());
    VRO::TUserIssue row;
    ASSERT_TRUE(ours.CreateUserIssue(row, Issue(3, 4, L"x")));
    EXPECT_TRUE(ours.AddIssue(row));
    EXPECT_TRUE(ours.CancelChanges());
    EXPECT_FALSE(ours.AddIssue(row));
    ASSERT_TRUE(ours.Initialise());
    EXPECT_FALSE(ours.GetFirst(row));
    ASSERT_TRUE(ours.BeginChanges());
    row.ActiveMappingID = 7;
    EXPECT_TRUE(ours.AddIssue(row));
    VRO::TUserIssue idle;
    ASSERT_TRUE(ours.CreateUserIssue(idle, Issue(4, 4, L"y")));
    EXPECT_TRUE(ours.AddIssue(idle));
    EXPECT_TRUE(ours.DeleteIssue(4));
    EXPECT_FALSE(ours.DeleteIssue(4));
    EXPECT_TRUE(ours.AddIssue(idle));
    EXPECT_TRUE(ours.FinaliseChanges());
    ASSERT_TRUE(ours.InitialiseForMapping(7));
    ASSERT_TRUE(ours.GetFirst(row));
    EXPECT_EQ(row.IssueID, 3u);
    EXPECT_FALSE(ours.GetNext(row));
}

// The rows of one mapping come in issue order, whatever order they were added in and
// whoever else holds rows of that mapping number; a row another object deleted still leaves
// the list, and a lookup that misses leaves the last row in its output.
TEST_P(VROUserIssueEnum, MappingRowsAndRowsGoneElsewhere)
{
    VRM::CConnectDB& db = MakeConnectDB();
    auto add = [&](VRO::CUserIssueEnum& list, unsigned int id, unsigned int mapping)
    {
        VRO::TUserIssue row;
        ASSERT_TRUE(list.CreateUserIssue(row, Issue(id, 4, L"x")));
        row.ActiveMappingID = mapping;
        EXPECT_TRUE(list.AddIssue(row));
    };
    {
        VRO::CUserIssueEnum other(m_pOther.GetObject(), 5, &db, &m_oTexts);
        VRO::CUserIssueEnum otherRepos(m_pOurs.GetObject(), 6, &db, &m_oTexts);
        ASSERT_TRUE(other.BeginChanges());
        add(other, 1, 7);
        EXPECT_TRUE(other.FinaliseChanges());
        ASSERT_TRUE(otherRepos.BeginChanges());
        add(otherRepos, 2, 7);
        EXPECT_TRUE(otherRepos.FinaliseChanges());
    }
    VRO::CUserIssueEnum ours(m_pOurs.GetObject(), 5, &db, &m_oTexts);
    ASSERT_TRUE(ours.BeginChanges());
    for (unsigned int id : {9u, 3u, 5u})
        add(ours, id, 7);
    add(ours, 4, 0);
    add(ours, 8, 70);
    EXPECT_TRUE(ours.FinaliseChanges());

    ASSERT_TRUE(ours.InitialiseForMapping(7));
    std::vector<unsigned int> ids;
    VRO::TUserIssue row;
    for (bool more = ours.GetFirst(row); more; more = ours.GetNext(row))
        ids.push_back(row.IssueID);
    EXPECT_EQ(ids, (std::vector<unsigned int>{3, 5, 9}));

    ASSERT_TRUE(ours.Initialise());
    EXPECT_FALSE(ours.GetByID(42, row));
    EXPECT_EQ(row.IssueID, 9u);
    {
        VRO::CUserIssueEnum again(m_pOurs.GetObject(), 5, &db, &m_oTexts);
        ASSERT_TRUE(again.Initialise());
        ASSERT_TRUE(again.BeginChanges());
        EXPECT_TRUE(again.DeleteIssue(5));
        EXPECT_TRUE(again.FinaliseChanges());
    }
    ASSERT_TRUE(ours.BeginChanges());
    EXPECT_FALSE(ours.DeleteIssue(5));
    EXPECT_FALSE(ours.GetByID(5, row));
    EXPECT_TRUE(ours.FinaliseChanges());
    ASSERT_TRUE(ours.Initialise());
    ids.clear();
    for (bool more = ours.GetFirst(row); more; more = ours.GetNext(row))
        ids.push_back(row.IssueID);
    EXPECT_EQ(ids, (std::vector<unsigned int>{3, 4, 8, 9}));
}

// A sync in one change on either engine: the rows become the list's; a list that never came
// whole deletes nothing.
TEST_P(VROUserIssueEnum, SyncWithAnIssueList)
{
    VRM::CConnectDB& db = MakeConnectDB();
    auto listOf = [](const std::vector<uint32_t>& ids, bool complete)
    {
        std::vector<TPeerIssue> issues;
        for (uint32_t id : ids)
            issues.push_back({id, "BUG-" + std::to_string(id), 4, 1, 10, 0, "", false, false});
        return IssueList(issues, complete);
    };
    VRO::CUserIssueEnum ours(m_pOurs.GetObject(), 5, &db, &m_oTexts);
    auto ids = [&]
    {
        std::vector<unsigned int> out;
        VRO::TUserIssue row;
        EXPECT_TRUE(ours.Initialise());
        for (bool more = ours.GetFirst(row); more; more = ours.GetNext(row))
            out.push_back(row.IssueID);
        return out;
    };
    EXPECT_TRUE(ours.SyncWithIssues(*listOf({3, 1, 2}, true).GetObject()));
    EXPECT_EQ(ids(), (std::vector<unsigned int>{1, 2, 3}));
    EXPECT_TRUE(ours.SyncWithIssues(*listOf({2, 4}, true).GetObject()));
    EXPECT_EQ(ids(), (std::vector<unsigned int>{2, 4}));
    // An incomplete list walks as empty: every row would go.
    EXPECT_FALSE(ours.SyncWithIssues(*listOf({5}, false).GetObject()));
    EXPECT_EQ(ids(), (std::vector<unsigned int>{2, 4}));
}

// The walk that names the rows in place gives the rows of the copying walk, in its order, after
// a sync that added, rewrote and deleted rows; a walk begun again starts at the first row.
TEST_P(VROUserIssueEnum, TheRowsNamedInPlaceAreTheRowsCopied)
{
    VRM::CConnectDB& db = MakeConnectDB();
    VRO::CUserIssueEnum ours(m_pOurs.GetObject(), 5, &db, &m_oTexts);
    EXPECT_EQ(ours.GetFirstRow(), nullptr);
    EXPECT_TRUE(ours.SyncWithIssues(*IssueList({{3, "BUG-3", 4, 1, 10, 0, "", false, false},
                                                {1, "BUG-1", 4, 1, 10, 0, "", false, false},
                                                {2, "BUG-2", 4, 1, 10, 0, "", false, false}},
                                               true)
                                         .GetObject()));
    EXPECT_TRUE(ours.SyncWithIssues(*IssueList({{2, "BUG-2", 4, 1, 20, 0, "", false, false},
                                                {4, "BUG-4", 3, 1, 10, 0, "1", false, false},
                                                {3, "BUG-3", 4, 1, 10, 0, "", false, false}},
                                               true)
                                         .GetObject()));
    std::vector<VRO::TUserIssue> copied;
    VRO::TUserIssue row;
    for (bool more = ours.GetFirst(row); more; more = ours.GetNext(row))
        copied.push_back(row);
    ASSERT_EQ(copied.size(), 3u);
    for (int pass = 0; pass < 2; ++pass)
    {
        std::vector<VRO::TUserIssue> named;
        for (const VRO::TUserIssue* at = ours.GetFirstRow(); at; at = ours.GetNextRow())
            named.push_back(*at);
        ASSERT_EQ(named.size(), copied.size()) << "pass " << pass;
        for (size_t i = 0; i < named.size(); ++i)
            EXPECT_TRUE(named[i] == copied[i]) << "pass " << pass << ", row " << i;
    }
    EXPECT_EQ(ours.GetNextRow(), nullptr);
}

// An issue whose type changed keeps one row, stored under its new type, and the next syncs
// succeed: the row is keyed by the type, so an update in place could never find it.
TEST_P(VROUserIssueEnum, AnIssueThatChangesItsTypeMovesItsRow)
{
    VRM::CConnectDB& db = MakeConnectDB();
    auto listOf = [](uint32_t type, const std::string& field1)
    {
        return IssueList({{1, "BUG-1", type, 1, 10, 0, field1, false, false},
                          {2, "BUG-2", 4, 1, 10, 0, "", false, false}},
                         true);
    };
    auto stored = [&]
    {
        // A fresh table reads what the database holds.
        VRO::CUserIssueEnum fresh(m_pOurs.GetObject(), 5, &db, &m_oTexts);
        EXPECT_TRUE(fresh.Initialise());
        std::vector<std::pair<unsigned int, unsigned int>> out; // issue ID, type ID
        VRO::TUserIssue row;
        for (bool more = fresh.GetFirst(row); more; more = fresh.GetNext(row))
            out.emplace_back(row.IssueID, row.TypeID);
        return out;
    };
    using TRows = std::vector<std::pair<unsigned int, unsigned int>>;
    VRO::CUserIssueEnum ours(m_pOurs.GetObject(), 5, &db, &m_oTexts);
    EXPECT_TRUE(ours.SyncWithIssues(*listOf(4, "").GetObject()));
    EXPECT_EQ(stored(), (TRows{{1, 4}, {2, 4}}));
    EXPECT_TRUE(ours.SyncWithIssues(*listOf(3, "1").GetObject()));
    EXPECT_EQ(stored(), (TRows{{1, 3}, {2, 4}}));
    EXPECT_TRUE(ours.SyncWithIssues(*listOf(3, "1").GetObject()));
    EXPECT_EQ(stored(), (TRows{{1, 3}, {2, 4}}));
    // And back, by a fresh table as a later start of the program makes it.
    VRO::CUserIssueEnum later(m_pOurs.GetObject(), 5, &db, &m_oTexts);
    EXPECT_TRUE(later.SyncWithIssues(*listOf(4, "").GetObject()));
    EXPECT_EQ(stored(), (TRows{{1, 4}, {2, 4}}));
}

// Rounds of random lists against a map of what the table must hold: new issues come, changed
// owners are rewritten and keep where the user made them active, issues no longer listed go;
// after each sync the rows in memory answer updates and deletes by ID as the stored ones do.
TEST_P(VROUserIssueEnum, SyncRoundsAgainstAModel)
{
    VRM::CConnectDB& db = MakeConnectDB();
    std::mt19937 random(129);
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> model; // ID -> owner, active mapping
    VRO::CUserIssueEnum ours(m_pOurs.GetObject(), 5, &db, &m_oTexts);
    auto stored = [&]
    {
        std::map<uint32_t, std::pair<uint32_t, uint32_t>> out;
        VRO::CUserIssueEnum fresh(m_pOurs.GetObject(), 5, &db, &m_oTexts);
        EXPECT_TRUE(fresh.Initialise());
        VRO::TUserIssue row;
        for (bool more = fresh.GetFirst(row); more; more = fresh.GetNext(row))
            out[row.IssueID] = {row.OwnerID, row.ActiveMappingID};
        return out;
    };
    for (int round = 0; round < 12; ++round)
    {
        std::vector<uint32_t> ids;
        for (uint32_t id = 1; id <= 60; ++id)
            if (random() % 3 != 0)
                ids.push_back(id);
        std::shuffle(ids.begin(), ids.end(), random);
        std::vector<TPeerIssue> issues;
        std::map<uint32_t, std::pair<uint32_t, uint32_t>> next;
        for (uint32_t id : ids)
        {
            const uint32_t owner = random() % 2 ? 10 : 20;
            issues.push_back({id, "BUG-" + std::to_string(id), 4, 1, owner, 0, "", false, false});
            const auto was = model.find(id);
            next[id] = {owner, was == model.end() ? 0 : was->second.second};
        }
        VCM::TObjectInvokeRef<VRO::CIssueEnum> list = IssueList(issues, true);
        ASSERT_TRUE(ours.SyncWithIssues(*list.GetObject())) << "round " << round;
        model = next;
        ASSERT_EQ(stored(), model) << "round " << round;

        // Straight after the sync: one row made active, one deleted, by ID.
        ASSERT_TRUE(ours.BeginChanges());
        const uint32_t active = ids[static_cast<size_t>(round) % ids.size()];
        const uint32_t gone = ids[(static_cast<size_t>(round) + 7) % ids.size()];
        VRO::TUserIssue row;
        ASSERT_TRUE(ours.CreateUserIssue(row, Issue(active, 4, L"")));
        row.OwnerID = model[active].first;
        row.Owner = VCM::CString(row.OwnerID == 20 ? L"devs" : L"ann");
        row.ActiveMappingID = 100 + static_cast<uint32_t>(round);
        EXPECT_TRUE(ours.UpdateIssue(row));
        model[active].second = row.ActiveMappingID;
        if (gone != active)
        {
            EXPECT_TRUE(ours.DeleteIssue(gone));
            EXPECT_FALSE(ours.DeleteIssue(gone));
            model.erase(gone);
        }
        EXPECT_TRUE(ours.FinaliseChanges());
        ASSERT_EQ(stored(), model) << "round " << round;
    }
}

TEST_P(VROUserIssueEnum, DisplayTexts)
{
    VRM::CConnectDB& db = MakeConnectDB();
    VRO::CUserIssueEnum ours(m_pOurs.GetObject(), 5, &db, &m_oTexts);
    struct TCase
    {
        unsigned int m_nType;
        const wchar_t* m_szStored;
        const wchar_t* m_szShown;
    };
    const TCase cases[] = {
        {3, L"1", L"Medium"}, {3, L"0", L"Low"},
        {3, L"", L"Low"},     {3, L"-2", L"Low"},
        {3, L"7", L"7"},      {5, L"x", L"[Display Field not set for Issue Type]"},
    };
    for (const TCase& c : cases)
    {
        VRO::TUserIssue row;
        EXPECT_TRUE(ours.CreateUserIssue(row, Issue(1, c.m_nType, c.m_szStored)));
        EXPECT_EQ(row.Description, VCM::CString(c.m_szShown)) << c.m_szStored;
    }
    VRO::TIssue group = Issue(1, 4, L"x");
    group.OwnerID = 20;
    VRO::TUserIssue row;
    EXPECT_TRUE(ours.CreateUserIssue(row, group));
    EXPECT_EQ(row.Owner, VCM::CString(L"devs"));
    group.OwnerID = 30;
    EXPECT_FALSE(ours.CreateUserIssue(row, group));
}

// An issue is up to date with a row exactly when its display text, cut as the row's column
// cuts it, is the row's: whatever bytes the field holds (plain, multi-byte up to the cut and
// across it, a token to expand, a chosen value, bytes that are no UTF-8, an end inside,
// nothing) and whatever the row holds. The answer is checked against the display text itself.
TEST_P(VROUserIssueEnum, AnIssueIsUpToDateExactlyWhenItsCutDisplayTextIsTheRows)
{
    VRM::CConnectDB& db = MakeConnectDB();
    VRO::CUserIssueEnum ours(m_pOurs.GetObject(), 5, &db, &m_oTexts);
    const std::string euro = "\xE2\x82\xAC";        // 3 bytes
    const std::string clef = "\xF0\x9D\x84\x9E";    // 4 bytes
    const std::string a254 = std::string(254, 'a'); // a 3-byte character then crosses 255
    const std::string a253 = std::string(253, 'a');
    struct TField
    {
        unsigned int m_nType;
        std::string m_strBytes; // the field's value as stored; empty: no value at all
    };
    const TField fields[] = {
        {4, "Issue number 1"},
        {4, ""},
        {4, "caf\xC3\xA9 " + euro + clef},
        {4, a254 + euro},
        {4, a253 + euro + "b"},
        {4, std::string(255, 'b')},
        {4, std::string(300, 'b')},
        {4, a254 + "\xC3\xA9"},
        {4, "100% sure"},
        {4, "os %OS% here"},
        {4, std::string("end\0after", 9)},
        {4, "bad \xC3(\x28"},
        {4, "overlong \xC0\xAF"},
        {4, "surrogate \xED\xA0\x80"},
        {3, "1"},
        {3, "7"},
        {5, "anything"},
    };
    std::vector<VCM::CString> rows = {L"",
                                      L"Issue number 1",
                                      L"Issue number 2",
                                      L"Issue number 1 and more",
                                      L"Medium",
                                      L"7",
                                      L"100% sure",
                                      L"end",
                                      VCM::CString(Repeat(L"b", 255).c_str()),
                                      VCM::CString(Repeat(L"b", 254).c_str()),
                                      VCM::CString(Repeat(L"b", 300).c_str()),
                                      VCM::CString(Repeat(L"a", 254).c_str()),
                                      VCM::CString(Repeat(L"a", 253).c_str())};
    for (const TField& f : fields)
    {
        VRO::TIssue issue = Issue(1, f.m_nType, L"");
        issue.FieldValues = VCM::CProperties();
        if (!f.m_strBytes.empty())
            issue.FieldValues.AddProperty(static_cast<unsigned short>(f.m_nType - 2),
                                          f.m_strBytes.data(), f.m_strBytes.size());
        VCM::CString shown;
        const bool known = ours.GetDisplayValue(issue, shown);
        std::vector<VCM::CString> against = rows;
        against.push_back(shown);
        against.push_back(VDB::CutToUtf8Bytes(shown, 255));
        for (const VCM::CString& text : against)
        {
            VRO::TUserIssue row;
            row.TypeID = issue.TypeID;
            row.StateID = issue.StateID;
            row.OwnerID = issue.OwnerID;
            row.Description = text;
            const bool expected = known && VDB::SameWithinUtf8Bytes(shown, text, 255);
            EXPECT_EQ(ours.HasUserIssueChanged(row, issue), expected)
                << "field of " << f.m_strBytes.size() << " bytes \"" << f.m_strBytes.substr(0, 20)
                << "\", row of " << text.length() << " characters";
            row.OwnerID = 20;
            EXPECT_FALSE(ours.HasUserIssueChanged(row, issue));
        }
    }
}

// A stored type name changes; the list read before keeps the old one. Another connection's
// types stay apart.
TEST_P(VROUserIssueEnum, IssueTypes)
{
    VRM::CConnectDB& db = MakeConnectDB();
    VRO::CUserIssueTypeEnum other(m_pOther.GetObject(), &db);
    ASSERT_TRUE(other.Initialise());
    VRO::TUserIssueType type;
    type.TypeID = 1;
    type.Name = VCM::CString(L"theirs");
    EXPECT_TRUE(other.AddType(type));
    VRO::CUserIssueTypeEnum ours(m_pOurs.GetObject(), &db);
    ASSERT_TRUE(ours.Initialise());
    EXPECT_FALSE(ours.GetFirst(type));
    type.Name = VCM::CString(Repeat(L"\u20ac", 100).c_str());
    EXPECT_TRUE(ours.AddType(type));
    type.Name = VCM::CString(L"Bug");
    EXPECT_TRUE(ours.UpdateType(type));
    ASSERT_TRUE(ours.GetFirst(type));
    EXPECT_EQ(type.Name.length(), 100u);
    ASSERT_TRUE(ours.Initialise());
    ASSERT_TRUE(ours.GetFirst(type));
    EXPECT_EQ(type.Name, VCM::CString(L"Bug"));
    EXPECT_TRUE(ours.DeleteType(1));
    EXPECT_FALSE(ours.DeleteType(1));
    ASSERT_TRUE(other.Initialise());
    ASSERT_TRUE(other.GetFirst(type));
    EXPECT_EQ(type.Name, VCM::CString(L"theirs"));
}

INSTANTIATE_TEST_SUITE_P(Engines, VROUserIssueEnum, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& engine)
                         { return engine.param ? "Native" : "SQLite"; });
