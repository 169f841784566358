#include "vro/VROUserIssue.h"
#include "vcm/VCMArray.h"

#include <gtest/gtest.h>

using TARNIX::VCM::CArray;

TEST(TUserIssueTest, EqualityComparesEveryMember)
{
    TARNIX::VRO::TUserIssue base;
    base.m_nIssueType = 1;
    base.m_nIssue = 2;
    base.m_strReference = L"R";
    base.m_strDisplay = L"D";
    base.m_nState = 3;
    base.m_strStateName = L"S";
    base.m_nOwner = 4;
    base.m_strOwnerName = L"O";
    base.m_nStateImage = 5;
    EXPECT_EQ(base.m_nReserved, 0);
    using TUserIssue = TARNIX::VRO::TUserIssue;
    void (*changes[])(TUserIssue&) = {
        [](TUserIssue& i) { i.m_nIssueType++; },
        [](TUserIssue& i) { i.m_nIssue++; },
        [](TUserIssue& i) { i.m_strReference = L"r"; },
        [](TUserIssue& i) { i.m_strDisplay += L'x'; },
        [](TUserIssue& i) { i.m_nState++; },
        [](TUserIssue& i) { i.m_strStateName = L""; },
        [](TUserIssue& i) { i.m_nOwner++; },
        [](TUserIssue& i) { i.m_strOwnerName = L"o"; },
        [](TUserIssue& i) { i.m_nStateImage++; },
        [](TUserIssue& i) { i.m_nReserved = 1; },
    };
    TUserIssue same = base;
    EXPECT_TRUE(same == base);
    for (auto change : changes)
    {
        TUserIssue other = base;
        change(other);
        EXPECT_TRUE(other != base);
    }
    CArray<TUserIssue> issues;
    issues.Add(base);
    EXPECT_TRUE(issues.Find(same));
}
