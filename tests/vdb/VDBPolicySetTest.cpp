#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <set>

#include "vdb/VDBPolicySet.h"

using namespace TARNIX::VDB;
using TARNIX::VCM::CString;

namespace
{

struct TExpectedRow
{
    unsigned type;
    const wchar_t* name;
    unsigned kind; // 0 boolean, 1 string
    unsigned category;
    bool boolDefault;
    const wchar_t* stringDefault; // null: the example line of type 41
    bool flag;
};

const TExpectedRow s_aExpected[] = {
    {0, L"Multiple Checkout", 0, 0, true, L"", true},
    {1, L"Automatic Merge", 0, 0, true, L"", true},
    {2, L"Connection IP range", 1, 3, true, L"", true},
    {3, L"Stored Log Backups", 1, 8, true, L"", true},
    {4, L"User Administration", 0, 1, false, L"", false},
    {5, L"Policy Administration", 0, 1, false, L"", false},
    {6, L"Repository Administration", 0, 1, false, L"", false},
    {7, L"Event Administration", 0, 1, false, L"", true},
    {8, L"Issue Administration", 0, 6, false, L"", false},
    {9, L"Issue Use", 0, 6, false, L"", false},
    {10, L"View Archived Changesets", 0, 8, true, L"", false},
    {11, L"View Archived Changesets", 0, 8, true, L"", false},
    {12, L"View Archived Changesets", 0, 0, true, L"", false},
    {13, L"Developer User", 0, 0, true, L"", false},
    {14, L"File Type Administration", 0, 2, false, L"", false},
    {15, L"Changeset Administration", 0, 2, false, L"", false},
    {16, L"View Local Changesets", 0, 0, true, L"", false},
    {17, L"Backup Administration", 0, 1, false, L"", false},
    {18, L"Auto-Enroll Windows Domain Users", 0, 3, true, L"", false},
    {19, L"Auto-Enroll Certificate Users", 0, 3, true, L"", false},
    {20, L"Audit User Logins", 0, 3, false, L"", true},
    {21, L"Address Deny Mask", 1, 3, true, L"", true},
    {22, L"Address Allow Mask", 1, 3, true, L"", true},
    {23, L"Connection Administration", 0, 1, false, L"", true},
    {24, L"Script Administration", 0, 2, false, L"", false},
    {25, L"SCC Status Paths", 1, 4, false,
     L"*.dsw,*.dsp,*.sln,*.vcproj,*.vspscc,*.vssscc,*.csproj,*.vbproj,*.vbp,*.mak", true},
    {26, L"Ignore File Paths", 1, 4, false, L"*CVS/*;*.cvsignore;*.vsscc;*.scc", true},
    {27, L"Retained Snapshots", 1, 8, true, L"10", true},
    {28, L"Maximum Password Attempts", 1, 3, true, L"3", true},
    {29, L"Nonlockable Account", 0, 0, false, L"", true},
    {30, L"Password Expiry Days", 1, 3, true, L"56", true},
    {32, L"Automatic Log Truncation", 0, 8, true, L"", true},
    {33, L"Track Changes On Server", 0, 4, true, L"", true},
    {34, L"Stream Locking", 0, 0, true, L"", true},
    {35, L"Custom Action Administration", 0, 2, false, L"", false},
    {36, L"Custom Action User", 0, 0, false, L"", false},
    {37, L"Issue Field Value Administration", 0, 6, true, L"", false},
    {38, L"Lock Files On Delete", 0, 0, true, L"", true},
    {39, L"File Lock Administration", 0, 2, false, L"", false},
    {40, L"SSL/TLS Connections only", 0, 3, false, L"", true},
    {41, L"Proxy Referral Configuration", 1, 5, true, nullptr, false},
    {42, L"Merge Rule Administration", 0, 5, false, L"", false},
    {43, L"Enable Python Scripting", 0, 3, false, L"", false},
    {44, L"Projects User", 0, 2, false, L"", false},
    {45, L"Enable Merge Rules", 0, 5, true, L"", false},
    {46, L"Reports Administration", 0, 5, true, L"", false},
    {47, L"Task Administrator", 0, 7, false, L"", false},
    {48, L"Projects Administrator", 0, 2, false, L"", false},
    {49, L"Task User", 0, 7, false, L"", false},
    {50, L"Show Repository View", 0, 0, false, L"", false},
    {51, L"Plugin Administration", 0, 1, true, L"", false},
    {52, L"Task Creator", 0, 7, true, L"", false},
    {53, L"Task Reports", 0, 7, true, L"", false},
    {54, L"Reviews Enabled", 0, 6, false, L"", false},
    {55, L"Stream Delete Time", 1, 2, false, L"4 1", false},
    {56, L"Server Rollback", 0, 4, true, L"", false},
};

TPolicyType P(unsigned n)
{
    return static_cast<TPolicyType>(n);
}

} // namespace

TEST(VDBPolicySet, TypeTableRowsAndLookups)
{
    const size_t rows = sizeof s_aExpected / sizeof s_aExpected[0];
    ASSERT_EQ(rows, 56u);
    for (size_t i = 0; i < rows; ++i)
    {
        const TExpectedRow& want = s_aExpected[i];
        const TPolicyTypeInfo& got = s_atPolicyTypeInfos[i];
        EXPECT_EQ(got.m_eType, want.type) << i;
        EXPECT_STREQ(got.m_pszName, want.name) << want.type;
        EXPECT_EQ(got.m_eValueType, want.kind) << want.type;
        EXPECT_EQ(got.m_eCategory, want.category) << want.type;
        EXPECT_EQ(got.m_bDefault, want.boolDefault) << want.type;
        EXPECT_EQ(got.m_bFlag, want.flag) << want.type;
        if (want.stringDefault)
        {
            EXPECT_STREQ(got.m_pszDefault, want.stringDefault) << want.type;
        }
        ASSERT_NE(got.m_pszDescription, nullptr);
        EXPECT_GT(std::wcslen(got.m_pszDescription), 10u) << want.type;

        TPolicyTypeInfo info{};
        ASSERT_TRUE(CPolicySet::GetTypeInfo(P(want.type), info)) << want.type;
        EXPECT_EQ(info.m_pszName, got.m_pszName);
        EXPECT_EQ(CPolicySet::GetPolicyTypeName(P(want.type)), CString(want.name));
        EXPECT_EQ(CPolicySet::GetPolicyTypeDescription(P(want.type)),
                  CString(got.m_pszDescription));
        EXPECT_EQ(CPolicySet::GetPolicyValueType(P(want.type)), want.kind);
        EXPECT_EQ(CPolicySet::GetBoolDefault(P(want.type)), want.boolDefault);
        EXPECT_EQ(CPolicySet::GetStringDefault(P(want.type)), CString(got.m_pszDefault));
    }
    const TPolicyTypeInfo& end = s_atPolicyTypeInfos[rows];
    EXPECT_EQ(end.m_eType, POLICY_END);
    EXPECT_STREQ(end.m_pszName, L"");
    EXPECT_TRUE(end.m_bFlag);

    // A few descriptions in full: line breaks, the double space, the ampersand.
    EXPECT_STREQ(s_atPolicyTypeInfos[0].m_pszDescription,
                 L"Users with this policy are able to check files out which are already "
                 L"checked\nout to one or more users.");
    EXPECT_STREQ(s_atPolicyTypeInfos[1].m_pszDescription,
                 L"With this policy enabled Tarnix will try and automatically merge when "
                 L"synchronising\nor submitting a changeset.  A conflict will only be recorded "
                 L"if the merge cannot\ntake place, e.g. the same line was changed. With this "
                 L"policy disabled a conflict\nwill always be recorded.");
    EXPECT_EQ(CPolicySet::GetPolicyTypeDescription(POLICY_CHANGESET_ADMIN),
              CString(L"Users with this policy are able to edit & delete submitted changesets, "
                      L"local changesets, shelvesets and reviews."));
    EXPECT_EQ(CPolicySet::GetPolicyTypeDescription(P(11)),
              CPolicySet::GetPolicyTypeDescription(P(10)));

    // The example referral: "#Example: ", network/prefix, ":", host, ":", port, ";".
    const CString proxy = CPolicySet::GetStringDefault(POLICY_PROXY_REFERRAL_CONFIG);
    EXPECT_TRUE(proxy.StartsWith(L"#Example: 10.0.1.0/24:")) << proxy;
    EXPECT_TRUE(proxy.EndsWith(L":2010;")) << proxy;

    // Not in the table: the end marker, the gap at 31, anything beyond.
    for (unsigned missing : {31u, 57u, 58u, 1000u, 0xFFFFFFFFu})
    {
        TPolicyTypeInfo info{};
        info.m_pszName = L"untouched";
        EXPECT_FALSE(CPolicySet::GetTypeInfo(P(missing), info)) << missing;
        EXPECT_STREQ(info.m_pszName, L"untouched");
        EXPECT_TRUE(CPolicySet::GetPolicyTypeName(P(missing)).empty()) << missing;
        EXPECT_TRUE(CPolicySet::GetPolicyTypeDescription(P(missing)).empty());
        EXPECT_EQ(CPolicySet::GetPolicyValueType(P(missing)), POLICY_VALUE_BOOL);
        EXPECT_FALSE(CPolicySet::GetBoolDefault(P(missing)));
        EXPECT_TRUE(CPolicySet::GetStringDefault(P(missing)).empty());
    }
}

TEST(VDBPolicySet, ValuesInTheSet)
{
    CPolicySet empty;
    bool flag = true;
    CString text(L"x");
    EXPECT_FALSE(empty.GetPolicy(POLICY_USER_ADMIN, flag));
    EXPECT_TRUE(flag); // left as it was
    EXPECT_FALSE(empty.GetPolicy(POLICY_SCC_STATUS_PATHS, text));
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(empty.RemovePolicy(POLICY_USER_ADMIN));

    CPolicySet set;
    set.SetPolicy(POLICY_USER_ADMIN, true);
    set.SetPolicy(POLICY_PASSWORD_EXPIRY_DAYS, CString(L"30"));
    set.SetPolicy(POLICY_USER_ADMIN, false); // replaced in place
    const unsigned char expected[] = {0, 4, 0, 1, 0, 0, 30, 0, 3, '3', '0', 0};
    ASSERT_EQ(set.GetProperties().GetSize(), sizeof expected);
    EXPECT_EQ(std::memcmp(set.GetProperties().GetData(), expected, sizeof expected), 0);
    EXPECT_TRUE(set.GetPolicy(POLICY_USER_ADMIN, flag));
    EXPECT_FALSE(flag);
    EXPECT_TRUE(set.GetPolicy(POLICY_PASSWORD_EXPIRY_DAYS, text));
    EXPECT_EQ(text, CString(L"30"));

    // A boolean overwritten with a text is a text: it no longer reads as a boolean, except
    // the empty text, which is the single zero byte.
    set.SetPolicy(POLICY_USER_ADMIN, CString(L"yes"));
    flag = true;
    EXPECT_FALSE(set.GetPolicy(POLICY_USER_ADMIN, flag));
    EXPECT_TRUE(flag);
    set.SetPolicy(POLICY_USER_ADMIN, CString());
    EXPECT_TRUE(set.GetPolicy(POLICY_USER_ADMIN, flag));
    EXPECT_FALSE(flag);

    CPolicySet copy(set);
    EXPECT_TRUE(copy.RemovePolicy(POLICY_USER_ADMIN));
    EXPECT_FALSE(copy.RemovePolicy(POLICY_USER_ADMIN));
    EXPECT_TRUE(set.GetPolicy(POLICY_USER_ADMIN, flag)); // the copy had its own list

    // Non-ASCII text survives as UTF-8.
    set.SetPolicy(POLICY_IGNORE_FILE_PATHS, CString(L"*.\u00e9t\u00e9"));
    EXPECT_TRUE(set.GetPolicy(POLICY_IGNORE_FILE_PATHS, text));
    EXPECT_EQ(text, CString(L"*.\u00e9t\u00e9"));
}

TEST(VDBPolicySet, CategoryPagesAndMerge)
{
    // Every type of the table in one set: each category keeps exactly its own types.
    for (unsigned category = 0; category <= 8; ++category)
    {
        CPolicySet set;
        std::set<unsigned> want;
        for (const TExpectedRow& row : s_aExpected)
        {
            set.SetPolicy(P(row.type), row.type % 2 == 0);
            if (row.category == category)
                want.insert(row.type);
        }
        set.SetPolicy(P(31), true); // no row: no category removes it
        set.FilterForCategory(static_cast<TPolicyCategory>(category));
        std::set<unsigned> got;
        for (unsigned t = 0; t < 57; ++t)
        {
            bool value = false;
            if (t != 31 && set.GetPolicy(P(t), value))
                got.insert(t);
        }
        EXPECT_EQ(got, want) << "category " << category;
        bool kept = false;
        EXPECT_TRUE(set.GetPolicy(P(31), kept));
    }
    CPolicySet hidden;
    for (unsigned t : {3u, 10u, 11u, 27u, 32u, 0u, 56u})
        hidden.SetPolicy(P(t), true);
    hidden.FilterForCategory(POLICY_CAT_HIDDEN);
    for (unsigned t : {3u, 10u, 11u, 27u, 32u})
        EXPECT_TRUE(hidden.RemovePolicy(P(t))) << t;
    EXPECT_EQ(hidden.GetProperties().GetSize(), 0u);

    // Merge: this set's values win; the other's new types are added; order is kept.
    CPolicySet mine;
    mine.SetPolicy(POLICY_MULTIPLE_CHECKOUT, true);
    CPolicySet theirs;
    theirs.SetPolicy(POLICY_MULTIPLE_CHECKOUT, false);
    theirs.SetPolicy(POLICY_RETAINED_SNAPSHOTS, CString(L"5"));
    const size_t before = mine.GetProperties().GetSize();
    mine.Merge(CPolicySet());
    EXPECT_EQ(mine.GetProperties().GetSize(), before);
    mine.Merge(theirs);
    EXPECT_EQ(mine.GetProperties().GetSize(), before + theirs.GetProperties().GetSize());
    bool value = false;
    EXPECT_TRUE(mine.GetPolicy(POLICY_MULTIPLE_CHECKOUT, value));
    EXPECT_TRUE(value);
    CString text;
    EXPECT_TRUE(mine.GetPolicy(POLICY_RETAINED_SNAPSHOTS, text));
    EXPECT_EQ(text, CString(L"5"));

    // Pages split by category and joined again give back every policy.
    CPolicySet all;
    for (const TExpectedRow& row : s_aExpected)
        all.SetPolicy(P(row.type), true);
    CPolicySet joined;
    for (unsigned category = 0; category <= 8; ++category)
    {
        CPolicySet page(all);
        page.FilterForCategory(static_cast<TPolicyCategory>(category));
        joined.Merge(page);
    }
    for (const TExpectedRow& row : s_aExpected)
        EXPECT_TRUE(joined.GetPolicy(P(row.type), value)) << row.type;
    EXPECT_EQ(joined.GetProperties().GetSize(), all.GetProperties().GetSize());
}
