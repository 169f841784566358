#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "VDBSchemaCheck.h"
#include "vdb/VDBServerTables.h"

using namespace TARNIX;
using namespace TARNIX::VDB;
using TARNIX::VCM::CString;

namespace
{

// "ID UInt32, Name String1, ..." as expected fields (all with options 0).
std::vector<TEST::TExpectedField> Fields(const char* list)
{
    static const std::map<std::string, TFieldType> types = {{"UInt8", UInt8},
                                                            {"UInt16", UInt16},
                                                            {"UInt32", UInt32},
                                                            {"String1", String1},
                                                            {"String2", String2},
                                                            {"String4", String4},
                                                            {"UInt32Array", UInt32Array},
                                                            {"SHA1", SHA1},
                                                            {"Timestamp", Timestamp},
                                                            {"FilePath", FilePath},
                                                            {"Properties", Properties},
                                                            {"Identity", Identity},
                                                            {"Integrations", Integrations}};
    static std::vector<std::wstring> names; // keeps the wide names alive for the test run
    names.reserve(1000);
    std::vector<TEST::TExpectedField> fields;
    std::stringstream in(list);
    std::string item;
    while (std::getline(in, item, ','))
    {
        std::stringstream parts(item);
        std::string name;
        std::string type;
        parts >> name >> type;
        names.emplace_back(name.begin(), name.end());
        fields.push_back({names.back().c_str(), types.at(type), 0});
    }
    return fields;
}

const char* const STREAMDATA_FIELDS =
    "StreamID UInt32, CreateFromID UInt32, ParentID UInt32, Name String1, Description String2, "
    "Type UInt8, ProjectID UInt32, VersionID UInt32, IsActive UInt8, XXXFree UInt8, "
    "CreateNewStream UInt8, OwnerID UInt32, Units UInt8, Priority UInt8, State UInt32, ";

} // namespace

TEST(VDBServerTables, SchemasAndRecordClasses)
{
    struct
    {
        std::function<CTable*()> table;
        std::function<TRecordBase*()> record;
        const wchar_t* name;
        bool autoIncrement;
        std::string fields;
        std::vector<TEST::TExpectedIndex> indexes;
        std::vector<int> nonEmptyDefaults;
    } cases[] = {
        {[] { return new CRepositoryTable; },
         [] { return new TRepositoryRecord; },
         L"repos",
         true,
         "ID UInt32, Name String1, Options UInt32, ACL UInt32Array",
         {{false, {0}, nullptr}, {false, {1}, nullptr}},
         {}},
        {[] { return new CReportTable; },
         [] { return new TReportRecord; },
         L"reports",
         true,
         "ID UInt32, ParentID UInt32, IsFolder UInt8, Name String1, Description String2, "
         "StreamID UInt32, IssueViewID UInt32, Flags UInt32, ParamType UInt16, ParamFlags UInt32, "
         "XSLT String4, IntermediaryXSLT String4, Params String4, FileExtension String2, "
         "Props Properties",
         {{false, {0}, nullptr}},
         {}},
        {[] { return new CIssueTypeTable; },
         [] { return new TIssueTypeRecord; },
         L"issue_type",
         true,
         "ID UInt32, Name String1, CreationAction UInt32, DisplayField UInt32, "
         "IssueRefFormat String1, xxxNextIssueNo UInt32, ValidChildIssueUsers UInt32Array, "
         "ValidChildIssueTypes UInt32Array, Props Properties",
         {{false, {0}, nullptr}, {false, {1}, nullptr}},
         {}},
        {[] { return new CIssueFieldTable; },
         [] { return new TIssueFieldRecord; },
         L"issue_field",
         true,
         "ID UInt32, Type UInt32, Name String1, Label String1, Default String1, ValueType UInt8, "
         "MultiLine UInt8, MaxChars UInt32, MinValue UInt32, MaxValue UInt32, Values String2, "
         "Properties Properties",
         {{false, {0}, nullptr}, {true, {1}, nullptr}},
         {}},
        {[] { return new CLockTable; },
         [] { return new TLockRecord; },
         L"locks2",
         false,
         "StreamID UInt32, FileID UInt32, ClientID UInt32, MappingID UInt32, LockType UInt32, "
         "ChangeID String1, ConflictStream UInt32, ConflictFile UInt32, ConflictRev UInt32, "
         "Path FilePath",
         {{true, {0, 1}, nullptr}, {true, {2, 3, 1}, nullptr}},
         {}},
        {[] { return new CLockTable_2005_3; },
         [] { return new TLockRecord; },
         L"locks",
         false,
         "StreamID UInt32, FileID UInt32, ClientID UInt32, MappingID UInt32, LockType UInt32, "
         "ChangeID String1, ConflictStream UInt32, ConflictFile UInt32, ConflictRev UInt32, "
         "Path FilePath",
         {{true, {0, 1}, nullptr}, {false, {2, 3, 1}, nullptr}},
         {}},
        {[] { return new CClientIdentityTable; },
         [] { return new TClientIdentityRecord; },
         L"clientidentity",
         true,
         "ID UInt32, Identity Identity, HostName String1, UserName String1, UserID UInt32, "
         "Properties Properties",
         {{false, {0}, nullptr}, {true, {1}, nullptr}, {true, {2, 3}, nullptr}},
         {}},
        {[] { return new CStreamDataTable; },
         [] { return new TStreamDataRecord; },
         L"streamdata",
         true,
         std::string("ID UInt32, ") + STREAMDATA_FIELDS + "Props Properties",
         {{false, {0}, nullptr},
          {true, {3, 14}, nullptr},
          {true, {6, 12, 14, 0}, nullptr},
          {true, {7, 8, 9, 14}, nullptr},
          {false, {3, 4}, L"_parentname"},
          {false, {1}, L"_streamid1"}},
         {6}},
        {[] { return new CStreamDataHistoryTable; },
         [] { return new TStreamDataHistoryRecord; },
         L"streamdatahistory",
         true,
         std::string("ID UInt32, UserID UInt32, Timestamp Timestamp, ChangeRef UInt32, "
                     "StreamDataID UInt32, ") +
             STREAMDATA_FIELDS + "Props Properties",
         {{false, {0}, nullptr},
          {false, {4, 0}, nullptr},
          {false, {3, 4, 0}, nullptr},
          {false, {2}, L"_timestamp_v2"}},
         {10}},
        {[] { return new CStreamXRefTable; },
         [] { return new TStreamXRefRecord; },
         L"streamxref",
         false,
         "StreamDataID UInt32, StreamID UInt32, Props Properties",
         {{false, {0}, nullptr}, {false, {1, 0}, nullptr}},
         {}},
        {[] { return new CStreamComponentTable; },
         [] { return new TStreamComponentRecord; },
         L"streamcomponents",
         true,
         "ID UInt32, SrcStreamID UInt32, SrcStreamPath FilePath, DstStreamID UInt32, "
         "DstStreamPath FilePath, Props Properties",
         {{false, {0}, nullptr}, {true, {3}, nullptr}, {true, {1}, nullptr}},
         {}},
        {[] { return new CWSChangeTable; },
         [] { return new TWSChangeRecord; },
         L"workspace_change",
         true,
         "ID UInt32, StreamID UInt32, Client Identity, Workspace Identity, Change String1, "
         "Path FilePath, Timestamp Timestamp, Description String2, Props Properties",
         {{false, {0}, nullptr}, {false, {1, 2, 3, 4}, nullptr}},
         {}},
        {[] { return new CWSChangeItemTable; },
         [] { return new TWSChangeItemRecord; },
         L"workspace_changeitem2",
         true,
         "ID UInt32, WSChange UInt32, Item UInt32, Type UInt16, LockFlags UInt32, Stream UInt32, "
         "File UInt32, Folder UInt32, Path FilePath, RenamePath FilePath, MIME String1, "
         "IsFwdDelta UInt8, IntegratedRev UInt32, LatestIntegratedRev UInt32, IsReinstate UInt8, "
         "Options UInt32, Integrations Integrations, Timestamp Timestamp, RevHash SHA1, "
         "IsCompressed UInt8, Props Properties",
         {{false, {0}, nullptr}, {false, {1, 2}, nullptr}, {true, {5, 6}, nullptr}},
         {}},
        {[] { return new CWSChangeItemActionTable; },
         [] { return new TWSChangeItemActionRecord; },
         L"workspace_changeitemaction",
         true,
         "ID UInt32, Stream UInt32, Client Identity, Workspace Identity, File UInt32, Flags UInt8, "
         "Properties Properties, Action UInt16",
         {{false, {0}, nullptr},
          {false, {1}, L"_actionsforstream"},
          {false, {}, L"_deleteallactions3"}},
         {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << CString(c.name).ToStdString());
        std::unique_ptr<CTable> table(c.table());
        std::unique_ptr<TRecordBase> record(c.record());
        TEST::ExpectSchema(*table, c.name, c.autoIncrement, Fields(c.fields.c_str()), c.indexes);
        TEST::ExpectRecordClass(*table, *record, c.nonEmptyDefaults);
    }
}

TEST(VDBServerTables, StoredQueryTexts)
{
    struct
    {
        const TIndexDef* defs;
        int position;
        const wchar_t* text;
    } cases[] = {
        {CStreamDataTable().GetIndexDefs(), 4,
         L"SELECT * FROM @prefixstreamdata\nWHERE [parentid]=@p1 AND lower([name])=lower(@p2)\n"},
        {CStreamDataTable().GetIndexDefs(), 5,
         L"SELECT * FROM @prefixstreamdata WHERE [streamid]=@p1 AND Type<>3\n"},
        {CStreamDataHistoryTable().GetIndexDefs(), 3,
         L"SELECT * FROM @prefixstreamdatahistory \nWHERE [Timestamp]>=@p1\nORDER BY Timestamp "
         L"ASC"},
        {CWSChangeItemActionTable().GetIndexDefs(), 1,
         L"SELECT * FROM @prefixworkspace_changeitemaction WHERE Stream = @p1;"},
        {CWSChangeItemActionTable().GetIndexDefs(), 2,
         L"DELETE FROM @prefixworkspace_changeitemaction;SELECT * FROM "
         L"@prefixworkspace_changeitemaction WHERE ID = 1;"},
    };
    for (const auto& c : cases)
    {
        EXPECT_STREQ(c.defs[c.position].m_pszQueryText, c.text);
        // One text serves every dialect.
        EXPECT_EQ(c.defs[c.position].m_pszQueryTextSQLite, nullptr);
    }
}

TEST(VDBServerTables, RepositoryNames)
{
    TRepositoryRecord r;
    r.SetName(L"Main", L"main_db");
    EXPECT_EQ(r.Name, CString(L"Main|main_db"));
    EXPECT_EQ(r.GetName(), CString(L"Main"));
    CString name;
    CString prefix(L"old");
    r.GetName(name, prefix);
    EXPECT_EQ(name, CString(L"Main"));
    EXPECT_EQ(prefix, CString(L"main_db"));
    r.SetName(L"Solo", L"");
    EXPECT_EQ(r.Name, CString(L"Solo"));
    r.GetName(name, prefix);
    EXPECT_EQ(name, CString(L"Solo"));
    EXPECT_TRUE(prefix.empty());
    r.Name = L"a|b|c";
    EXPECT_EQ(r.GetName(), CString(L"a"));
    r.GetName(name, prefix);
    EXPECT_EQ(prefix, CString(L"b|c"));

    struct
    {
        const wchar_t* in;
        const wchar_t* out;
    } prefixes[] = {
        {L"my repo-1", L"my_repo_1"},
        {L"ok_Name9", L"ok_Name9"},
        {L"a.b/c\\d|e", L"a_b_c_d_e"},
        {L"", L""},
    };
    for (const auto& p : prefixes)
    {
        CString text(p.in);
        TRepositoryRecord::GenReposDBPrefix(text);
        EXPECT_EQ(text, CString(p.out)) << p.in;
    }
}

TEST(VDBServerTables, EqualityLeavesOutTheNamedFields)
{
    TReportRecord a;
    TEST::FillRecord(CReportTable().GetFieldDefs(), a, 1);
    TReportRecord b(a);
    b.Params = L"other";
    b.StreamID = 99;
    EXPECT_TRUE(a == b);
    b.XSLT = L"changed";
    EXPECT_FALSE(a == b);
    b = a;
    b.Props.SetProperty(100, 5u);
    EXPECT_FALSE(a == b);

    TIssueTypeRecord t;
    EXPECT_EQ(t.GetGlobalIssueNo(), 1u);
    EXPECT_TRUE(t.GetXRCNeedsUpdate());
    EXPECT_EQ(t.GetDefaultSubmissionAction(), 0u);
    TIssueTypeRecord u(t);
    u.xxxNextIssueNo = 5;
    u.SetGlobalIssueNo(9);
    u.SetXRCNeedsUpdate(false);
    EXPECT_TRUE(t == u);
    EXPECT_EQ(u.GetGlobalIssueNo(), 9u);
    EXPECT_FALSE(u.GetXRCNeedsUpdate());
    u.ValidChildIssueTypes.Add(3);
    EXPECT_FALSE(t == u);

    TIssueFieldRecord f;
    EXPECT_TRUE(f.GetVisibilityFieldCondition().empty());
    TIssueFieldRecord g(f);
    g.SetVisibilityFieldCondition(L"Status == \"Open\"");
    g.SetModifyFieldCondition(L"true");
    EXPECT_TRUE(f == g);
    EXPECT_EQ(g.GetVisibilityFieldCondition(), CString(L"Status == \"Open\""));
    EXPECT_EQ(g.GetModifyFieldCondition(), CString(L"true"));
    g.Values = L"a,b";
    EXPECT_FALSE(f == g);

    TStreamComponentRecord c;
    c.SrcStreamPath.Parse(L"/src/shared");
    TStreamComponentRecord d(c);
    d.Props.SetProperty(5, 7u);
    EXPECT_TRUE(c == d); // only properties 0, 1 and 2 count
    d.Props.SetProperty(1, false);
    EXPECT_TRUE(c == d); // an absent flag reads as false
    d.Props.SetProperty(0, 0u);
    EXPECT_TRUE(c == d);
    d.Props.SetProperty(2, 4u);
    EXPECT_FALSE(c == d);
    d = c;
    d.DstStreamPath.Parse(L"/dst");
    EXPECT_FALSE(c == d);
}

TEST(VDBServerTables, StreamDataValues)
{
    TStreamDataRecord fresh;
    EXPECT_EQ(fresh.Type, 6);
    fresh.ProjectID = 4;
    fresh.VersionID = 5;
    EXPECT_EQ(fresh.GetProjectID(), 4u);
    EXPECT_EQ(fresh.GetVersionID(), 5u);
    TStreamDataRecord project(11u);
    EXPECT_EQ(project.ID, 11u);
    project.Type = 0;
    project.ProjectID = 4;
    EXPECT_EQ(project.GetProjectID(), 11u);
    project.Type = 1;
    EXPECT_EQ(project.GetVersionID(), 11u);
    EXPECT_EQ(project.GetProjectID(), 4u);

    project.OwnerID = 3;
    project.IsActive = 1;
    project.State = 2;
    project.Resolve();
    EXPECT_EQ(project.OwnerID, 0u);
    EXPECT_EQ(project.IsActive, 0);
    EXPECT_EQ(project.State, 1u);

    EXPECT_EQ(fresh.GetCreationTime(), VCM::CTimestamp(1980, 1, 1, 0, 0, 0, 0));
    fresh.SetCreationTime(VCM::CTimestamp(1330646400L, 500));
    EXPECT_EQ(fresh.GetCreationTime().GetUTC(), 1330646400);
    fresh.SetURL(L"https://example.org/item");
    EXPECT_EQ(fresh.GetURL(), CString(L"https://example.org/item"));
    fresh.SetProjectTaskID(12);
    EXPECT_EQ(fresh.GetProjectTaskID(), 12u);

    unsigned id = 77;
    EXPECT_FALSE(fresh.GetFolderIDForType(3, id));
    EXPECT_EQ(id, 0u);
    fresh.SetFolderIDForType(3, 0);
    EXPECT_FALSE(fresh.GetFolderIDForType(3, id)); // stored as 0: not a folder
    fresh.SetFolderIDForType(3, 42);
    fresh.SetFolderIDForType(255, 43);
    EXPECT_TRUE(fresh.GetFolderIDForType(3, id));
    EXPECT_EQ(id, 42u);
    EXPECT_TRUE(fresh.GetFolderIDForType(255, id));
    EXPECT_EQ(id, 43u);

    EXPECT_EQ(TStreamDataRecord::GetMaxNameSize(), 256);
    struct
    {
        const wchar_t* name;
        bool valid;
        bool repairable;
        const wchar_t* repaired;
    } names[] = {
        {L"Release 1.0", true, true, L"Release 1.0"},
        {L" padded ", true, true, L" padded"},
        {L"a/b", false, true, L"a_b"},
        {L"a\\b", false, true, L"a_b"},
        {L"x^y`z", false, true, L"x_y_z"},
        {L"q?*:<>|\"#", true, true, L"q?*:<>|\"#"},
        {L"   ", false, false, L"   "},
        {L"", false, false, L""},
    };
    for (const auto& n : names)
    {
        EXPECT_EQ(TStreamDataRecord::IsValidName(n.name), n.valid) << n.name;
        CString name(n.name);
        EXPECT_EQ(TStreamDataRecord::MakeValidName(name), n.repairable) << n.name;
        EXPECT_EQ(name, CString(n.repaired)) << n.name;
    }
}

TEST(VDBServerTables, StatisticsCategories)
{
    // Columns: state 0 active, state 0 inactive, states 1, 2, 3; each "matched / not".
    const unsigned feature[5][2] = {{8, 2}, {7, 1}, {10, 4}, {11, 5}, {9, 3}};
    const unsigned task[5][2] = {{20, 14}, {19, 13}, {22, 16}, {23, 17}, {21, 15}};
    struct
    {
        unsigned char type;
        unsigned streamID;
        unsigned char createNewStream;
        const unsigned (*expected)[2]; // null: 0 everywhere
    } kinds[] = {
        {2, 7, 0, feature}, {2, 0, 1, feature}, {2, 0, 0, nullptr},
        {3, 0, 0, task},    {0, 7, 1, nullptr}, {1, 7, 1, nullptr},
        {4, 7, 1, nullptr}, {5, 7, 1, nullptr}, {6, 7, 1, nullptr},
    };
    for (const auto& k : kinds)
        for (int column = 0; column < 5; ++column)
            for (int matched = 0; matched < 3; ++matched) // 2: creation version 0 == VersionID
            {
                TStreamDataRecord r;
                r.Type = k.type;
                r.StreamID = k.streamID;
                r.CreateNewStream = k.createNewStream;
                r.State = column == 0 ? 0 : static_cast<unsigned>(column - 1);
                r.IsActive = column == 0 ? 1 : 0;
                r.VersionID = matched == 2 ? 0 : 9;
                if (matched != 2)
                    r.SetCreationVersionID(matched == 1 ? 9 : 8);
                const unsigned want = k.expected ? k.expected[column][matched == 1 ? 0 : 1] : 0;
                EXPECT_EQ(r.GetStatsUpdateType(), want)
                    << int(k.type) << " column " << column << " matched " << matched;
            }
    TStreamDataRecord late;
    late.Type = 3;
    late.State = 4;
    EXPECT_EQ(late.GetStatsUpdateType(), 0u);
}
