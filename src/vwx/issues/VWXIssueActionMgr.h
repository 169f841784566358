#pragma once

// The one place that decides whether the current user may perform an issue action and that
// performs one (creating the issue for a creation action): the action sheet confirms the end
// user or group, the description and the hours, then the action goes to the server and the
// user's own issue table follows. Callers make one manager per piece of work.

#include "vcm/VCMMap.h"
#include "vcm/VCMString.h"
#include "vro/VROIssueRecords.h"

#include <memory>

class wxWindow;

namespace TARNIX::VCM
{
class CProperties;
}

namespace TARNIX::VRO
{
class CReposViewProxy;
}

namespace TARNIX::VWX
{

class CReposNodeFactory;

class CUserIssueActionMgr
{
public:
    enum TActionType
    {
        ACTION_NORMAL = 0, // from an issue window, node or list
        ACTION_SUBMIT =
            1, // while a changeset is submitted: the only one allowing changeset actions
        ACTION_REVIEW = 2, // from the review of a shelved changeset
    };

    CUserIssueActionMgr(wxWindow* parent, CReposNodeFactory* factory);
    ~CUserIssueActionMgr();
    CUserIssueActionMgr(const CUserIssueActionMgr&) = delete;
    CUserIssueActionMgr& operator=(const CUserIssueActionMgr&) = delete;

    // Whether the user may perform the action on an issue he owns (isOwner) or not. Reads the
    // connection's lists as they are and never connects; an answer is kept under
    // "user:action:owner" until Forget.
    bool CanDoAction(unsigned int userID, unsigned int actionID, bool isOwner) const;
    // Drops every kept answer (a new connection may grant otherwise).
    void Forget() const;
    // Performs the action; issueID 0 creates the issue and receives its ID. True only when the
    // server accepted it.
    bool DoAction(unsigned int currentUserID, unsigned int issueTypeID, unsigned int actionID,
                  unsigned int& issueID, TActionType type, const VCM::CProperties* fieldValues);
    // True when every mandatory field of the action has a value in the issue; else tells the
    // user which field is missing first.
    bool CheckMandatoryFields(const VRO::TIssueAction& action, const VRO::TIssue& issue);
    VRO::TIssue GetIssue() const { return *m_pIssue; }
    VRO::CReposViewProxy* GetRepos() const;
    CReposNodeFactory* GetReposFactory() const { return m_pFactory; }
    wxWindow* GetParent() const { return m_pParent; }

private:
    mutable VCM::CMap<VCM::CString, bool> m_mPermissions; // "user:action:owner" -> answer
    wxWindow* m_pParent;                                  // not owned
    CReposNodeFactory* m_pFactory;                        // not owned
    std::unique_ptr<VRO::TIssue> m_pIssue;                // the issue worked on; never null
};

} // namespace TARNIX::VWX
