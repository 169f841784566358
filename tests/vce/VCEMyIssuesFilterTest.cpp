/*
 * Checks the condition text that selects a user's own issues: the owner is the user or, if wanted,
 * one of the user's groups. The text is first built from a plain user structure, compared
 * literally and then imported and evaluated. The later tests obtain it from a connection, before
 * any user is known and after a scripted login.
 */
#include "vce/VCEMyIssuesFilter.h"
#include "vce/VCEExpressionFactory.h"

#include "VCETestBag.h"

#include "vrm/VRMObjectTypes.h"
#include "vro/VROListFixture.h"

#include "common/TestConnectionProxy.h"
#include "common/TestTempHome.h"
#include "vrm/VRMConnectionImpl.h"
#include "vro/VROOptionsConfig.h"

#include <gtest/gtest.h>

#include <memory>

using namespace TARNIX::VCE;
using TARNIX::VCM::CString;

namespace
{

// Field 262144 is 0x40000, the owner. The id is printed as signed, so 0xFFFFFFFE would appear as
// -2.
CString OwnerIs(unsigned int id)
{
    CString text;
    text.Format(L"<COND><LHS><DB><FIELD>262144</FIELD><TYPE>1</TYPE></DB></LHS><RHS><INT>%d</INT>"
                L"</RHS><OPERATOR><OPERATOR_EQUALS></OPERATOR_EQUALS></OPERATOR></COND>",
                static_cast<int>(id));
    return text;
}

CString Or(const CString& left, const CString& right)
{
    return L"<COND><LHS>" + left + L"</LHS><RHS>" + right +
           L"</RHS><OPERATOR><OPERATOR_OR></OPERATOR_OR></OPERATOR></COND>";
}

} // namespace

TEST(VCEMyIssuesFilter, OwnerOrGroupsInOrder)
{
    TMyIssuesUser user;
    user.m_nUserID = 4;
    // Asking for groups when the user has none must give the bare owner condition, with no OR
    // around it.
    EXPECT_EQ(BuildMyIssuesFilter(user, true), OwnerIs(4));
    user.m_aGroupIDs.Add(7);
    user.m_aGroupIDs.Add(9);
    EXPECT_EQ(BuildMyIssuesFilter(user, false), OwnerIs(4));
    CString chain = BuildMyIssuesFilter(user, true);
    // Each group wraps the chain so far as the left side, giving ((4 or 7) or 9). The comparison
    // is literal, so nesting and group order both matter.
    EXPECT_EQ(chain, Or(Or(OwnerIs(4), OwnerIs(7)), OwnerIs(9)));

    // The text selects what it says.
    TARNIX::TEST::CCountingBag bag;
    CExpressionFactory factory;
    std::unique_ptr<IExpression> tree(
        factory.ImportExpression(chain, &bag, nullptr, nullptr, nullptr));
    ASSERT_TRUE(tree);
    // Owner 5 is the one value outside the chain and must be rejected.
    for (unsigned int owner : {4u, 7u, 9u, 5u})
    {
        bag.m_oInts[0x40000] = owner;
        EXPECT_EQ(tree->GetBoolValue(), owner != 5u) << owner;
    }
}

class VCEMyIssuesConnection : public TARNIX::TEST::CTempHomeTest
{
};

TEST_F(VCEMyIssuesConnection, EmptyWhileNoUserIsKnown)
{
    TARNIX::TEST::CTestConnectionProxy proxy;
    TARNIX::VCM::TObjectInvokeRef<TARNIX::VRM::CConnectionImpl> connection(
        new TARNIX::VRM::CConnectionImpl(&proxy));
    EXPECT_TRUE(GetMyIssuesFilter(*connection.GetObject(), true).IsEmpty());
    EXPECT_TRUE(GetMyIssuesFilter(*connection.GetObject(), false).IsEmpty());
}

namespace TARNIX::TEST
{
namespace
{

class VCEMyIssuesLoggedIn : public CListTest
{
};

// The logged-in user (message 10) is looked up in the user list the connection keeps (message
// 8); groups join the filter when asked for.
TEST_F(VCEMyIssuesLoggedIn, TheUserAndGroupsOfTheConnection)
{
    CPeerWriter user;
    user.U32(4).Text("ann").Text("").Text("").U8(1).Text("").Text("");
    // The count 2 precedes the group ids 7 and 9, which reappear in the expected chain in this
    // order.
    user.U16(2).U32(7).U32(9).U8(0).U8(0);
    m_oPeer.ExpectHello("127.0.0.1")
        .CreateObject(4, VRM::OBJECT_USER_ENUM)
        .Send(0, 8, CPeerWriter().U16(4).Get())
        .Send(0, 10, CPeerWriter().U32(4).U32(0).U32(0x1ff).Get())
        .ExpectOneWay(4, 0)
        .Send(4, 0, user.Get())
        .Send(4, 1, "");
    StartAt(2016, 1);
    // The user list and the user's id arrive in separate messages, so both must be in before the
    // filter is requested.
    ASSERT_TRUE(Pump([&] { return Conn()->GetUserEnum().IsOk() && Conn()->GetUserID() == 4; }));
    const CString chain = Or(Or(OwnerIs(4), OwnerIs(7)), OwnerIs(9));
    EXPECT_EQ(GetMyIssuesFilter(*Conn(), true), chain);
    // Without asking, the option decides.
    const bool option = VRO::COptionsConfig().ShowGroupsInMyIssues();
    EXPECT_EQ(GetMyIssuesFilter(*Conn(), false), option ? chain : OwnerIs(4));
    EXPECT_TRUE(FinishScript()) << m_oPeer.Transcript();
}

} // namespace
} // namespace TARNIX::TEST
