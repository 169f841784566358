#pragma once

// What the review windows need of the issue windows' families: whether the issue views accept
// an action for an issue in its present state, and the user's issue action manager, which
// performs an action with its own dialog and messages. Each is set once at start-up by the
// family that brings it; while one is unset no action counts as valid and none is performed.

#include <functional>

class wxWindow;

namespace TARNIX::VRO
{
struct TIssue;
struct TIssueAction;
} // namespace TARNIX::VRO

namespace TARNIX::VWX
{

class CReposNodeFactory;

struct CReviewActions
{
    using TIsValidAction = std::function<bool(CReposNodeFactory* factory, const VRO::TIssue& issue,
                                              const VRO::TIssueAction& action)>;
    // Performs the action on the issue (whose ID the manager may update); `kind` is the kind of
    // the request (2 for a review's). True when it was performed.
    using TDoAction = std::function<bool(wxWindow* parent, CReposNodeFactory* factory,
                                         unsigned int userID, unsigned int typeID,
                                         unsigned int actionID, VRO::TIssue& issue, int kind)>;
    TIsValidAction m_fIsValidAction;
    TDoAction m_fDoAction;
};

} // namespace TARNIX::VWX
