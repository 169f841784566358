/*
 * Checks the task table of the VDB layer on three points: its declared schema, the equality of its
 * records and the order given by CompareByPriority. No database is opened, since records are
 * filled in memory through the same field definitions and GetFieldAddress positions that the table
 * publishes. Field positions therefore tie the tests together, and adding or moving a field means
 * revising the schema list, the index positions and the loop bound in the equality test.
 */
#include <gtest/gtest.h>

#include "VDBSchemaCheck.h"
#include "vcm/VCMArray.h"
#include "vdb/VDBTaskTable.h"

using namespace TARNIX;
using namespace TARNIX::VDB;
using namespace TARNIX::VDB::TEST;
using TARNIX::VCM::CString;

TEST(VDBTaskTable, SchemaAndRecord)
{
    CTaskTable t;
    // The index lists hold positions in the field list above them: {0, 1, 2} is ConnectionID,
    // ReposID, ID, and the 10 that ends the second index is Priority.
    ExpectSchema(t, L"myprojectitems", false,
                 {{L"ConnectionID", UInt32, 0},
                  {L"ReposID", UInt32, 0},
                  {L"ID", UInt32, 0},
                  {L"StreamID", UInt32, 0},
                  {L"WorkspaceID", UInt32, 0},
                  {L"ChangeID", UInt32, 0},
                  {L"Name", String1, 0},
                  {L"ProjectName", String1, 0},
                  {L"Path", String1, 0},
                  {L"ProjectTaskID", UInt32, 0},
                  {L"Priority", UInt8, 0},
                  {L"Props", Properties, 0}},
                 {{false, {0, 1, 2}, nullptr}, {true, {0, 1, 3, 4, 5, 10}, nullptr}});
    TTaskRecord r;
    ExpectRecordClass(t, r);
}

TEST(VDBTaskTable, EqualityIgnoresOnlyProps)
{
    // Fill values 1 and 2 must give different contents in every field before Props, or a copied
    // field would leave the rows equal and the loop below would fail.
    TTaskRecord a;
    FillRecord(CTaskTable().GetFieldDefs(), a, 1);
    TTaskRecord b = a;
    b.Props.SetProperty(static_cast<unsigned short>(1), 5u);
    EXPECT_TRUE(a == b);
    // Every other field, changed alone, makes the rows differ.
    const TFieldDef* defs = CTaskTable().GetFieldDefs();
    // Positions 0 to 10 run from ConnectionID to Priority; Props sits at 11 and is left out
    // because equality ignores it.
    for (int i = 0; i < 11; ++i)
    {
        TTaskRecord other;
        FillRecord(defs, other, 2);
        // Starting again from a in each round keeps the difference to one field, so a failure
        // names the field that the comparison misses.
        TTaskRecord mixed = a;
        switch (defs[i].m_eType)
        {
        case UInt32:
            *static_cast<unsigned*>(mixed.GetFieldAddress(i)) =
                *static_cast<unsigned*>(other.GetFieldAddress(i));
            break;
        case UInt8:
            *static_cast<unsigned char*>(mixed.GetFieldAddress(i)) =
                *static_cast<unsigned char*>(other.GetFieldAddress(i));
            break;
        // Whatever is neither UInt32 nor UInt8 is written as a CString, so a field of another type
        // placed before Props needs its own case.
        default:
            *static_cast<CString*>(mixed.GetFieldAddress(i)) =
                *static_cast<CString*>(other.GetFieldAddress(i));
            break;
        }
        EXPECT_FALSE(mixed == a) << "field " << i;
    }
    TTaskRecord caseOnly = a;
    // Equality is case-sensitive, unlike the name order in CompareByPriority; this needs a filled
    // name with at least one lowercase letter.
    caseOnly.Name = a.Name.Upper();
    EXPECT_FALSE(caseOnly == a);
}

TEST(VDBTaskTable, CompareByPriority)
{
    struct
    {
        unsigned char pa;
        const wchar_t* na;
        unsigned char pb;
        const wchar_t* nb;
        // Priority decides first and the name only breaks ties, ignoring case: "Same" and "same"
        // at priority 3 give 0. The 255 against 0 row would fail if priorities were compared as
        // signed bytes.
        int sign;
    } cases[] = {
        {1, L"beta", 1, L"Alpha", 1}, {1, L"Alpha", 1, L"beta", -1}, {0, L"z", 1, L"a", -1},
        {2, L"a", 1, L"z", 1},        {3, L"Same", 3, L"same", 0},   {255, L"", 0, L"", 1},
    };
    for (const auto& c : cases)
    {
        TTaskRecord a, b;
        a.Priority = c.pa;
        a.Name = CString(c.na);
        b.Priority = c.pb;
        b.Name = CString(c.nb);
        const int r = TTaskRecord::CompareByPriority(&a, &b);
        // Only the sign is compared, so the comparer may return any magnitude: -7 becomes 0 - 1 =
        // -1.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.na << " / " << c.nb;
    }
    VCM::CArray<TTaskRecord> list;
    for (const wchar_t* n : {L"beta", L"Alpha"})
    {
        TTaskRecord t;
        t.Priority = 1;
        t.Name = CString(n);
        list.Add(t);
    }
    list.Sort(&TTaskRecord::CompareByPriority);
    EXPECT_EQ(list[0].Name, CString(L"Alpha"));
}
