/*
 * Turns the logged-in user's ID and group IDs into the text of an owner condition.
 * GetMyIssuesFilter gets the user through the connection, then BuildMyIssuesFilter builds the tree
 * from that record alone, so it needs no connection.
 */
#include "vce/VCEMyIssuesFilter.h"

#include "vce/VCEExpressionNodes.h"
#include "vrm/VRMConnectionImpl.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROUserEnum.h"

#include <memory>

namespace TARNIX::VCE
{

namespace
{

std::unique_ptr<IExpression> OwnerIs(unsigned int id)
{
    return std::make_unique<CExpressionCondition>(
        nullptr, new CExpressionDBField(kFieldOwner, IExpression::kInteger, nullptr),
        new CExpressionInteger(id), kOperatorEquals);
}

// The logged-in user's record in the user list the connection keeps; false while the
// connection knows no user list or the user is not in it.
bool FindLoggedInUser(VRM::CConnectionImpl& connection, TMyIssuesUser& found)
{
    VCM::TObjectInvokeRef<VRO::CUserEnum> users =
        connection.GetUserEnum().DynamicCast<VRO::CUserEnum>();
    VRO::TUser user;
    // IsOk comes first because the last operand dereferences users. A user ID of 0 counts as not
    // found without a lookup.
    if (!users.IsOk() || connection.GetUserID() == 0 ||
        !users->GetByID(connection.GetUserID(), user))
        return false;
    found.m_nUserID = user.m_nID;
    found.m_aGroupIDs = user.m_aGroupIDs;
    return true;
}

} // namespace

VCM::CString BuildMyIssuesFilter(const TMyIssuesUser& user, bool includeGroups)
{
    std::unique_ptr<IExpression> condition = OwnerIs(user.m_nUserID);
    if (includeGroups)
    {
        for (int i = 0; i < user.m_aGroupIDs.GetCount(); ++i)
        {
            auto either = std::make_unique<CExpressionCondition>();
            // The chain so far becomes the left side of the new OR, and condition stays null until
            // the move below. User 7 with groups 3 and 5 gives ((owner = 7 OR owner = 3) OR owner
            // = 5).
            either->SetLhs(condition.release());
            either->SetOperator(kOperatorOR);
            either->SetRhs(OwnerIs(user.m_aGroupIDs[i]).release());
            condition = std::move(either);
        }
    }
    return condition->Export();
}

VCM::CString GetMyIssuesFilter(VRM::CConnectionImpl& connection, bool includeGroups)
{
    VRO::COptionsConfig options;
    TMyIssuesUser user;
    if (!FindLoggedInUser(connection, user))
        return VCM::CString();
    // The option can only add groups; it cannot override a caller that asks for them.
    return BuildMyIssuesFilter(user, includeGroups || options.ShowGroupsInMyIssues());
}

} // namespace TARNIX::VCE
