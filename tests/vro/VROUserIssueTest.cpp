/*
 * Fills a user issue record, alters one member at a time in a copy and expects that copy to differ
 * from the original, while an untouched copy stays equal and is found in an array.
 */
#include "vro/VROUserIssue.h"
#include "vcm/VCMArray.h"

#include <gtest/gtest.h>

using TARNIX::VCM::CArray;

TEST(TUserIssueTest, EqualityComparesEveryMember)
{
    TARNIX::VRO::TUserIssue base;
    base.TypeID = 1;
    base.IssueID = 2;
    base.IssueRef = L"R";
    base.Description = L"D";
    base.StateID = 3;
    base.State = L"S";
    base.OwnerID = 4;
    base.Owner = L"O";
    base.Image = static_cast<TARNIX::VDB::TIssueImage>(5);
    // ActiveMappingID is the one member left unset above; it starts at 0, so the last change, to
    // 1, makes a difference.
    EXPECT_EQ(base.ActiveMappingID, 0u);
    using TUserIssue = TARNIX::VRO::TUserIssue;
    // The lambdas capture nothing, so they convert to plain function pointers. A member added to
    // the record needs its own entry here, or a comparison that skips it would go unnoticed.
    void (*changes[])(TUserIssue&) = {
        [](TUserIssue& i) { i.TypeID++; },
        [](TUserIssue& i) { i.IssueID++; },
        [](TUserIssue& i) { i.IssueRef = L"r"; },
        [](TUserIssue& i) { i.Description += L'x'; },
        [](TUserIssue& i) { i.StateID++; },
        [](TUserIssue& i) { i.State = L""; },
        [](TUserIssue& i) { i.OwnerID++; },
        [](TUserIssue& i) { i.Owner = L"o"; },
        [](TUserIssue& i) { i.Image = static_cast<TARNIX::VDB::TIssueImage>(i.Image + 1); },
        [](TUserIssue& i) { i.ActiveMappingID = 1; },
    };
    TUserIssue same = base;
    EXPECT_TRUE(same == base);
    for (auto change : changes)
    {
        // A fresh copy each time, so one change cannot hide that another was missed.
        TUserIssue other = base;
        change(other);
        EXPECT_TRUE(other != base);
    }
    CArray<TUserIssue> issues;
    issues.Add(base);
    EXPECT_TRUE(issues.Find(same));
}
