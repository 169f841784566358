/*
 * Runs the wizard that asks which active issues go with a changeset, what action to perform on
 * each, who owns it afterwards, and what description and time to record. The wizard object
 * computes the candidates and decides which pages are worth showing, while each page keeps its own
 * choices, which the later steps read back by issue ID. The steps build on each other: checked
 * issues give the possible actions, the chosen actions give the possible owners, and both feed the
 * summary and the final details. Pages must therefore be filled in that order, even those that are
 * skipped. Local tables supply the candidates, and the full issue records are read through server
 * calls.
 */
#include "vwxissues/VWXIssueSubmitWizard.h"

#include "vcm/VCMException.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROConnectionProxy.h"
#include "vro/VROIssueActionEnum.h"
#include "vro/VROIssueEnum.h"
#include "vro/VROIssueStateEnum.h"
#include "vro/VROIssueTypeEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROUserEnum.h"
#include "vro/VROUserIssueEnum.h"
#include "vrw/VRWWorkspace.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/controls/VWXUserPickers.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/issuecontrols/VWXIssueSelectionDlgs.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXFloatingFrame.h"
#include "vwx/services/VWXIssueSubmitOpener.h"
#include "vwxissues/VWXActiveIssues.h"
#include "vwxissues/VWXIssueActionMgr.h"
#include "vwxissues/VWXIssuesCommon.h"
#include "vwxissues/VWXMyIssues.h"

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>
#include <wx/xrc/xmlres.h>

#include <iomanip>
#include <locale>
#include <sstream>

namespace TARNIX::VWX
{

namespace
{

constexpr int WIZARD_IMAGE = 50;
// The row images are indexes into the frame's image list, which SetupColumns attaches to the list
// control.
constexpr int ROW_IMAGE_ACTION = 37;
constexpr int ROW_IMAGE_USER = 33;
constexpr int ROW_IMAGE_GROUP = 32;
// Entry in an action's EndUsers that stands for no owner. It is not looked up in the user or group
// table; ShowEndUsersPage offers it as the group "[None]".
constexpr unsigned int END_USER_NONE = 0xFFFFFFFDu;
constexpr long SUBMIT_LIST_STYLE =
    wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN | wxTAB_TRAVERSAL;

// The values must rise in the order the pages are shown, because NextAfter and PrevBefore compare
// them with < and > to tell which pages still lie ahead or behind.
enum TSubmitPage : int
{
    PAGE_ISSUES = 0,
    PAGE_ACTIONS = 1,
    PAGE_END_USERS = 2,
    PAGE_DESCRIPTION = 3,
    PAGE_FAREWELL = 4,
};

int SubmitMessage(const VCM::CString& text)
{
    return IssueMessage(text, ISSUE_MSG_WARNING);
}

// The first issue of the server's list for the ID, inside a server call.
bool FetchIssue(VRO::CReposView& view, unsigned int issueID, VRO::TIssue& issue)
{
    VRO::CIssueEnum* list = view.GetIssueEnum(issueID);
    if (!list)
        return false;
    // Both holders stay in scope until the return, so the list is still held while its first entry
    // is read.
    VCM::TObjectInvokeRef<VRO::CIssueEnum> hold(list);
    VRO::TListHold<VRO::CIssueEnum> release(list);
    TARNIX::__POSITION* pos = nullptr;
    // The ID is compared as well, so a list that starts with a different issue counts as not
    // found. Callers use the issue only when this returns true.
    return list->GetFirst(issue, pos) && issue.ID == issueID;
}

void SetupColumns(wxListCtrl* list, const wchar_t* last, int lastWidth)
{
    list->InsertColumn(0, L"Ref", wxLIST_FORMAT_LEFT, 125);
    list->InsertColumn(1, L"Description", wxLIST_FORMAT_LEFT, 200);
    list->InsertColumn(2, last, wxLIST_FORMAT_LEFT, lastWidth);
    // SetImageList leaves ownership of the images with the frame, unlike AssignImageList, so
    // destroying the list control does not delete them. Without a frame or image list the columns
    // still work.
    if (CFrameBase* frame = wxGetApp().GetFrame())
        if (wxImageList* images = frame->GetImageList())
            list->SetImageList(images, wxIMAGE_LIST_SMALL);
}

} // namespace

// ---- the wizard ----

static unsigned int SubmitWorkspaceIDOf(CMappingNodeFactory* factory)
{
    // 0 stands for no workspace, whether the factory is null or it has no valid workspace.
    if (!factory)
        return 0;
    VCM::TObjectRef<VRW::CWorkspace> workspace = factory->GetWorkspace();
    return workspace.IsOk() ? workspace.GetObject()->GetID() : 0;
}

// A delegating constructor cannot also initialise members, so the other constructor first sets
// m_pFactory to null and the body then stores the real value. A null factory is accepted and gives
// a null repository and workspace 0.
CIssueSubmitWizard::CIssueSubmitWizard(wxWindow* parent, CMappingNodeFactory* factory,
                                       const VCM::CString& description, bool forced)
    : CIssueSubmitWizard(parent, factory ? factory->GetReposFactory() : nullptr,
                         SubmitWorkspaceIDOf(factory), description, forced)
{
    m_pFactory = factory;
}

CIssueSubmitWizard::CIssueSubmitWizard(wxWindow* parent, CReposNodeFactory* repos,
                                       unsigned int workspaceID, const VCM::CString& description,
                                       bool forced)
    : CWizard(
          parent, L"Submit Issues Wizard",
          CHelpDefsHelper::GetHelpFilePath(CHelpDefsHelper::ADMIN_CHAPTER_ISSUE_TRACKING, 1, L"")
              .wc_str(),
          L"WizIssueSubmit", WIZARD_IMAGE, CDlgConfig::SIZE_MEDIUM),
      m_pFactory(nullptr), m_pRepos(repos), m_nWorkspaceID(workspaceID),
      m_strDescription(description), m_bForced(forced),
      m_pActionMgr(std::make_unique<CUserIssueActionMgr>(parent, repos))
{
    // m_bOnStack records that the frame was told about this dialog, so the destructor makes the
    // matching EndModalDialog call only when there was a RunModalDialog call.
    if (CFrameBase* frame = wxGetApp().GetFrame())
    {
        frame->RunModalDialog(this);
        m_bOnStack = true;
    }
}

// The frame is asked for again instead of being kept as a pointer, so a frame that has gone by now
// is simply skipped.
CIssueSubmitWizard::~CIssueSubmitWizard()
{
    if (m_bOnStack)
        if (CFrameBase* frame = wxGetApp().GetFrame())
            frame->EndModalDialog();
}

// Brings the local tables up to date when connected, then fills the first page and hands control
// to the base wizard. Without a connection the update is skipped and the wizard works from the
// rows already stored locally.
bool CIssueSubmitWizard::Run()
{
    CReposNodeFactory* repos = GetReposFactory();
    VRM::IConnectionProxyBase* proxy = repos ? repos->GetConnection() : nullptr;
    if (proxy && proxy->IsConnected())
    {
        CConnectionNodeFactory* connections = repos->GetConnectionFactory();
        // An empty filter skips the update of the user's issues; the issue type table is updated
        // either way.
        const VCM::CString filter =
            connections ? connections->GetMyIssuesFilter(false) : VCM::CString();
        bool updated = false;
        RunIssueCall(repos, L"Updating your issues...",
                     [&](VRO::CReposView& view, VRM::CConnection&)
                     {
                         VRO::UpdateUserIssueTypeTbl(proxy);
                         if (!filter.IsEmpty())
                             updated = UpdateMyIssuesTable(repos, view, filter);
                     });
        // The tree node is refreshed after the server call has returned, and only if the table
        // update reported success.
        if (updated)
            if (CNode* myIssues = repos->FindTableNode(NODE_MY_ISSUES))
                myIssues->Refresh(0, true, false);
    }
    // The pages are created together on the first run and kept for later ones, so testing
    // m_pIssues alone is enough. A repeated run finds the earlier choices still in the pages.
    if (!m_pIssues)
    {
        m_pIssues = new CIssueSubmitWizIssuesPg(this);
        m_pActions = new CIssueSubmitWizActionsPg(this);
        m_pEndUsers = new CIssueSubmitWizEndUsersPg(this);
        m_pDescription = new CIssueSubmitWizDescriptionPg(this);
        m_pFarewell = new CIssueSubmitWizFarewellPg(this);
    }
    // Must come before the base Run: the page's constructor creates an empty list, and Populate is
    // what puts the issues in it.
    ShowIssuesPage(true);
    return CWizard::Run(m_pIssues);
}

// The result is true in both cases, as the Issues page is the one page that is not skipped.
bool CIssueSubmitWizard::ShowIssuesPage(bool recompute)
{
    if (recompute && m_pIssues)
    {
        m_pIssues->Populate();
        m_bIssuesShown = true;
    }
    return true;
}

// With recompute, rebuilds the action candidates for the checked issues and remembers whether the
// user has something to decide; without it, returns the remembered answer. The page is needed as
// soon as one issue does not have exactly one possible action. Two issues with one action each
// skip the page; if one of them has three actions, the page appears and lists both.
bool CIssueSubmitWizard::ShowActionsPage(bool recompute)
{
    if (!recompute)
        return m_bActionsNeeded;
    m_bActionsNeeded = false;
    TIssueConnection connection = IssuesConnectionNow(GetReposFactory());
    if (!connection.IsOk() || !m_pIssues || !m_pActions)
        return false;
    auto types = IssueListOf<VRO::CIssueTypeEnum>(connection->GetIssueTypeEnum());
    auto states = IssueListOf<VRO::CIssueStateEnum>(connection->GetIssueStateEnum());
    auto actions = IssueListOf<VRO::CIssueActionEnum>(connection->GetIssueActionEnum());
    if (!types.IsOk() || !states.IsOk() || !actions.IsOk())
        return false;
    const unsigned int userID = connection->GetUserID();
    VCM::CArray<VRO::TUserIssue> checked;
    m_pIssues->GetSelectedIssues(checked);
    VCM::CArray<TIssueActions> entries;
    for (int i = 0; i < checked.GetSize(); ++i)
    {
        VRO::TIssueType type;
        VRO::TIssueState state;
        // An issue whose type or state is not in the local tables gets no entry on the Actions
        // page. It then has no chosen action, and OnFinished stops at it.
        if (!types->GetByID(checked[i].TypeID, type) || !states->GetByID(checked[i].StateID, state))
            continue;
        TIssueActions entry;
        entry.m_tIssue = checked[i];
        entry.m_nDefaultAction = type.DefaultSubmitActionID;
        for (int a = 0; a < state.ValidActions.GetSize(); ++a)
        {
            VRO::TIssueAction action;
            // The state lists the actions that are valid for it, and the action manager narrows
            // them to those this user may perform.
            if (actions->GetByID(state.ValidActions[a], action) &&
                m_pActionMgr->CanDoAction(userID, action.ID, true))
                entry.m_aActions.Add(action);
        }
        // No action at all also counts as needing the page, so that its OnExit can tell the user
        // which issue is stuck.
        if (entry.m_aActions.GetSize() != 1)
            m_bActionsNeeded = true;
        entries.Add(entry);
    }
    // Filled even when the page will be skipped, because the End Users page, the summary and
    // GetDetails read the action from there. Populate preselects the single candidate.
    m_pActions->Populate(entries);
    return m_bActionsNeeded;
}

// Builds the possible owners from the action chosen for each checked issue, so the Actions page
// must have been populated first. As with actions, the page is needed unless each entry has
// exactly one candidate. The result is remembered for calls without recompute.
bool CIssueSubmitWizard::ShowEndUsersPage(bool recompute)
{
    if (!recompute)
        return m_bEndUsersNeeded;
    m_bEndUsersNeeded = false;
    TIssueConnection connection = IssuesConnectionNow(GetReposFactory());
    if (!connection.IsOk() || !m_pIssues || !m_pActions || !m_pEndUsers)
        return false;
    auto users = IssueListOf<VRO::CUserEnum>(connection->GetUserEnum());
    auto groups = IssueListOf<VRO::CGroupEnum>(connection->GetGroupEnum());
    if (!users.IsOk() || !groups.IsOk())
        return false;
    VCM::CArray<VRO::TUserIssue> checked;
    m_pIssues->GetSelectedIssues(checked);
    VCM::CArray<TIssueEndUsers> entries;
    for (int i = 0; i < checked.GetSize(); ++i)
    {
        VRO::TIssueAction action;
        // No chosen action means there is no owner list to build, so the issue is left out here.
        if (!m_pActions->GetSelectedIssueAction(checked[i].IssueID, action))
            continue;
        TIssueEndUsers entry;
        entry.m_tIssue = checked[i];
        const auto add = [&entry](bool group, unsigned int id, const VCM::CString& name)
        {
            TIssueEndUser user;
            user.m_bGroup = group;
            user.m_nID = id;
            user.m_strName = name;
            entry.m_aUsers.Add(user);
        };
        // As used here, EndUserType 0 permits users and groups, 1 groups only and 2 users only.
        const bool allowUsers = action.EndUserType == 0 || action.EndUserType == 2;
        const bool allowGroups = action.EndUserType == 0 || action.EndUserType == 1;
        // An ID is tried as a user first, then as a group. A group can stand for itself and, where
        // users are allowed, is also expanded to its members. Say group 7 has members 3 and 4:
        // type 0 gives group 7, user 3 and user 4; type 1 gives group 7 alone; type 2 gives users
        // 3 and 4. Duplicates are not merged, so a user named directly and through a group is
        // listed twice.
        for (int u = 0; u < action.EndUsers.GetSize(); ++u)
        {
            const unsigned int id = action.EndUsers[u];
            if (id == END_USER_NONE)
            {
                add(true, id, L"[None]");
                continue;
            }
            VRO::TUser user;
            if (allowUsers && users->GetByID(id, user))
            {
                add(false, id, user.m_strName);
                continue;
            }
            VRO::TGroup group;
            // IDs found in neither table are dropped silently.
            if (!groups->GetByID(id, group))
                continue;
            if (allowGroups)
                add(true, id, group.m_strName);
            if (allowUsers)
                for (int m = 0; m < group.m_aUserIDs.GetSize(); ++m)
                    if (users->GetByID(group.m_aUserIDs[m], user))
                        add(false, user.m_nID, user.m_strName);
        }
        if (entry.m_aUsers.GetSize() != 1)
            m_bEndUsersNeeded = true;
        entries.Add(entry);
    }
    m_pEndUsers->Populate(entries);
    return m_bEndUsersNeeded;
}

// One checked issue is enough to ask for a description. Whether the text or the time is compulsory
// is decided later, in the page's OnExit.
bool CIssueSubmitWizard::ShowDescriptionPage(bool recompute)
{
    if (!recompute)
        return m_bDescriptionNeeded;
    VCM::CArray<VRO::TUserIssue> checked;
    if (m_pIssues)
        m_pIssues->GetSelectedIssues(checked);
    m_bDescriptionNeeded = checked.GetSize() > 0;
    return m_bDescriptionNeeded;
}

// Returns the first later page that has something to ask. Each Show call also refills its page, so
// the order of the tests matters: owners are computed from actions settled just before. From the
// Issues page, with one action but two owners per issue, ShowActionsPage(true) fills its page and
// returns false, ShowEndUsersPage(true) returns true, and the End Users page comes next. A page's
// own number excludes it, so moving on does not rebuild the choices just made there.
CWizardPage* CIssueSubmitWizard::NextAfter(int page)
{
    if (page < PAGE_ACTIONS && ShowActionsPage(true))
        return m_pActions;
    if (page < PAGE_END_USERS && ShowEndUsersPage(true))
        return m_pEndUsers;
    if (page < PAGE_DESCRIPTION && ShowDescriptionPage(true))
        return m_pDescription;
    return m_pFarewell;
}

// Walks back using the remembered flags and recomputes nothing, so the choices on earlier pages
// stay as they are. From the farewell page with no issue checked, all three flags are false and
// the result is the Issues page.
CWizardPage* CIssueSubmitWizard::PrevBefore(int page)
{
    if (page > PAGE_DESCRIPTION && m_bDescriptionNeeded)
        return m_pDescription;
    if (page > PAGE_END_USERS && m_bEndUsersNeeded)
        return m_pEndUsers;
    if (page > PAGE_ACTIONS && m_bActionsNeeded)
        return m_pActions;
    return m_pIssues;
}

VCM::CString CIssueSubmitWizard::GetFarewellText()
{
    VCM::CArray<VRO::TUserIssue> checked;
    if (m_pIssues)
        m_pIssues->GetSelectedIssues(checked);
    if (checked.GetSize() == 0)
        return L"No issues will be submitted with this changeset";
    VCM::CString text;
    for (int i = 0; i < checked.GetSize(); ++i)
    {
        VRO::TIssueAction action;
        TIssueEndUser owner;
        // Issues lacking an action or an owner are left out of the summary without a message.
        if (!m_pActions->GetSelectedIssueAction(checked[i].IssueID, action) ||
            !m_pEndUsers->GetIssueEndUser(checked[i].IssueID, owner))
            continue;
        // Format writes into text while also needing its old contents as the first argument. The
        // temporary copy supplies them and lives until the end of the statement, so each pass
        // appends to what is already there.
        text.Format(L"%sThe action '%s' will be performed on issue '%s'.\n\nAfter the action has "
                    L"been performed the owner will be %s '%s'.\n\n",
                    VCM::CString(text).c_str(), action.Name.c_str(), checked[i].IssueRef.c_str(),
                    owner.m_bGroup ? L"group" : L"user", owner.m_strName.c_str());
    }
    if (m_bDescriptionNeeded)
        text.Format(L"%sThe description for the actions will be:\n\n%s\n\nThe actions took %s "
                    L"hours to complete.",
                    VCM::CString(text).c_str(), m_pDescription->GetDescription().c_str(),
                    m_pDescription->GetCompletionTime().c_str());
    return text;
}

// Divides the typed hours evenly among the issues. The classic locale makes the decimal separator
// a point for both reading and writing, whatever the user's locale. "3" for 2 issues becomes
// "1.500000", and "1" for 3 becomes "0.333333". Empty or unreadable text counts as 0, and a count
// of 0 or less returns the total undivided.
VCM::CString CIssueSubmitWizard::ShareOfHours(const VCM::CString& hours, int count)
{
    std::istringstream in(std::string(wxString(hours.c_str()).utf8_str()));
    in.imbue(std::locale::classic());
    double total = 0.0;
    if (!(in >> total))
        total = 0.0;
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::fixed << std::setprecision(6) << (count > 0 ? total / count : total);
    return VCM::CString(wxString::FromUTF8(out.str().c_str()));
}

// The three arrays run in parallel: entry i of each belongs to the same issue. They are filled
// only together, after all three lookups succeed. The first failure ends the loop and gives false,
// leaving the entries gathered so far in the arrays, so the contents are complete only when the
// result is true.
bool CIssueSubmitWizard::GetDetails(VCM::CArray<VRO::TIssue>& issues,
                                    VCM::CArray<unsigned int>& actionIDs,
                                    VCM::CArray<unsigned int>& endUserIDs,
                                    VCM::CString& description, VCM::CString& completionTime)
{
    issues.RemoveAll();
    actionIDs.RemoveAll();
    endUserIDs.RemoveAll();
    description.Empty();
    if (!m_pIssues)
        return false;
    VCM::CArray<VRO::TUserIssue> checked;
    m_pIssues->GetSelectedIssues(checked);
    bool result = true;
    // Set inside the callback, so it tells a call that did not run from one that ran with nothing
    // to read. With no issue checked, a call that runs still gives true with empty arrays.
    bool online = false;
    RunIssueCall(GetReposFactory(), L"Reading the issues...",
                 [&](VRO::CReposView& view, VRM::CConnection&)
                 {
                     online = true;
                     for (int i = 0; i < checked.GetSize() && result; ++i)
                     {
                         VRO::TIssueAction action;
                         TIssueEndUser owner;
                         VRO::TIssue issue;
                         if (!m_pActions->GetSelectedIssueAction(checked[i].IssueID, action) ||
                             !FetchIssue(view, checked[i].IssueID, issue) ||
                             !m_pEndUsers->GetIssueEndUser(checked[i].IssueID, owner))
                         {
                             result = false;
                             break;
                         }
                         issues.Add(issue);
                         actionIDs.Add(action.ID);
                         endUserIDs.Add(owner.m_nID);
                     }
                 });
    if (!online)
        return false;
    description = m_pDescription->GetDescription();
    // The user enters one time for all actions together, so several issues each get an equal
    // share: "6" hours for 3 issues sends "2.000000" for each. A single issue keeps the text
    // exactly as typed.
    completionTime = checked.GetSize() <= 1
                         ? m_pDescription->GetCompletionTime()
                         : ShareOfHours(m_pDescription->GetCompletionTime(), checked.GetSize());
    return result;
}

// Reads the full issue first, because the action manager checks a TIssue and the pages hold only
// the TUserIssue row. If the server call does not run, the result is false with no message from
// here; an issue that cannot be found is reported by its reference.
bool CIssueSubmitWizard::CheckMandatoryFields(const VRO::TUserIssue& issue,
                                              const VRO::TIssueAction& action)
{
    VRO::TIssue fetched;
    bool online = false;
    bool found = false;
    RunIssueCall(GetReposFactory(), L"Reading the issue...",
                 [&](VRO::CReposView& view, VRM::CConnection&)
                 {
                     online = true;
                     found = FetchIssue(view, issue.IssueID, fetched);
                 });
    if (!online)
        return false;
    if (!found)
    {
        VCM::CString text;
        text.Format(L"Failed to find issue '%s'", issue.IssueRef.c_str());
        SubmitMessage(text);
        return false;
    }
    return m_pActionMgr->CheckMandatoryFields(action, fetched);
}

// Last gate before the wizard closes; returning false keeps it open. With nothing checked and no
// obligation to submit, the loop has nothing to test and the wizard may finish.
bool CIssueSubmitWizard::OnFinished()
{
    VCM::CArray<VRO::TUserIssue> checked;
    if (m_pIssues)
        m_pIssues->GetSelectedIssues(checked);
    if (checked.GetSize() == 0 && m_bForced)
    {
        SubmitMessage(L"You must submit one or more active issue");
        return false;
    }
    for (int i = 0; i < checked.GetSize(); ++i)
    {
        VRO::TIssueAction action;
        if (!m_pActions->GetSelectedIssueAction(checked[i].IssueID, action))
        {
            VCM::CString text;
            text.Format(L"You must select an action to perform for issue '%s'.",
                        checked[i].IssueRef.c_str());
            SubmitMessage(text);
            return false;
        }
        // Checked again here: the Actions page lets the user go on after a failed check, and
        // the server would refuse the action with the changeset.
        if (!CheckMandatoryFields(checked[i], action))
            return false;
    }
    return true;
}

// Fetches the current record and shows it in a floating window of its own. Show does not wait for
// that window, so the caller carries on while the issue is still open. An issue that cannot be
// read opens nothing.
void CIssueSubmitWizard::OpenIssue(unsigned int issueID)
{
    CReposNodeFactory* repos = GetReposFactory();
    VRO::TIssue issue;
    bool found = false;
    RunIssueCall(repos, L"Reading the issue...",
                 [&](VRO::CReposView& view, VRM::CConnection&)
                 { found = FetchIssue(view, issueID, issue); });
    if (!found)
        return;
    CIssueNodePtr node = repos->GetIssueNode(issue);
    if (!node.IsOk())
        return;
    auto* frame = new CFloatingFrame(false);
    frame->OpenWindow(CNodePtr(node.GetNode()), 0, 0);
    frame->Show();
}

// ---- Issues ----

CIssueSubmitWizIssuesPg::CIssueSubmitWizIssuesPg(CIssueSubmitWizard* wizard)
    : CWizardPage(wizard, L"Active Issues", L"Which active issues would you like to submit?"),
      m_pWizard(wizard)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, L"Please check the issues you want to submit."), 0,
               wxBOTTOM, 10);
    m_pList = new wxCheckListBox(this, wxID_ANY);
    sizer->Add(m_pList, 1, wxEXPAND);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxButton(this, ID_EDIT_ISSUE, L"Edit Issue"));
    row->Add(new wxButton(this, ID_ACTIVATE_ISSUE, L"Activate an Issue"), 0, wxLEFT, 10);
    sizer->Add(row, 0, wxTOP | wxALIGN_RIGHT, 10);
    SetSizer(sizer);
    SetHaveCreatedCtrls(true);
    Bind(wxEVT_BUTTON, &CIssueSubmitWizIssuesPg::OnEditIssue, this, ID_EDIT_ISSUE);
    Bind(wxEVT_BUTTON, &CIssueSubmitWizIssuesPg::OnActivateIssue, this, ID_ACTIVATE_ISSUE);
    Bind(wxEVT_UPDATE_UI, &CIssueSubmitWizIssuesPg::OnUpdateEditIssue, this, ID_EDIT_ISSUE);
    // Ticking is handled on the list itself; the buttons are handled by the page, which their
    // command events reach by propagation.
    m_pList->Bind(wxEVT_CHECKLISTBOX, &CIssueSubmitWizIssuesPg::OnToggled, this);
}

// Reloads the active issues for the workspace from the local table and carries the ticks over by
// issue ID. New issues start ticked, and issues that have gone lose their state. With 10 unticked
// and 11 ticked before, a reload that finds 10, 11 and 12 gives 10 unticked, 11 and 12 ticked.
void CIssueSubmitWizIssuesPg::Populate()
{
    std::vector<VRO::TUserIssue> issues;
    CReposNodeFactory* repos = m_pWizard->GetReposFactory();
    VRO::CReposViewProxy* proxy = repos ? repos->GetRepos() : nullptr;
    VRO::CUserIssueEnum* table =
        proxy ? proxy->GetUserIssueEnumForMapping(m_pWizard->GetWorkspaceID()) : nullptr;
    VRO::TUserIssue row;
    // A missing repository or table leaves more false from the start, so the page ends up with an
    // empty list.
    for (bool more = table && table->GetFirst(row); more; more = table->GetNext(row))
        issues.push_back(row);
    std::vector<bool> checked;
    for (const VRO::TUserIssue& issue : issues)
    {
        bool state = true;
        for (size_t i = 0; i < m_aIssues.size(); ++i)
            if (m_aIssues[i].IssueID == issue.IssueID)
            {
                state = m_aChecked[i];
                break;
            }
        checked.push_back(state);
    }
    // m_aIssues, m_aChecked and the rows of the control share one index, so all three are replaced
    // together. The old arrays are needed by the loop above and may be overwritten only now.
    m_aIssues = std::move(issues);
    m_aChecked = std::move(checked);
    m_pList->Clear();
    for (size_t i = 0; i < m_aIssues.size(); ++i)
    {
        VCM::CString text;
        text.Format(L"%s - %s", m_aIssues[i].IssueRef.c_str(), m_aIssues[i].Description.c_str());
        const int item = m_pList->Append(text.c_str());
        m_pList->Check(static_cast<unsigned int>(item), m_aChecked[i]);
    }
}

void CIssueSubmitWizIssuesPg::SetChecked(int row, bool checked)
{
    if (row < 0 || static_cast<size_t>(row) >= m_aChecked.size())
        return;
    // Check does not raise wxEVT_CHECKLISTBOX, so OnToggled will not run and m_aChecked has to be
    // set here as well.
    m_aChecked[static_cast<size_t>(row)] = checked;
    m_pList->Check(static_cast<unsigned int>(row), checked);
}

// Copies the user's click into m_aChecked, which is what the other methods read; they do not ask
// the control.
void CIssueSubmitWizIssuesPg::OnToggled(wxCommandEvent& event)
{
    const int row = event.GetInt();
    if (row >= 0 && static_cast<size_t>(row) < m_aChecked.size())
        m_aChecked[static_cast<size_t>(row)] = m_pList->IsChecked(static_cast<unsigned int>(row));
}

// Returns the ticked issues in row order, not the highlighted row. The later pages, the summary
// and the final details all start from this list.
void CIssueSubmitWizIssuesPg::GetSelectedIssues(VCM::CArray<VRO::TUserIssue>& out) const
{
    out.RemoveAll();
    for (size_t i = 0; i < m_aIssues.size(); ++i)
        if (m_aChecked[i])
            out.Add(m_aIssues[i]);
}

CWizardPage* CIssueSubmitWizIssuesPg::GetNext()
{
    return m_pWizard->NextAfter(PAGE_ISSUES);
}

// Moving forward needs a connection and the state table, and stops at the first ticked issue whose
// state does not allow active issues. A state that is not in the table does not block. Having
// nothing ticked is refused only when a submit is compulsory.
bool CIssueSubmitWizIssuesPg::OnExit(CWizard::TDirection direction)
{
    if (direction == CWizard::DIRECTION_BACKWARD)
        return true;
    TIssueConnection connection = IssuesConnectionNow(m_pWizard->GetReposFactory());
    if (!connection.IsOk())
        return false;
    auto states = IssueListOf<VRO::CIssueStateEnum>(connection->GetIssueStateEnum());
    if (!states.IsOk())
    {
        SubmitMessage(L"Failed to enumerate issue states");
        return false;
    }
    bool any = false;
    for (size_t i = 0; i < m_aIssues.size(); ++i)
    {
        if (!m_aChecked[i])
            continue;
        any = true;
        VRO::TIssueState state;
        if (states->GetByID(m_aIssues[i].StateID, state) && !state.Active)
        {
            VCM::CString text;
            text.Format(L"Issue '%s' is currently '%s' which does not allow active issues.\n"
                        L"Please consult the issue administrator.",
                        m_aIssues[i].IssueRef.c_str(), state.Name.c_str());
            SubmitMessage(text);
            return false;
        }
    }
    if (m_pWizard->IsForced() && !any)
    {
        SubmitMessage(L"You must submit at least one issue");
        return false;
    }
    return true;
}

void CIssueSubmitWizIssuesPg::OnUpdateEditIssue(wxUpdateUIEvent& event)
{
    // The button works on the highlighted row, which is independent of the ticks.
    event.Enable(m_pList->GetSelection() != wxNOT_FOUND);
}

void CIssueSubmitWizIssuesPg::OnEditIssue(wxCommandEvent&)
{
    const int row = m_pList->GetSelection();
    if (row == wxNOT_FOUND || static_cast<size_t>(row) >= m_aIssues.size())
        return;
    m_pWizard->OpenIssue(m_aIssues[static_cast<size_t>(row)].IssueID);
}

void CIssueSubmitWizIssuesPg::OnActivateIssue(wxCommandEvent&)
{
    CReposNodeFactory* repos = m_pWizard->GetReposFactory();
    const unsigned int workspaceID = m_pWizard->GetWorkspaceID();
    VCM::CArray<unsigned int> ids;
    int answer = wxID_CANCEL;
    {
        CActiveIssueSelectionDlg dialog(m_pWizard, repos, workspaceID, true);
        answer = dialog.ShowModal();
        if (answer == wxID_OK)
            dialog.GetSelectedIssueIDs(ids);
    }
    if (answer == wxID_OK && ids.GetSize() > 0)
        if (VRO::CReposViewProxy* proxy = repos ? repos->GetRepos() : nullptr)
            proxy->ActivateIssues(ids, workspaceID);
    Refresh();
    // Runs after a cancel too, which is harmless to the user's ticks because Populate keeps them.
    // Issues just activated show up already ticked.
    Populate();
}

// ---- Actions ----

CIssueSubmitWizActionsPg::CIssueSubmitWizActionsPg(CIssueSubmitWizard* wizard)
    : CWizardPage(wizard, PSZ_RES_ID, L"Issue Actions",
                  L"Which action(s) would you like to perform?"),
      m_pWizard(wizard)
{
    // The layout comes from the resource, and the list is found by its name there. The cast also
    // gives null if a control of another type has that name; either way a plain list is created so
    // that m_pList is usable afterwards.
    m_pList = dynamic_cast<wxListCtrl*>(FindWindow(XRCID("lstActions")));
    if (!m_pList)
    {
        m_pList =
            new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, SUBMIT_LIST_STYLE);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_pList, 1, wxEXPAND);
        SetSizer(sizer);
    }
    SetupColumns(m_pList, L"Action", 100);
    SetHaveCreatedCtrls(true);
    // Bound on the page by ID, with no pointer to the button needed, since button events propagate
    // to the parent window.
    Bind(wxEVT_BUTTON, &CIssueSubmitWizActionsPg::OnSelectAction, this, XRCID("btnAction"));
    Bind(wxEVT_UPDATE_UI, &CIssueSubmitWizActionsPg::OnUpdateSelectAction, this,
         XRCID("btnAction"));
    Bind(wxEVT_BUTTON, &CIssueSubmitWizActionsPg::OnEditIssue, this, XRCID("btnIssue"));
    // Both buttons act on the selected row, so one handler enables or disables them alike.
    Bind(wxEVT_UPDATE_UI, &CIssueSubmitWizActionsPg::OnUpdateSelectAction, this, XRCID("btnIssue"));
    m_pList->Bind(wxEVT_LIST_ITEM_ACTIVATED, &CIssueSubmitWizActionsPg::OnUserDblClick, this);
}

// Replaces the rows while keeping earlier choices where they are still possible. The order of
// preference is the action chosen before, the default action of the issue's type, then the first
// one. With actions 5, 8, 9 and default 8, the first visit selects 8. If the user picked 9, a
// refill selects 9 again, and falls back to 8 once 9 is no longer offered.
void CIssueSubmitWizActionsPg::Populate(const VCM::CArray<TIssueActions>& entries)
{
    // Collected before m_aEntries is replaced, because m_aChosen holds positions in the old action
    // lists. The ID is saved since the same action may sit at another position in the new list.
    std::vector<unsigned int> previous; // per new entry, the action chosen before; 0 none
    for (int e = 0; e < entries.GetSize(); ++e)
    {
        unsigned int chosen = 0;
        for (int o = 0; o < m_aEntries.GetSize(); ++o)
            if (m_aEntries[o].m_tIssue.IssueID == entries[e].m_tIssue.IssueID &&
                m_aEntries[o].m_aActions.GetSize() > 0 && m_aChosen[static_cast<size_t>(o)] >= 0)
            {
                chosen = m_aEntries[o].m_aActions[m_aChosen[static_cast<size_t>(o)]].ID;
                break;
            }
        previous.push_back(chosen);
    }
    m_aEntries = entries;
    // Sized here because Choose writes to m_aChosen by row; -1 marks a row with no choice yet.
    m_aChosen.assign(static_cast<size_t>(entries.GetSize()), -1);
    m_pList->DeleteAllItems();
    for (int e = 0; e < m_aEntries.GetSize(); ++e)
    {
        const TIssueActions& entry = m_aEntries[e];
        const long row = m_pList->InsertItem(e, entry.m_tIssue.IssueRef.c_str(), ROW_IMAGE_ACTION);
        m_pList->SetItem(row, 1, entry.m_tIssue.Description.c_str());
        int choice = -1;
        for (int a = 0; a < entry.m_aActions.GetSize() && choice < 0; ++a)
            if (previous[static_cast<size_t>(e)] != 0 &&
                entry.m_aActions[a].ID == previous[static_cast<size_t>(e)])
                choice = a;
        for (int a = 0; a < entry.m_aActions.GetSize() && choice < 0; ++a)
            if (entry.m_aActions[a].ID == entry.m_nDefaultAction)
                choice = a;
        if (choice < 0 && entry.m_aActions.GetSize() > 0)
            choice = 0;
        Choose(e, choice);
    }
}

// Keeps the stored choice, the row's item data and the text in the third column in step. A
// candidate outside the entry's action list clears all three, which is how Populate marks an issue
// without actions.
void CIssueSubmitWizActionsPg::Choose(int row, int candidate)
{
    if (row < 0 || row >= m_aEntries.GetSize())
        return;
    const bool valid = candidate >= 0 && candidate < m_aEntries[row].m_aActions.GetSize();
    m_aChosen[static_cast<size_t>(row)] = valid ? candidate : -1;
    m_pList->SetItemData(row, valid ? candidate : -1);
    m_pList->SetItem(
        row, 2, valid ? wxString(m_aEntries[row].m_aActions[candidate].Name.c_str()) : wxString());
}

// Looks up the choice by issue ID, so callers do not depend on the row order. When the result is
// false, out has not been written.
bool CIssueSubmitWizActionsPg::GetSelectedIssueAction(unsigned int issueID,
                                                      VRO::TIssueAction& out) const
{
    for (int e = 0; e < m_aEntries.GetSize(); ++e)
    {
        if (m_aEntries[e].m_tIssue.IssueID != issueID || m_aEntries[e].m_aActions.GetSize() == 0)
            continue;
        const int chosen = m_aChosen[static_cast<size_t>(e)];
        if (chosen < 0)
            return false;
        out = m_aEntries[e].m_aActions[chosen];
        return true;
    }
    return false;
}

CWizardPage* CIssueSubmitWizActionsPg::GetPrev()
{
    // Passing false leaves the issue list and its ticks untouched; true would reload them.
    m_pWizard->ShowIssuesPage(false);
    return m_pWizard->GetIssuesPage();
}

CWizardPage* CIssueSubmitWizActionsPg::GetNext()
{
    return m_pWizard->NextAfter(PAGE_ACTIONS);
}

// Gives -1 unless exactly one row is selected. Starting GetNextItem at -1 makes the search include
// row 0.
long CIssueSubmitWizActionsPg::SelectedRow() const
{
    if (m_pList->GetSelectedItemCount() != 1)
        return -1;
    return m_pList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

void CIssueSubmitWizActionsPg::OnUpdateSelectAction(wxUpdateUIEvent& event)
{
    event.Enable(SelectedRow() >= 0);
}

void CIssueSubmitWizActionsPg::OnEditIssue(wxCommandEvent&)
{
    const long row = SelectedRow();
    if (row >= 0 && row < m_aEntries.GetSize())
        m_pWizard->OpenIssue(m_aEntries[static_cast<int>(row)].m_tIssue.IssueID);
}

// Lets the user pick among the actions already found for this issue. The dialog deals in IDs while
// m_aChosen holds positions, so the answer is mapped back to an index. Cancelling, an empty
// selection or an ID outside the entry leaves the old choice in place.
void CIssueSubmitWizActionsPg::SelectAction()
{
    const long row = SelectedRow();
    if (row < 0 || row >= m_aEntries.GetSize())
        return;
    const TIssueActions& entry = m_aEntries[static_cast<int>(row)];
    VCM::CArray<unsigned int> ids;
    for (int a = 0; a < entry.m_aActions.GetSize(); ++a)
        ids.Add(entry.m_aActions[a].ID);
    CReposNodeFactory* repos = m_pWizard->GetReposFactory();
    auto* proxy = dynamic_cast<VRM::CConnectionProxy*>(repos ? repos->GetConnection() : nullptr);
    CIssueActionSelectionDlg dialog(this, proxy, entry.m_tIssue.TypeID, ids, false, true);
    if (dialog.ShowModal() != wxID_OK)
        return;
    VCM::CArray<unsigned int> selected;
    if (!dialog.GetSelectedActions(selected) || selected.GetSize() == 0)
        return;
    for (int a = 0; a < entry.m_aActions.GetSize(); ++a)
        if (entry.m_aActions[a].ID == selected[0])
        {
            Choose(static_cast<int>(row), a);
            return;
        }
}

// Going forward requires an action for each entry. Populate preselects one wherever it can, so -1
// is left for issues with no possible action. A failed mandatory field check opens the issue for
// editing but does not hold the user here, and the loop goes on, so several issue windows may open
// in one pass.
bool CIssueSubmitWizActionsPg::OnExit(CWizard::TDirection direction)
{
    if (direction == CWizard::DIRECTION_BACKWARD)
        return true;
    for (int e = 0; e < m_aEntries.GetSize(); ++e)
    {
        const int chosen = m_aChosen[static_cast<size_t>(e)];
        if (chosen < 0)
        {
            VCM::CString text;
            text.Format(L"You must specify an action for issue '%s'",
                        m_aEntries[e].m_tIssue.IssueRef.c_str());
            SubmitMessage(text);
            return false;
        }
        if (!m_pWizard->CheckMandatoryFields(m_aEntries[e].m_tIssue,
                                             m_aEntries[e].m_aActions[chosen]))
            m_pWizard->OpenIssue(m_aEntries[e].m_tIssue.IssueID);
    }
    return true;
}

// ---- End users ----

CIssueSubmitWizEndUsersPg::CIssueSubmitWizEndUsersPg(CIssueSubmitWizard* wizard)
    : CWizardPage(wizard, L"Issue End User/Group",
                  L"Which user/group should own the issue after the action has been performed?"),
      m_pWizard(wizard)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY,
                                L"For each issue you must select the user/group owner after the "
                                L"action has been performed."),
               0, wxBOTTOM, 10);
    m_pList = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, SUBMIT_LIST_STYLE);
    SetupColumns(m_pList, L"End User/Group", 150);
    sizer->Add(m_pList, 1, wxEXPAND | wxBOTTOM, 10);
    sizer->Add(new wxButton(this, ID_CHANGE_USER, L"Change User/Group"), 0, wxALIGN_RIGHT);
    SetSizer(sizer);
    SetHaveCreatedCtrls(true);
    Bind(wxEVT_BUTTON, &CIssueSubmitWizEndUsersPg::OnSelectEndUser, this, ID_CHANGE_USER);
    Bind(wxEVT_UPDATE_UI, &CIssueSubmitWizEndUsersPg::OnUpdateSelectEndUser, this, ID_CHANGE_USER);
    m_pList->Bind(wxEVT_LIST_ITEM_ACTIVATED, &CIssueSubmitWizEndUsersPg::OnUserDblClick, this);
}

// Refills the rows and keeps the earlier owner if it is still a candidate; otherwise the first
// candidate is taken. With group 7, user 3 and user 4 on offer and 4 chosen before, row 2 of the
// candidates is selected again; if 4 has gone, group 7 is. The comparison uses the ID alone, and
// the first match wins.
void CIssueSubmitWizEndUsersPg::Populate(const VCM::CArray<TIssueEndUsers>& entries)
{
    std::vector<unsigned int> previous;
    for (int e = 0; e < entries.GetSize(); ++e)
    {
        // Starts from the first candidate and is overwritten below by a valid old choice. The 0
        // for an empty list selects nothing, as there is no candidate to compare it with.
        unsigned int chosen = entries[e].m_aUsers.GetSize() > 0 ? entries[e].m_aUsers[0].m_nID : 0;
        for (int o = 0; o < m_aEntries.GetSize(); ++o)
            if (m_aEntries[o].m_tIssue.IssueID == entries[e].m_tIssue.IssueID)
            {
                const int old = m_aChosen[static_cast<size_t>(o)];
                if (old >= 0 && old < m_aEntries[o].m_aUsers.GetSize())
                    chosen = m_aEntries[o].m_aUsers[old].m_nID;
                break;
            }
        previous.push_back(chosen);
    }
    // The old entries and positions were needed to find the previous owners, so they are replaced
    // only after that loop.
    m_aEntries = entries;
    m_aChosen.assign(static_cast<size_t>(entries.GetSize()), -1);
    m_pList->DeleteAllItems();
    for (int e = 0; e < m_aEntries.GetSize(); ++e)
    {
        const TIssueEndUsers& entry = m_aEntries[e];
        const long row = m_pList->InsertItem(e, entry.m_tIssue.IssueRef.c_str(), ROW_IMAGE_USER);
        m_pList->SetItem(row, 1, entry.m_tIssue.Description.c_str());
        int choice = -1;
        for (int u = 0; u < entry.m_aUsers.GetSize() && choice < 0; ++u)
            if (entry.m_aUsers[u].m_nID == previous[static_cast<size_t>(e)])
                choice = u;
        if (choice < 0 && entry.m_aUsers.GetSize() > 0)
            choice = 0;
        Choose(e, choice);
    }
}

// Stores the choice and mirrors it in the row, including an image that shows whether the owner is
// a group or a user. An invalid candidate clears the text and the stored choice but leaves the
// image as it was.
void CIssueSubmitWizEndUsersPg::Choose(int row, int candidate)
{
    if (row < 0 || row >= m_aEntries.GetSize())
        return;
    const bool valid = candidate >= 0 && candidate < m_aEntries[row].m_aUsers.GetSize();
    m_aChosen[static_cast<size_t>(row)] = valid ? candidate : -1;
    m_pList->SetItemData(row, valid ? candidate : -1);
    if (!valid)
    {
        m_pList->SetItem(row, 2, L"");
        return;
    }
    const TIssueEndUser& user = m_aEntries[row].m_aUsers[candidate];
    m_pList->SetItem(row, 2, user.m_strName.c_str());
    m_pList->SetItemImage(row, user.m_bGroup ? ROW_IMAGE_GROUP : ROW_IMAGE_USER);
}

// Returns the chosen owner by issue ID. Without a valid choice the result is false and out is left
// unwritten.
bool CIssueSubmitWizEndUsersPg::GetIssueEndUser(unsigned int issueID, TIssueEndUser& out) const
{
    for (int e = 0; e < m_aEntries.GetSize(); ++e)
    {
        if (m_aEntries[e].m_tIssue.IssueID != issueID)
            continue;
        const int chosen = m_aChosen[static_cast<size_t>(e)];
        if (chosen < 0 || chosen >= m_aEntries[e].m_aUsers.GetSize())
            continue;
        out = m_aEntries[e].m_aUsers[chosen];
        return true;
    }
    return false;
}

CWizardPage* CIssueSubmitWizEndUsersPg::GetPrev()
{
    // Goes to the Actions page if that was needed, otherwise straight to the Issues page; the
    // page's own number keeps it out of the search.
    return m_pWizard->PrevBefore(PAGE_END_USERS);
}

CWizardPage* CIssueSubmitWizEndUsersPg::GetNext()
{
    return m_pWizard->NextAfter(PAGE_END_USERS);
}

long CIssueSubmitWizEndUsersPg::SelectedRow() const
{
    if (m_pList->GetSelectedItemCount() != 1)
        return -1;
    return m_pList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

void CIssueSubmitWizEndUsersPg::OnUpdateSelectEndUser(wxUpdateUIEvent& event)
{
    event.Enable(SelectedRow() >= 0);
}

// Offers the candidates of the selected row. The dialog may return a user or a group, and either
// is reduced to its ID and matched against the candidates to get a position for Choose. An answer
// that is not among them changes nothing.
void CIssueSubmitWizEndUsersPg::SelectEndUser()
{
    const long row = SelectedRow();
    if (row < 0 || row >= m_aEntries.GetSize())
        return;
    const TIssueEndUsers& entry = m_aEntries[static_cast<int>(row)];
    VCM::CArray<unsigned int> ids;
    for (int u = 0; u < entry.m_aUsers.GetSize(); ++u)
        ids.Add(entry.m_aUsers[u].m_nID);
    CReposNodeFactory* repos = m_pWizard->GetReposFactory();
    CUserSelectionDlg dialog(this, repos ? repos->GetConnection() : nullptr, ids, false, false,
                             false, true, true);
    if (dialog.ShowModal() != wxID_OK)
        return;
    unsigned int id = 0;
    VRO::TUser user;
    VRO::TGroup group;
    if (dialog.GetSelectedUser(user))
        id = user.m_nID;
    else if (dialog.GetSelectedGroup(group))
        id = group.m_nID;
    // 0 means that the dialog returned neither a user nor a group.
    if (id == 0)
        return;
    for (int u = 0; u < entry.m_aUsers.GetSize(); ++u)
        if (entry.m_aUsers[u].m_nID == id)
        {
            Choose(static_cast<int>(row), u);
            return;
        }
}

// Populate chooses the first candidate whenever there is one, so this stops the user only at an
// issue whose action yields no possible owner.
bool CIssueSubmitWizEndUsersPg::OnExit(CWizard::TDirection direction)
{
    if (direction == CWizard::DIRECTION_BACKWARD)
        return true;
    for (int e = 0; e < m_aEntries.GetSize(); ++e)
        if (m_aChosen[static_cast<size_t>(e)] < 0)
        {
            VCM::CString text;
            text.Format(L"You must specify a user/group for issue '%s'",
                        m_aEntries[e].m_tIssue.IssueRef.c_str());
            SubmitMessage(text);
            return false;
        }
    return true;
}

// ---- Description ----

CIssueSubmitWizDescriptionPg::CIssueSubmitWizDescriptionPg(CIssueSubmitWizard* wizard)
    : CWizardPage(wizard, L"Issue Action Description",
                  L"What description and completion time would you like to give the issue "
                  L"actions?"),
      m_pWizard(wizard), m_strDescription(wizard->GetDefaultDescription().c_str())
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY,
                                L"What description would you like to give for the issue actions:"),
               0, wxBOTTOM, 5);
    // The validator holds a pointer to m_strDescription, so the member must live as long as the
    // control. Text moves between the two only when data is transferred, which is why OnExit does
    // that before it looks at the strings.
    sizer->Add(new wxTextCtrl(this, wxID_ANY, L"", wxDefaultPosition, wxDefaultSize,
                              wxTE_MULTILINE | wxTE_PROCESS_TAB,
                              wxTextValidator(wxFILTER_ASCII, &m_strDescription)),
               1, wxEXPAND | wxBOTTOM, 10);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, L"It took"), 0, wxALIGN_CENTER_VERTICAL);
    // The numeric filter limits which characters can be typed, not how they are combined, so
    // OnExit still checks that the whole text is a number.
    row->Add(new wxTextCtrl(this, wxID_ANY, L"", wxDefaultPosition, wxDefaultSize, 0,
                            wxTextValidator(wxFILTER_NUMERIC, &m_strTime)),
             0, wxLEFT | wxRIGHT | wxALIGN_CENTER_VERTICAL, 5);
    row->Add(new wxStaticText(this, wxID_ANY, L"hours to complete."), 0, wxALIGN_CENTER_VERTICAL);
    sizer->Add(row, 0);
    SetSizer(sizer);
    SetHaveCreatedCtrls(true);
}

// The members are set first because TransferDataToWindow copies from them into the controls.
void CIssueSubmitWizDescriptionPg::SetTexts(const VCM::CString& description,
                                            const VCM::CString& time)
{
    m_strDescription = description.c_str();
    m_strTime = time.c_str();
    TransferDataToWindow();
}

CWizardPage* CIssueSubmitWizDescriptionPg::GetPrev()
{
    return m_pWizard->PrevBefore(PAGE_DESCRIPTION);
}

CWizardPage* CIssueSubmitWizDescriptionPg::GetNext()
{
    // No optional page follows this one, so there is nothing to compute with NextAfter.
    return m_pWizard->GetFarewellPage();
}

bool CIssueSubmitWizDescriptionPg::OnEnter(CWizard::TDirection)
{
    return true;
}

// Checks the input against the needs of all chosen actions together. If one action needs a
// description and another needs a time, both fields must be filled. A time that no action asks for
// may stay empty, but once entered it must be a number.
bool CIssueSubmitWizDescriptionPg::OnExit(CWizard::TDirection direction)
{
    // Done before the direction is tested, so text typed before going back is kept too.
    TransferDataFromWindow();
    if (direction == CWizard::DIRECTION_BACKWARD)
        return true;
    bool needsDescription = false;
    bool needsTime = false;
    VCM::CArray<VRO::TUserIssue> checked;
    m_pWizard->GetIssuesPage()->GetSelectedIssues(checked);
    // Ends early once both requirements are known, since further actions cannot add to them.
    for (int i = 0; i < checked.GetSize() && !(needsDescription && needsTime); ++i)
    {
        VRO::TIssueAction action;
        if (!m_pWizard->GetActionsPage()->GetSelectedIssueAction(checked[i].IssueID, action))
            continue;
        needsDescription = needsDescription || action.NeedsDescription;
        needsTime = needsTime || action.RequiresTime;
    }
    if (needsDescription && m_strDescription.empty())
    {
        SubmitMessage(L"You must specify a description");
        return false;
    }
    if (needsTime && m_strTime.empty())
    {
        SubmitMessage(L"You must specify the time taken to complete");
        return false;
    }
    if (!m_strTime.empty() && !VCM::CString(m_strTime).IsNumber(true))
    {
        SubmitMessage(L"The time taken to complete is not a valid number");
        return false;
    }
    return true;
}

// ---- Farewell ----

CIssueSubmitWizFarewellPg::CIssueSubmitWizFarewellPg(CIssueSubmitWizard* wizard)
    : CWizardFarewellPage(wizard, L"Completing the Submit Issues Wizard",
                          L"The details of the submitted issues are shown below"),
      m_pWizard(wizard)
{
}

CWizardPage* CIssueSubmitWizFarewellPg::GetPrev()
{
    return m_pWizard->PrevBefore(PAGE_FAREWELL);
}

// ---- the opener ----

bool RunIssueSubmitWizard(wxWindow* parent, CMappingNodeFactory* factory,
                          const VCM::CString& description, TIssueSubmitDetails& details)
{
    // Opened with forced false, so the user may finish without choosing an issue. When Run returns
    // false, details is left as the caller passed it.
    CIssueSubmitWizard wizard(parent, factory, description, false);
    if (!wizard.Run())
        return false;
    // Taken now, on the GUI thread, from the pages' records: the submit's background part
    // reads this copy and no window.
    details = TIssueSubmitDetails();
    // A finished wizard returns true even if the issue records could not be read; m_bAvailable
    // carries that result, so callers must test it before using the arrays.
    details.m_bAvailable =
        wizard.GetDetails(details.m_aIssues, details.m_aActions, details.m_aEndUsers,
                          details.m_strComment, details.m_strCompletionTime);
    return true;
}

} // namespace TARNIX::VWX
