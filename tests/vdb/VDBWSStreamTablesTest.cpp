/*
 * Checks the table definitions for streams, workspace clients, client locks and scripts, then the
 * behaviour of the stream and client records. The schema test hands each table to ExpectSchema
 * with its expected columns and indexes, and pairs three of them with their record class. The
 * other two tests need no database: they call the static name functions and fill records by hand.
 */
#include <gtest/gtest.h>

#include "VDBSchemaCheck.h"
#include "vcm/VCMException.h"
#include "vdb/VDBWSStreamTables.h"

using namespace TARNIX;
using namespace TARNIX::VDB;
using namespace TARNIX::VDB::TEST;
using TARNIX::VCM::CString;

TEST(VDBWSStreamTables, SchemasAndRecords)
{
    {
        CStreamTable t;
        // Index keys are column positions counted from zero, so {1, 6} is ParentID then Name.
        // Inserting a column in the middle shifts these numbers. The third index has no key
        // columns and goes by its name and query text.
        ExpectSchema(
            t, L"stream", true,
            {{L"ID", UInt32, 0},
             {L"ParentID", UInt32, 0},
             {L"RootFolderID", UInt32, 0},
             {L"BaseChangeRefNo", UInt32, 0},
             {L"LastChangeRefNo", UInt32, 0},
             {L"LastParentRefNo", UInt32, 0},
             {L"Name", String1, 0},
             {L"Description", String2, 0},
             {L"BaseStreams", UInt32Array, 0},
             {L"ChildStreams", UInt32Array, 0},
             {L"Props", Properties, 0},
             {L"IsFolder", UInt8, 0}},
            {{false, {0}, nullptr}, {false, {1, 6}, nullptr}, {false, {}, L"_findpendingdel"}});
        // The doubled backslash is C++ escaping, so the SQL holds one. The closing % accepts any
        // suffix, the same prefix rule that IsPendingDelete applies to names.
        EXPECT_STREQ(t.GetIndexDefs()[2].m_pszQueryText,
                     L"SELECT * FROM @prefixstream WHERE IsFolder = 0 AND Name LIKE "
                     L"'\\pendingdeletion$$%';");
        EXPECT_EQ(t.GetIndexDefs()[2].m_pszQueryTextSQLite, nullptr);
        TStreamRecord r;
        ExpectRecordClass(t, r);
    }
    {
        CWSClientTable t;
        ExpectSchema(t, L"wsclient", false,
                     {{L"Identity", Identity, 0}, {L"Name", String1, 0}, {L"Props", Properties, 0}},
                     {{false, {0}, nullptr}});
        TWSClientRecord r;
        ExpectRecordClass(t, r);
    }
    {
        CClientLocksTable t;
        // {0, 2, 1} reads as FileID, WorkspaceIdentity, ClientIdentity, while {2, 0} leads with
        // the workspace.
        ExpectSchema(t, L"clientlocks", false,
                     {{L"FileID", UInt32, 0},
                      {L"ClientIdentity", Identity, 0},
                      {L"WorkspaceIdentity", Identity, 0},
                      {L"ChangeID", UInt32, 0},
                      {L"Item", UInt32, 0},
                      {L"Props", Properties, 0},
                      {L"LockType", UInt8, 0}},
                     {{false, {0, 2, 1}, nullptr}, {false, {2, 0}, nullptr}});
        TClientLocksRecord r;
        ExpectRecordClass(t, r);
    }
    {
        CScriptTable t;
        ExpectSchema(t, L"script", false,
                     {{L"ScriptID", UInt16, 0}, {L"Version", UInt16, 0}, {L"Script", String4, 0}},
                     {{false, {0}, nullptr}});
    }
}

TEST(VDBWSStreamTables, NameRules)
{
    EXPECT_EQ(TStreamRecord::GetValidNameOptions(), 7u);
    // Outer blanks are trimmed and inner ones kept, while each forbidden character becomes one
    // underscore: the ten between x and y give ten underscores. A name with nothing left after
    // trimming cannot be repaired.
    struct
    {
        const wchar_t* name;
        bool valid;
        const wchar_t* repaired; // null: MakeValidName returns false
    } cases[] = {
        {L"Main", true, L"Main"},
        {L"Dev/1", false, L"Dev_1"},
        {L" Main", false, L"Main"},
        {L"Main ", false, L"Main"},
        {L"a b", true, L"a b"},
        {L"Dev\\1", false, L"Dev_1"},
        {L"x\"#*:<>?^`|y", false, L"x__________y"},
        {L"Rel-1.0_(beta)!", true, L"Rel-1.0_(beta)!"},
        {L"Zweig-ä", true, L"Zweig-ä"},
        {L"", false, nullptr},
        {L"   ", false, nullptr},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(TStreamRecord::IsValidName(CString(c.name)), c.valid) << c.name;
        CString name(c.name);
        EXPECT_EQ(TStreamRecord::MakeValidName(name), c.repaired != nullptr) << c.name;
        if (c.repaired)
        {
            EXPECT_EQ(name, CString(c.repaired)) << c.name;
            // A repaired name has to pass the check itself, which keeps the two functions in
            // agreement.
            EXPECT_TRUE(TStreamRecord::IsValidName(name)) << c.name;
        }
    }
}

TEST(VDBWSStreamTables, PendingDeletionAndProperties)
{
    // Parent 0xFFFFFFFF means pending whatever the name. Otherwise the name must begin with the
    // full marker: one dollar sign too few, or the marker further in, does not count.
    struct
    {
        unsigned int parent;
        const wchar_t* name;
        bool pending;
    } cases[] = {
        {0xFFFFFFFFu, L"Main", true},          {3, L"\\pendingdeletion$$Old", true},
        {3, L"\\pendingdeletion$", false},     {3, L"\\pendingdeletion$$", true},
        {3, L"Old\\pendingdeletion$$", false}, {3, L"Main", false},
    };
    for (const auto& c : cases)
    {
        TStreamRecord s;
        s.ParentID = c.parent;
        s.Name = CString(c.name);
        EXPECT_EQ(s.IsPendingDelete(), c.pending) << c.name;
    }

    TStreamRecord s;
    EXPECT_TRUE(s.GetSCCStatusGenPaths().empty());
    EXPECT_TRUE(s.GetIgnorePaths().empty());
    // Key 1 holds the ignore paths here but the default change id in the client record below, so
    // keys have meaning only within their record type.
    s.Props.SetProperty(static_cast<unsigned short>(1), CString(L"*.o;build"));
    EXPECT_EQ(s.GetIgnorePaths(), CString(L"*.o;build"));

    TWSClientRecord c;
    EXPECT_TRUE(c.GetDefaultChangeId().empty());
    c.Props.SetProperty(static_cast<unsigned short>(1), CString(L"Default"));
    EXPECT_EQ(c.GetDefaultChangeId(), CString(L"Default"));
    TWSClientRecord bad;
    // 0xc3 opens a two-byte UTF-8 character and 0 cannot continue it. The bytes are stored
    // unchecked, and the error comes only when the getter decodes them.
    const unsigned char bytes[2] = {0xc3, 0};
    bad.Props.AddProperty(1, bytes, 2);
    EXPECT_THROW(bad.GetDefaultChangeId(), VCM::EBufferEncodingError);
}
