/*
 * Checks the changeset tables against fixed schemas and exercises the helpers on their records.
 * The first test compares field lists, indexes and query texts literally, so a change to the
 * stored layout has to be made here as well. The second covers values kept inside the Props field
 * and the equality of change items. The third follows a changeset and one of its items as they are
 * copied into an action record, and pins which columns SetChange resets and which it leaves.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "VDBSchemaCheck.h"
#include "vdb/VDBWSChangeTables.h"

using namespace TARNIX;
using namespace TARNIX::VDB;
using namespace TARNIX::VDB::TEST;
using TARNIX::VCM::CIdentity;
using TARNIX::VCM::CString;

TEST(VDBWSChangeTables, SchemasAndRecords)
{
    {
        CChangeTable t;
        // Index columns are given as positions in the field list, so {4, 2} means StreamID
        // followed by RefNo. Inserting a field in the middle shifts the numbers after it.
        ExpectSchema(t, L"change", true,
                     {{L"ID", UInt32, 0},
                      {L"ChangeID", String1, 0},
                      {L"RefNo", UInt32, 0},
                      {L"ParentRefNo", UInt32, 0},
                      {L"StreamID", UInt32, 0},
                      {L"ClientID", UInt32, 0},
                      {L"MappingID", UInt32, 0},
                      {L"NextItem", UInt32, 0},
                      {L"Timestamp", Timestamp, 0},
                      {L"Description", String2, 0},
                      {L"Client", String1, 0},
                      {L"Props", Properties, 0}},
                     {{false, {0}, nullptr},
                      {false, {1}, nullptr},
                      {false, {2}, nullptr},
                      {false, {4, 2}, nullptr},
                      {true, {3}, nullptr},
                      {true, {9}, L"allchanges_v2"}});
        // Position 5 is the last index above, allchanges_v2. It has two texts for one search,
        // because the row limit and the length function are spelled differently: LIMIT 1000 and
        // length for SQLite, TOP(1000) and LEN in the other. In both, a @p1 of length zero
        // switches the filter off.
        const TIndexDef& q = t.GetIndexDefs()[5];
        EXPECT_STREQ(q.m_pszQueryTextSQLite,
                     L"SELECT changes.* FROM @prefixchange AS changes WHERE ((length(@p1) = 0) OR "
                     L"(Client LIKE @p1) OR (Description LIKE @p1) OR (ChangeID LIKE @p1)) ORDER "
                     L"BY ID DESC LIMIT 1000;");
        EXPECT_STREQ(q.m_pszQueryText,
                     L"SELECT TOP(1000) changes.* FROM @prefixchange AS changes WHERE ((LEN(@p1) = "
                     L"0) OR (ASCII(@p1) = 0) OR (Client LIKE @p1) OR (Description LIKE @p1) OR "
                     L"(ChangeID LIKE @p1)) ORDER BY ID DESC;");
        TChangeRecord r;
        EXPECT_EQ(r.NextItem, 1u);
        // The 7 is the position of NextItem, the field just seen to start at 1 in a new record.
        ExpectRecordClass(t, r, {7});
    }
    {
        CChangeItemTable t;
        ExpectSchema(t, L"citems", false,
                     {{L"ChangeID", UInt32, 0},
                      {L"Item", UInt32, 0},
                      {L"Options", UInt32, 0},
                      {L"Type", UInt16, 0},
                      {L"FolderID", UInt32, 0},
                      {L"FileID", UInt32, 0},
                      {L"Path", FilePath, 0},
                      {L"RenamePath", FilePath, 0},
                      {L"Props", Properties, 0},
                      {L"MIMEType", String1, 0},
                      {L"PartialIntegs", Integrations, 0}},
                     {{false, {0, 1}, nullptr}});
        TChangeItemRecord r;
        ExpectRecordClass(t, r);
    }
    {
        CChangeItemActionTable t;
        ExpectSchema(t, L"citem_action", true,
                     {{L"ID", UInt32, 0},
                      {L"ChangeIdentity", String1, 0},
                      {L"ChangeID", UInt32, 0},
                      {L"Item", UInt32, 0},
                      {L"ChangeDescription", String2, 0},
                      {L"ItemType", UInt16, 0},
                      {L"ItemLockFlags", UInt32, 0},
                      {L"ItemFileID", UInt32, 0},
                      {L"ItemFolderID", UInt32, 0},
                      {L"ItemFilePath", FilePath, 0},
                      {L"ItemRenamePath", FilePath, 0},
                      {L"ItemMIMEType", String1, 4194304},
                      {L"Props", Properties, 0},
                      {L"NotMandatory", UInt8, 0},
                      {L"Action", UInt8, 0}},
                     {{false, {0}, nullptr},
                      {true, {1}, nullptr},
                      {false, {2, 3}, nullptr},
                      {true, {13}, nullptr}});
        TChangeItemActionRecord r;
        ExpectRecordClass(t, r);
    }
}

TEST(VDBWSChangeTables, ChangeAndItemProperties)
{
    TChangeRecord c;
    EXPECT_TRUE(c.GetClientIdentity().IsEmpty());
    EXPECT_EQ(c.GetItemCount(), 0u);
    EXPECT_FALSE(c.IsMergeChange());
    CIdentity id;
    id.Generate();
    c.SetClientIdentity(id);
    // Setting the identity again must replace the stored property. If a second entry were
    // appended, the size check below would see more than 24 bytes.
    c.SetClientIdentity(id);
    EXPECT_EQ(c.GetClientIdentity(), id);
    EXPECT_EQ(c.Props.GetSize(), 24u);
    // Written by number: GetItemCount reads property 4 and IsMergeChange reads property 5, so
    // these numbers have to agree with the getters.
    c.Props.SetProperty(static_cast<unsigned short>(4), 12u);
    c.Props.SetProperty(static_cast<unsigned short>(5), true);
    EXPECT_EQ(c.GetItemCount(), 12u);
    EXPECT_TRUE(c.IsMergeChange());

    for (unsigned short type = 0; type < 10; ++type)
    {
        TChangeItemRecord i;
        i.Type = type;
        // Types 0, 1 and 3 count as files; 2 lies between them and does not, so a plain range
        // comparison would be wrong.
        EXPECT_EQ(i.IsFileItemType(), type == 0 || type == 1 || type == 3) << type;
    }

    TChangeItemRecord a;
    FillRecord(CChangeItemTable().GetFieldDefs(), a, 1);
    TChangeItemRecord b = a;
    // These setters write into Props and leave the other columns equal to those of a. The four
    // revisions differ, so a getter that read the wrong one would not return 4.
    b.SetReinstate(true);
    b.SetNewRevision(4);
    b.SetBaseRevision(3);
    b.SetLocalBaseRevision(5);
    b.SetLocalNewRevision(6);
    unsigned char hash[20];
    // The values 1 to 20 include no zero byte, so the zeroed buffer used for reading back cannot
    // match by accident.
    for (int k = 0; k < 20; ++k)
        hash[k] = static_cast<unsigned char>(k + 1);
    b.SetMergeBaseHash(hash);
    b.SetMergeNewHash(hash);
    EXPECT_TRUE(a == b) << "items differing only in Props compare equal";
    EXPECT_TRUE(b.Reinstate());
    EXPECT_EQ(b.GetNewRevision(), 4u);
    unsigned char back[20] = {};
    EXPECT_TRUE(b.Props.GetSHA1Property(6, back));
    EXPECT_EQ(std::memcmp(back, hash, 20), 0);
    // Every other field, changed alone, makes the items differ.
    TChangeItemRecord other;
    // The two fill numbers have to produce different values in each field compared below; an equal
    // pair would make pick equal to a and fail the loop.
    FillRecord(CChangeItemTable().GetFieldDefs(), other, 2);
    for (int f = 0; f < 11; ++f)
    {
        // Field 8 is Props, which the comparison ignores, as shown above.
        if (f == 8)
            continue;
        TChangeItemRecord pick = a;
        switch (f)
        {
        case 0:
            pick.ChangeID = other.ChangeID;
            break;
        case 1:
            pick.Item = other.Item;
            break;
        case 2:
            pick.Options = other.Options;
            break;
        case 3:
            pick.Type = other.Type;
            break;
        case 4:
            pick.FolderID = other.FolderID;
            break;
        case 5:
            pick.FileID = other.FileID;
            break;
        case 6:
            pick.Path = other.Path;
            break;
        case 7:
            pick.RenamePath = other.RenamePath;
            break;
        case 9:
            pick.MIMEType = other.MIMEType;
            break;
        case 10:
            pick.PartialIntegs = other.PartialIntegs;
            break;
        default:
            break;
        }
        EXPECT_FALSE(pick == a) << "field " << f;
    }
}

TEST(VDBWSChangeTables, QueuedActions)
{
    TChangeRecord change;
    change.ID = 42;
    change.ChangeID = CString(L"CS-42");
    change.Description = CString(L"Fix the build");
    TChangeItemRecord item;
    item.Item = 3;
    item.Type = 1;
    item.Path.Parse(CString(L"src/a.c"));
    item.RenamePath.Parse(CString(L"src/b.c"));
    item.MIMEType = CString(L"text");

    TChangeItemActionRecord a;
    a.ID = 9;
    // Fills the item columns first, so that the SetChange call after it has something to clear:
    // type 1, file 100, folder 200, the paths and the MIME type.
    a.SetChangeItem(WSChangeItemActionUpdate, change, item, 0, 100, 200, 7);
    a.SetChange(WSChangeItemActionAdd, change);
    // The ID stays 9 through both calls, since neither sets it.
    EXPECT_EQ(a.ID, 9u);
    EXPECT_EQ(a.ChangeIdentity, CString(L"CS-42"));
    EXPECT_EQ(a.ChangeID, 42u);
    EXPECT_EQ(a.Item, 0u);
    EXPECT_EQ(a.NotMandatory, 1);
    EXPECT_EQ(a.Action, WSChangeItemActionAdd);
    EXPECT_EQ(a.ChangeDescription, CString(L"Fix the build"));
    // The columns are unsigned and the values set before were small, so a sum of zero means that
    // all four are zero.
    EXPECT_EQ(a.ItemFileID + a.ItemFolderID + a.ItemType + a.ItemLockFlags, 0u);
    EXPECT_EQ(a.ItemFilePath.GetItemCount(), 0u);
    EXPECT_TRUE(a.ItemMIMEType.empty());
    unsigned int rev = 0;
    EXPECT_TRUE(a.Props.GetProperty(1, rev)) << "SetChange leaves Props alone";
    TChangeItemActionRecord deleted;
    deleted.SetChange(WSChangeItemActionDelete, change);
    EXPECT_EQ(deleted.NotMandatory, 1) << "a changeset-level action is never mandatory";

    // An item action is mandatory when it deletes or when the lowest bit of the lock flags is set.
    // Flag 2 alone leaves an update optional, while 3, which is 2 plus 1, makes it mandatory.
    struct
    {
        TWSChangeItemAction action;
        unsigned lockFlags;
        unsigned char notMandatory;
    } cases[] = {
        {WSChangeItemActionAdd, 0, 1},    {WSChangeItemActionUpdate, 0, 1},
        {WSChangeItemActionDelete, 0, 0}, {WSChangeItemActionAdd, 1, 0},
        {WSChangeItemActionUpdate, 2, 1}, {WSChangeItemActionUpdate, 3, 0},
    };
    for (const auto& c : cases)
    {
        TChangeItemActionRecord r;
        // Set beforehand to show that SetChangeItem empties the description; the changeset's own
        // text is not copied either.
        r.ChangeDescription = CString(L"stale");
        r.SetChangeItem(c.action, change, item, c.lockFlags, 100, 200, 7);
        EXPECT_EQ(r.NotMandatory, c.notMandatory) << c.action << " " << c.lockFlags;
        EXPECT_EQ(r.Action, c.action);
        EXPECT_EQ(r.Item, 3u);
        EXPECT_EQ(r.ItemType, 1);
        EXPECT_EQ(r.ItemLockFlags, c.lockFlags);
        EXPECT_EQ(r.ItemFileID, 100u);
        EXPECT_EQ(r.ItemFolderID, 200u);
        EXPECT_TRUE(r.ItemFilePath == item.Path);
        EXPECT_TRUE(r.ItemRenamePath == item.RenamePath);
        EXPECT_EQ(r.ItemMIMEType, CString(L"text"));
        EXPECT_TRUE(r.ChangeDescription.empty());
        unsigned int latest = 0;
        EXPECT_TRUE(r.Props.GetProperty(1, latest));
        // Property 1 holds the last argument of SetChangeItem.
        EXPECT_EQ(latest, 7u);
    }
}
