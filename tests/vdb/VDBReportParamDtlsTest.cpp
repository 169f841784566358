// The report parameter table as the controls and the template wizard read it: every row's
// bit, masks, key, label, description, pseudo field and suffix flag, in order, and the end row.

#include "vdb/VDBReportParamDtls.h"

#include <gtest/gtest.h>

#include <string>

namespace VDB = TARNIX::VDB;

namespace
{

// Holds the expected contents of one table row. The row loop compares m_nSupported with nTypes,
// m_nDefault with nTypes2, m_nPseudo with nColumnID and m_bSuffix with nFlag, so a changed table
// field needs its counterpart changed here.
struct TRow
{
    uint32_t m_nBit;
    uint32_t m_nSupported;
    uint32_t m_nDefault;
    const wchar_t* m_pszKey;
    const wchar_t* m_pszLabel;
    const wchar_t* m_pszDescription;
    // Signed, because several rows expect a negative number here; 0 is shared by many rows and so
    // does not identify one.
    int m_nPseudo;
    bool m_bSuffix;
};

// Order matters, since the test walks this array and the real table in step. It is not bit order:
// 0x400 and 0x2000 come directly after 0x1. The 21 rows use bits 0 to 20 once each, so a new
// parameter needs a free bit and a row at the same position in both tables.
const TRow kRows[] = {
    {0x1, 0x401e, 0x4016, L"ref", L"Issue Reference",
     L"The reference from which the issue is identified", -1, false},
    {0x400, 0x3f00, 0x3f00, L"changeid", L"ChangeID",
     L"The unique ID associated with the changeset", 0, false},
    {0x2000, 0x3f00, 0x500, L"user", L"User", L"The user who submitted the changeset", 0, false},
    {0x2, 0x401e, 0x401e, L"issuefield", L"Issue Field Value",
     L"The current value of a specified issue field", 0, true},
    {0x4, 0x401a, 0x1a, L"state", L"Issue State", L"The current state of the issue", -2, false},
    {0x8, 0x401a, 0x1a, L"owner", L"Issue Owner", L"The user/group owning the issue", -3, false},
    {0x10, 0x4, 0x4, L"operator", L"Operator", L"The user who performed the action", -4, false},
    {0x20, 0x4, 0, L"prev-operator", L"Previous Operator",
     L"The user who performed the action prior to this action", -5, false},
    {0x40, 0x3f04, 0x504, L"date", L"Date", L"The date when the action was performed", -6, false},
    {0x80, 0x3f04, 0, L"time", L"Time", L"The time when the action was performed", -7, false},
    {0x100, 0x4, 0x4, L"changeset", L"Changeset", L"The changeset associated with the action", -8,
     false},
    {0x200, 0x2, 0x2, L"total-time", L"Total Time",
     L"Total time taken for all actions performed on the issue", -9, false},
    {0x800, 0xf00, 0, L"stream", L"Stream",
     L"The name of the stream in which the changeset was submitted", 0, false},
    {0x1000, 0xf00, 0, L"client", L"Client",
     L"The name of the machine from which the changeset was submitted", 0, false},
    {0x4000, 0x3f00, 0x3f00, L"description", L"Description",
     L"The description provided when submitting the changeset", 0, false},
    {0x8000, 0x3f00, 0, L"ismerge", L"Is Merge",
     L"Is the changeset a merge of one or more changesets?", 0, false},
    {0x10000, 0x2a00, 0x2a00, L"files", L"Files", L"A list of all changed files", 0, false},
    {0x20000, 0x2a00, 0, L"filecount", L"File Count",
     L"The number of file changes within the changeset", 0, false},
    {0x40000, 0x2a00, 0, L"fileaddcount", L"File Add Count",
     L"The number of files added as part of the changeset", 0, false},
    {0x80000, 0x2a00, 0, L"fileeditcount", L"File Edit Count",
     L"The number of files edited as part of the changeset", 0, false},
    {0x100000, 0x2a00, 0, L"filedeletecount", L"File Delete Count",
     L"The number of files deleted as part of the changeset", 0, false},
};

// Walks the table with a bare pointer, one step per expected row, and then expects to stand on the
// end row. A missing, extra or moved row therefore fails as surely as a changed value.
TEST(ReportParamDtlsTest, RowsInOrderThenTheEndRow)
{
    const VDB::TReportParamDtls* row = VDB::s_atReportParamDtls;
    for (const TRow& want : kRows)
    {
        // Puts the key into each failure message, since the checks below are the same for every
        // row.
        SCOPED_TRACE(std::wstring(want.m_pszKey));
        // An ASSERT, not an EXPECT: if the table is shorter than kRows, the test stops here
        // instead of reading the end row's texts and stepping past it.
        ASSERT_NE(VDB::kReportParamEnd, row->nColumn);
        EXPECT_EQ(want.m_nBit, row->nColumn);
        EXPECT_EQ(want.m_nSupported, row->nTypes);
        EXPECT_EQ(want.m_nDefault, row->nTypes2);
        // Wrapping one side in std::wstring compares characters; two bare pointers would compare
        // addresses.
        EXPECT_EQ(std::wstring(want.m_pszKey), row->pszKey);
        EXPECT_EQ(std::wstring(want.m_pszLabel), row->pszName);
        EXPECT_EQ(std::wstring(want.m_pszDescription), row->pszDescription);
        // The cast brings the stored column number to a signed 32-bit value, so that -1 to -9
        // compare equal whatever the field's own signedness.
        EXPECT_EQ(want.m_nPseudo, static_cast<int32_t>(row->nColumnID));
        EXPECT_EQ(want.m_bSuffix ? 1u : 0u, row->nFlag);
        // A parameter on by default is one its types offer.
        EXPECT_EQ(row->nTypes2, row->nTypes2 & row->nTypes);
        ++row;
    }
    // Written as a number rather than through kReportParamEnd, so a change of the constant's value
    // shows up too.
    EXPECT_EQ(0x80000000u, row->nColumn);
}

// Pins the exact spelling of the prefixes. Two of them, "issuefield" and "user", are also keys in
// the parameter table above.
TEST(ReportParamDtlsTest, ReferencePrefixes)
{
    EXPECT_EQ(std::wstring(L"issuetype"), VDB::PSZ_XML_ISSUETYPE_REFID);
    EXPECT_EQ(std::wstring(L"issuefield"), VDB::PSZ_XML_ISSUEFIELD_REFID);
    EXPECT_EQ(std::wstring(L"issueaction"), VDB::PSZ_XML_ISSUEACTION_REFID);
    EXPECT_EQ(std::wstring(L"issuestate"), VDB::PSZ_XML_ISSUESTATE_REFID);
    EXPECT_EQ(std::wstring(L"user"), VDB::PSZ_XML_USER_REFID);
}

} // namespace
