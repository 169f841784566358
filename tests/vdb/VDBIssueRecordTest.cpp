/*
 * Checks that an issue record starts empty, that clones and copies carry all its members without
 * sharing them, and that field numbers lead to the right members. A filled sample record and a
 * member-by-member comparison serve the copy tests. The static placeholder table is checked for
 * its length and its end row.
 */
#include "vdb/VDBIssueRecord.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <memory>

using TARNIX::VCM::CString;
using TARNIX::VDB::TIssueRecord;

namespace
{

// Gives each compared member a value that differs from a new record's, so a copy that forgets one
// is noticed. The owner lies near the top of the unsigned range.
TIssueRecord Filled()
{
    TIssueRecord record;
    record.ID = 17;
    record.Reference = L"CR/17";
    record.TypeID = 3;
    record.StateID = 4;
    record.OwnerID = 0xFFFFFFFDu;
    record.Values.SetProperty(5, CString(L"Full STOP list"));
    record.Values.SetProperty(6, 42u);
    record.ExtraProps1.SetProperty(1, true);
    record.ExtraProps2.SetProperty(2, CString(L"x"));
    return record;
}

void ExpectSame(const TIssueRecord& a, const TIssueRecord& b)
{
    EXPECT_EQ(a.ID, b.ID);
    EXPECT_EQ(a.Reference, b.Reference);
    EXPECT_EQ(a.TypeID, b.TypeID);
    EXPECT_EQ(a.StateID, b.StateID);
    EXPECT_EQ(a.OwnerID, b.OwnerID);
    EXPECT_FALSE(a.Values != b.Values);
    EXPECT_FALSE(a.ExtraProps1 != b.ExtraProps1);
    EXPECT_FALSE(a.ExtraProps2 != b.ExtraProps2);
}

} // namespace

TEST(VDBIssueRecord, NewRecordIsEmpty)
{
    TIssueRecord record;
    EXPECT_EQ(record.ID, 0u);
    EXPECT_TRUE(record.Reference.empty());
    EXPECT_EQ(record.TypeID + record.StateID + record.OwnerID, 0u);
    EXPECT_EQ(record.Values.GetSize() + record.ExtraProps1.GetSize() + record.ExtraProps2.GetSize(),
              0u);
}

TEST(VDBIssueRecord, CloneIsEqualAndIndependentAndCopyFromRestoresAllMembers)
{
    TIssueRecord original = Filled();
    // The clone is released through its own Delete(), not by a delete expression, hence the custom
    // deleter.
    std::unique_ptr<TIssueRecord, void (*)(TIssueRecord*)> clone(
        static_cast<TIssueRecord*>(original.Clone()), [](TIssueRecord* r) { r->Delete(); });
    ExpectSame(*clone, original);

    // One value is replaced and one removed; if the lists shared storage, the original would
    // change too.
    clone->Values.SetProperty(5, CString(L"changed"));
    clone->ExtraProps2.RemoveProperty(2);
    CString text;
    ASSERT_TRUE(original.Values.GetProperty(5, text));
    EXPECT_EQ(text, L"Full STOP list");
    EXPECT_TRUE(original.ExtraProps2.GetProperty(2, text));

    TIssueRecord restored;
    const TIssueRecord snapshot = Filled();
    restored.CopyFrom(&snapshot);
    ExpectSame(restored, snapshot);

    // Assigning a record to itself must keep its contents; clearing the target before copying
    // would lose them.
    TIssueRecord& self = restored;
    restored = self;
    ExpectSame(restored, snapshot);
}

TEST(VDBIssueRecord, FieldAddressesFollowTheMembers)
{
    TIssueRecord record = Filled();
    // Fields count from 0 to 7, so 8 is the first number without a member and gives null.
    EXPECT_EQ(record.GetFieldAddress(0), &record.ID);
    EXPECT_EQ(record.GetFieldAddress(1), &record.Reference);
    EXPECT_EQ(record.GetFieldAddress(5), &record.Values);
    EXPECT_EQ(record.GetFieldAddress(7), &record.ExtraProps2);
    EXPECT_EQ(record.GetFieldAddress(8), nullptr);
}

TEST(VDBIssueRecord, PlaceholderTableHasTwelveRowsAndANullEnd)
{
    int rows = 0;
    // The null token ends the walk, so row 12 is the end row.
    while (TIssueRecord::s_aPlaceholders[rows].m_pszToken)
        ++rows;
    EXPECT_EQ(rows, 12);
    EXPECT_EQ(TIssueRecord::s_aPlaceholders[12].m_pszLabel, nullptr);
    EXPECT_EQ(TIssueRecord::s_aPlaceholders[12].m_pszDescription, nullptr);
    EXPECT_STREQ(TIssueRecord::s_aPlaceholders[0].m_pszToken, L"$n");
    EXPECT_STREQ(TIssueRecord::s_aPlaceholders[11].m_pszToken, L"$f|field name|");
}
