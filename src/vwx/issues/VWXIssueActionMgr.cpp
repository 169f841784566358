/*
 * Decides from the connection's enumerations whether a user may perform an issue action, and
 * carries an action through to the server. An action passes through three stages: look-ups on the
 * connection, the property sheet where the user confirms, and a second call that sends the issue.
 * The record in m_pIssue links them: the look-ups fill it, the sheet works on it and hands it
 * back, and the server call receives it. Permission answers live in a separate map that the action
 * path does not consult, so callers have to ask about permission themselves.
 */
#include "vwxissues/VWXIssueActionMgr.h"

#include "vcm/VCMProperties.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROIssueActionEnum.h"
#include "vro/VROIssueEnum.h"
#include "vro/VROIssueFieldEnum.h"
#include "vro/VROIssueHistoryEnum.h"
#include "vro/VROIssueTypeEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROReposView.h"
#include "vro/VROUserEnum.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxissues/VWXIssueActionSheet.h"
#include "vwxissues/VWXIssuesCommon.h"

namespace TARNIX::VWX
{

namespace
{

const wchar_t* const MSG_NO_TYPE = L"Unable to create/modify the issue because the issue type "
                                   L"does not exist.\nPlease consult your issue setup manager.";
const wchar_t* const MSG_NO_ACTION = L"Unable to create/modify the issue because the issue "
                                     L"action does not exist.\nPlease consult your issue setup "
                                     L"manager.";
// The placeholder takes the action's name, so an action named Close gives "Unable to Close the
// issue because...".
const wchar_t* const MSG_NO_ISSUE =
    L"Unable to %s the issue because the issue does not exist.\nPlease consult your issue setup "
    L"manager.";
// Takes the action's name first and the issue's reference second; the Format call in DoAction has
// to pass them in that order.
const wchar_t* const MSG_NEEDS_CHANGESET =
    L"Unable to %s '%s' because this action can only be performed when submitting a "
    L"changeset.\nPlease consult your issue setup manager.";
const wchar_t* const MSG_REFUSED = L"An unexpected error occurred when attempting to add/modify "
                                   L"the issue.\nPlease consult your issue setup manager.";

// User 7 asking about action 12 on an issue of his own gives "7:12:1", and on somebody else's
// "7:12:0". Ownership has to be part of the key because an action open to the owner answers
// differently for the two.
VCM::CString Key(unsigned int user, unsigned int action, bool owner)
{
    VCM::CString key;
    key.Format(L"%d:%d:%d", static_cast<int>(user), static_cast<int>(action), owner ? 1 : 0);
    return key;
}

} // namespace

CUserIssueActionMgr::CUserIssueActionMgr(wxWindow* parent, CReposNodeFactory* factory)
    : m_pParent(parent), m_pFactory(factory), m_pIssue(std::make_unique<VRO::TIssue>())
{
}

CUserIssueActionMgr::~CUserIssueActionMgr() = default;

VRO::CReposViewProxy* CUserIssueActionMgr::GetRepos() const
{
    return m_pFactory ? m_pFactory->GetRepos() : nullptr;
}

void CUserIssueActionMgr::Forget() const
{
    m_mPermissions.RemoveAll();
}

// An answer is stored only after both the action and the user were found. A false caused by an
// absent connection, list or record is not kept, so the next call tries again.
bool CUserIssueActionMgr::CanDoAction(unsigned int userID, unsigned int actionID,
                                      bool isOwner) const
{
    TIssueConnection connection = IssuesConnectionNow(m_pFactory);
    if (!connection.IsOk())
        return false;
    const VCM::CString key = Key(userID, actionID, isOwner);
    bool answer = false;
    if (m_mPermissions.Lookup(key, answer))
        return answer;
    auto actions = IssueListOf<VRO::CIssueActionEnum>(connection->GetIssueActionEnum());
    VRO::TIssueAction action;
    if (!actions.IsOk() || !actions->GetByID(actionID, action))
        return false;
    auto users = IssueListOf<VRO::CUserEnum>(connection->GetUserEnum());
    VRO::TUser user;
    if (!users.IsOk() || !users->GetByID(userID, user))
        return false;
    // The loop ends at the first operator entry that matches, so a later entry cannot undo a
    // grant, and an empty operator list means no. With the entries owner and group 5, user 7 who
    // belongs to group 5 but does not own the issue fails the first entry and passes the second.
    for (int i = 0; i < action.Operators.GetCount() && !answer; ++i)
    {
        const unsigned int entry = action.Operators[i];
        if (entry == VRO::kIssueEveryone)
            answer = true;
        else if (entry == VRO::kIssueOwner)
            answer = isOwner;
        else
            answer = entry == userID || user.m_aGroupIDs.Find(entry);
    }
    m_mPermissions.SetAt(key, answer);
    return answer;
}

// Returns false without any message when the connection or its field list is absent; the message
// appears only for a field that was found empty.
bool CUserIssueActionMgr::CheckMandatoryFields(const VRO::TIssueAction& action,
                                               const VRO::TIssue& issue)
{
    TIssueConnection connection = IssuesConnectionNow(m_pFactory);
    if (!connection.IsOk())
        return false;
    auto fields = IssueListOf<VRO::CIssueFieldEnum>(connection->GetIssueFieldEnum());
    if (!fields.IsOk())
        return false;
    VRO::TIssueField field;
    TARNIX::__POSITION* pos = nullptr;
    bool missing = false;
    // Walks the fields of the action's issue type in the list's own order, so the field reported
    // is the first empty one in that order, not in the order of MandatoryFields. After the break,
    // field still holds the missing one and supplies the name for the message.
    for (bool more = fields->GetFirst(action.TypeID, field, pos); more;
         more = fields->GetNext(action.TypeID, field, pos))
    {
        if (!action.MandatoryFields.Find(field.ID))
            continue;
        VCM::CString value;
        if (!issue.GetFieldValue(field.ID, value, true) || value.IsEmpty())
        {
            missing = true;
            break;
        }
    }
    if (!missing)
        return true;
    VRO::TIssueType type;
    auto types = IssueListOf<VRO::CIssueTypeEnum>(connection->GetIssueTypeEnum());
    const bool typeFound = types.IsOk() && types->GetByID(action.TypeID, type);
    VCM::CString text;
    const VCM::CString actionName = action.ID ? action.Name : VCM::CString(L"[UNKNOWN]");
    const VCM::CString typeName = typeFound ? type.Name : VCM::CString(L"[UNKNOWN]");
    text.Format(L"The '%s' must be specified before you can %s the %s.", field.Name.c_str(),
                actionName.c_str(), typeName.c_str());
    IssueMessage(text, ISSUE_MSG_WARNING, m_pParent);
    return false;
}

// On every false return issueID keeps the value the caller passed in.
bool CUserIssueActionMgr::DoAction(unsigned int currentUserID, unsigned int issueTypeID,
                                   unsigned int actionID, unsigned int& issueID, TActionType type,
                                   const VCM::CProperties* fieldValues)
{
    // The look-ups, under the connection's progress; the sheet runs outside it.
    enum class TStop
    {
        NONE,
        NO_TYPE,
        NO_ACTION,
        NO_ISSUE,
    };
    // The look-up only records why it stopped; the message boxes follow once the call has
    // returned.
    TStop stop = TStop::NONE;
    VRO::TIssueType issueType;
    VRO::TIssueAction action;
    VCM::TObjectInvokeRef<VRO::CIssueEnum> issues;
    // Declared after issues, so it is destroyed first, while issues still holds its reference.
    VRO::TListHold<VRO::CIssueEnum> release; // of issues, on every way out
    bool offline = false;
    const bool read = RunIssueCall(
        m_pFactory, L"Reading the issue...",
        [&](VRO::CReposView& view, VRM::CConnection& connection)
        {
            auto types = IssueListOf<VRO::CIssueTypeEnum>(connection.GetIssueTypeEnum());
            if (!types.IsOk() || !types->GetByID(issueTypeID, issueType))
            {
                stop = TStop::NO_TYPE;
                return;
            }
            auto actions = IssueListOf<VRO::CIssueActionEnum>(connection.GetIssueActionEnum());
            if (!actions.IsOk() || !actions->GetByID(actionID, action))
            {
                stop = TStop::NO_ACTION;
                return;
            }
            // For a rejecting review action the acting user becomes the one in the issue's last
            // history entry. With entries by users 4, 9 and 6, each pass overwrites currentUserID
            // and 6 remains; without entries the caller's user stays. The sheet then resolves its
            // operator entry to that user and preselects him.
            if (type == ACTION_REVIEW && action.RejectChanges)
            {
                if (VRO::CIssueHistoryEnum* history = view.GetIssueHistoryEnum())
                {
                    VRO::TIssueHistory entry;
                    for (bool more = history->GetFirst(issueID, entry);
                         more && entry.IssueID == issueID; more = history->GetNext(entry))
                        currentUserID = entry.UserID;
                }
            }
            issues = VCM::TObjectInvokeRef<VRO::CIssueEnum>(view.GetIssueEnum(issueID));
            release.Reset(issues.GetObject());
            // A new issue has nothing to read, so only its type is set.
            if (issueID != 0)
            {
                if (!issues.IsOk() || !issues->GetByID(issueID, *m_pIssue))
                    stop = TStop::NO_ISSUE;
            }
            else
                m_pIssue->TypeID = issueTypeID;
        },
        &offline);
    if (!read)
        return false;
    switch (stop)
    {
    case TStop::NO_TYPE:
        IssueMessage(MSG_NO_TYPE, ISSUE_MSG_WARNING, m_pParent);
        return false;
    case TStop::NO_ACTION:
        IssueMessage(MSG_NO_ACTION, ISSUE_MSG_WARNING, m_pParent);
        return false;
    case TStop::NO_ISSUE:
    {
        VCM::CString text;
        text.Format(MSG_NO_ISSUE, action.Name.c_str());
        IssueMessage(text, ISSUE_MSG_WARNING, m_pParent);
        return false;
    }
    case TStop::NONE:
        break;
    }
    // Tested before the sheet opens, so the user is not asked for input that could not be sent.
    if (action.RequiresChange && type != ACTION_SUBMIT)
    {
        VCM::CString text;
        text.Format(MSG_NEEDS_CHANGESET, action.Name.c_str(), m_pIssue->Reference.c_str());
        IssueMessage(text, ISSUE_MSG_WARNING, m_pParent);
        return false;
    }
    // Has to follow the look-up, because GetByID fills the same record.
    if (fieldValues)
        m_pIssue->SetFieldValues(*fieldValues);

    unsigned int endUser = 0;
    VCM::CString description;
    VCM::CString time;
    {
        // The inner block destroys the sheet before the server call, so everything needed from it
        // is copied out first. The issue is taken back as well, since the sheet may have read a
        // newer one when the user pressed OK.
        CUserIssueActionPropSheet sheet(m_pParent, this, currentUserID, issueType, *m_pIssue,
                                        action);
        if (sheet.RunPropertySheet() != wxID_OK)
            return false;
        *m_pIssue = *sheet.GetIssue();
        endUser = sheet.GetEndUserID();
        description = sheet.GetDescription();
        time = sheet.GetTime();
    }

    // Zero means accepted. Starting at 1 makes the action count as refused when the call never
    // gets as far as DoAction.
    unsigned char result = 1;
    const bool sent =
        RunIssueCall(m_pFactory, L"Performing the issue action...",
                     [&](VRO::CReposView& view, VRM::CConnection&)
                     {
                         if (!issues.IsOk())
                             return;
                         result = issues->DoAction(*m_pIssue, actionID, endUser, description, time);
                         if (result != 0)
                             return;
                         // Runs only after acceptance; an empty filter skips the update, and the
                         // outcome of the update does not change the result.
                         CConnectionNodeFactory* connections = m_pFactory->GetConnectionFactory();
                         const VCM::CString filter =
                             connections ? connections->GetMyIssuesFilter(false) : VCM::CString();
                         if (!filter.IsEmpty())
                             view.UpdateUserIssueTbl(filter);
                     });
    // The connection is looked up anew because the call may have lost it. Earlier returns leave
    // the release to the destructor.
    if (!IssuesConnectionNow(m_pFactory).IsOk())
        release.Detach(); // the connection is gone: nothing to tell
    else
        release.Reset();
    if (!sent || result != 0)
    {
        IssueMessage(MSG_REFUSED, ISSUE_MSG_WARNING, m_pParent);
        return false;
    }
    // The ID comes from the record that was passed to the server call, which is how a caller that
    // passed 0 learns the new issue's ID.
    issueID = m_pIssue->ID;
    return true;
}

} // namespace TARNIX::VWX
