/*
 * Provides the tree nodes for Issues, Issue Views and a single issue view folder, plus the lookups
 * that turn the IDs in an issue into names, images and permitted actions. ListIssueViewFolder does
 * the listing for both view nodes: CIssueViewsNode starts it at folder 0 and has it reload the
 * lookups on the way, while CIssueViewFolderNode lists under its own ID. LoadLookups fills the
 * members that the column, name and action queries read, so it must have run before they can give
 * real answers. The New commands of both nodes go through NewEnabled and NewCommand, which depend
 * on the functions set in CIssueViewOpeners.
 */
#include "vwxissues/VWXIssueViewsNode.h"

#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROIssueActionEnum.h"
#include "vro/VROIssueFieldEnum.h"
#include "vro/VROIssueStateEnum.h"
#include "vro/VROIssueTypeEnum.h"
#include "vro/VROIssueViewEnum.h"
#include "vro/VROReposView.h"
#include "vro/VROUserEnum.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxissues/VWXIssueActionMgr.h"
#include "vwxissues/VWXIssueNodes.h"
#include "vwxissues/VWXIssueSearchDlg.h"
#include "vwxissues/VWXIssueToolbar.h"
#include "vwxissues/VWXIssuesCommon.h"
#include "vwxissues/VWXIssuesNodeRows.h"

#include <wx/menu.h>

#include <cwctype>

namespace TARNIX::VWX
{

namespace
{

constexpr EImageId IMAGE_ISSUES = static_cast<EImageId>(50);
constexpr EImageId IMAGE_ISSUE_VIEWS = static_cast<EImageId>(64);
constexpr EImageId IMAGE_ISSUE_FOLDER = static_cast<EImageId>(20);
constexpr unsigned int kOwnerNone = 0xFFFFFFFDu; // -3: no owner
const wchar_t* const kUnknown = L"[UNKNOWN]";

// The records of one folder: folders first, then views, each in the list's order.
std::vector<VRO::TIssueView> FolderRecords(VRO::CIssueViewEnum& views, unsigned int folder)
{
    // Two vectors keep the list's order within each group: view A, folder B, view C, folder D
    // comes out as B, D, A, C.
    std::vector<VRO::TIssueView> folders;
    std::vector<VRO::TIssueView> leaves;
    VRO::TIssueView record;
    unsigned int pos = 0;
    for (bool more = views.GetFirst(record, folder, pos); more;
         more = views.GetNext(record, folder, pos))
        (record.IsView ? leaves : folders).push_back(record);
    folders.insert(folders.end(), leaves.begin(), leaves.end());
    return folders;
}

// A custom-values field shows the value its stored index names: digits read as far as they
// go (a text that starts otherwise counts as 0); an index past the list shows the text.
VCM::CString CustomValueOf(VRO::TIssueField field, const VCM::CString& stored)
{
    const std::wstring text(stored.c_str());
    size_t at = 0;
    while (at < text.size() && std::iswspace(text[at]))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == L'+' || text[at] == L'-'))
        negative = text[at++] == L'-';
    unsigned long long index = 0;
    // Stops growing once index has passed 1000000, so a long run of digits cannot overflow:
    // 12345678901 stays at 1234567 while the loop reads on to the end. The largest value it can
    // reach is 10000009.
    for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at)
        if (index <= 1000000)
            index = index * 10 + static_cast<unsigned long long>(text[at] - L'0');
    // A negative number counts as 0, so "-3" shows the first value.
    if (negative)
        index = 0;
    VCM::CString value;
    // The first value has index 0, so index n takes n further steps. With the values Low, Mid,
    // High a stored "2" steps twice and shows High.
    bool more = field.GetFirstEnumValue(value);
    for (unsigned long long step = 0; step < index && more; ++step)
        more = field.GetNextEnumValue(value);
    // For the same three values a stored "5" runs out on the third step and is shown as "5". An
    // empty value falls back to the stored text too, so the column does not go blank.
    if (!more || value.IsEmpty())
        return stored;
    return value;
}

void PopulateNewMenu(CCommonMenu& menu)
{
    if (menu.FindItem(ISSUE_CMD_NEW_VIEW))
        menu.Destroy(ISSUE_CMD_NEW_VIEW);
    auto* sub = new wxMenu;
    menu.AppendBitmap(sub, ISSUE_CMD_NEW_VIEW, L"&View", L"Create a new issue view",
                      static_cast<ETBImageId>(13));
    menu.AppendBitmap(sub, ISSUE_CMD_NEW_FOLDER, L"&Folder", L"Create a new issue view folder",
                      static_cast<ETBImageId>(51));
    // New goes in at the top, above anything the menu already holds, while the Find item is
    // appended at the end.
    menu.Insert(0, ISSUE_CMD_NEW, L"&New", sub, L"");
    AppendFindItem(menu);
}

// A command needs both the right in the given folder and a function to carry it out, so an opener
// that was never set leaves its item disabled. Callers pass the rights of the folder the new
// record would go into.
bool NewEnabled(unsigned int id, unsigned int rights)
{
    const CIssueViewOpeners& openers = CIssueViewOpeners::Get();
    if (id == ISSUE_CMD_NEW_VIEW)
        return (rights & ISSUE_VIEW_ADD) && openers.m_fNewView;
    if (id == ISSUE_CMD_NEW_FOLDER)
        return (rights & ISSUE_VIEW_FOLDER_ADD) && openers.m_fNewFolder;
    return false;
}

// Returns true on every path: the command counts as handled even when nothing could be opened or
// the user backed out.
bool NewCommand(CNode& node, CReposNodeFactory* factory, unsigned int id, unsigned int folder)
{
    const CIssueViewOpeners& openers = CIssueViewOpeners::Get();
    // Every ID but ISSUE_CMD_NEW_VIEW picks the folder opener, so callers must pass one of the two
    // New commands and nothing else.
    const auto& open = id == ISSUE_CMD_NEW_VIEW ? openers.m_fNewView : openers.m_fNewFolder;
    if (!open || !IssuesConnectionNow(factory).IsOk())
        return true;
    if (open(IssuesMainWindow(), factory, IssuesUserID(factory), folder))
    {
        // Lists the folder again so that the new child shows. The node is marked as not dirty only
        // after that, when its children are current.
        node.Refresh(0, true, true);
        node.SetDirty(false);
    }
    return true;
}

} // namespace

// One shared instance, built on the first call. Its functions may be empty, which is why the code
// here tests each one before calling it.
CIssueViewOpeners& CIssueViewOpeners::Get()
{
    static CIssueViewOpeners openers;
    return openers;
}

// Gives null for a null factory and passes on a null node, so callers must test the result.
CIssueViewsNode* IssueViewsOf(CReposNodeFactory* factory)
{
    return factory ? factory->GetIssueViewsNode().GetNode() : nullptr;
}

void LoadIssueLookups(CReposNodeFactory* factory, VRM::CConnection& connection)
{
    if (CIssueViewsNode* views = IssueViewsOf(factory))
        views->LoadLookups(connection);
}

void RunIssueSearch(CReposNodeFactory* factory)
{
    CIssueSearchDlg dialog(IssuesMainWindow(), factory);
    dialog.ShowModal();
}

void AppendFindItem(CCommonMenu& menu)
{
    menu.AppendBitmap(ISSUE_CMD_FIND, L"&Find", L"Search all issues for a text string",
                      static_cast<ETBImageId>(6));
    menu.AppendSeparator();
}

// Returns true whatever happens; the outcome shows in the children and in the node's state. A
// non-null rootRights has a second effect: it also makes the listing reload the lookups, so only
// the Issue Views node passes one.
bool ListIssueViewFolder(CNode& node, CReposNodeFactory* factory, unsigned int folder,
                         VCM::CArray<CNodePtr>& children, unsigned int* rootRights)
{
    std::vector<VRO::TIssueView> records;
    // Set as the last step of the callback, so that a callback which returned early can be told
    // from one that finished.
    bool listed = false;
    bool offline = false;
    const bool done = RunIssueCall(
        factory, L"Listing issue views...",
        [&](VRO::CReposView& view, VRM::CConnection& connection)
        {
            if (rootRights)
            {
                // The lookups are rebuilt before the list is read, and if that fails the listing
                // is given up. A node of another type gives null here and skips the reload.
                CIssueViewsNode* views = dynamic_cast<CIssueViewsNode*>(&node);
                if (views && !views->LoadLookups(connection, true))
                    return;
            }
            VRO::CIssueViewEnum* list = view.GetIssueViewEnum();
            if (!list)
                return;
            if (rootRights)
                *rootRights = list->GetRootUserPermissions();
            // Copies the records out of the list during the call; the nodes are made from these
            // copies after it has returned.
            records = FolderRecords(*list, folder);
            listed = true;
        },
        &offline);
    // A call that ran but found no lookups or no list is treated like an offline one: the node is
    // marked as needing a connection.
    if (offline || (done && !listed))
    {
        node.SetNeedOnlineConnection();
        return true;
    }
    // The call itself failed while not being offline, so the children already shown stay instead
    // of the branch turning empty.
    if (!done)
    {
        node.KeepCurrentChildren();
        return true;
    }
    // A record for which the factory gives no node is left out, and the rest are still listed.
    for (const VRO::TIssueView& record : records)
    {
        if (record.IsView)
        {
            CIssueViewNodePtr child = GetIssueViewNode(*factory, record);
            if (child.IsOk())
                children.Add(CNodePtr(child));
        }
        else
        {
            CIssueViewFolderNodePtr child = GetIssueViewFolderNode(*factory, record);
            if (child.IsOk())
                children.Add(CNodePtr(child.GetNode()));
        }
    }
    return true;
}

// ---- Issues ----

CIssuesNode::CIssuesNode(CReposNodeFactory* factory)
    : CNode(NODE_ISSUES, factory, IMAGE_ISSUES, IMAGE_ISSUES, L"Issues", NODE_PROP_CAN_OPEN)
{
}

CIssuesNode::~CIssuesNode() = default;

// The downcast holds because the constructor accepts nothing but a CReposNodeFactory. GetFactory
// of the other two nodes relies on the same.
CReposNodeFactory* CIssuesNode::GetReposNodeFactory() const
{
    return static_cast<CReposNodeFactory*>(CNode::GetFactory());
}

void CIssuesNode::DoRefresh(VCM::CArray<CNodePtr>& children)
{
    // Guards against re-entry: a refresh that comes back to this node while it refreshes its
    // children returns at once and adds nothing. The flag has to be cleared on the way out, or
    // every later refresh would do nothing.
    if (m_bInRefresh)
        return;
    m_bInRefresh = true;
    CReposNodeFactory* factory = GetReposNodeFactory();
    if (factory)
    {
        // The two single rows are refreshed here before they are added. The Issue Views node is
        // only added and lists its own children when it is refreshed itself.
        for (TNodeType kind : {NODE_MY_REVIEWS, NODE_MY_ISSUES})
        {
            CNodePtr node = factory->GetSingleRow(kind);
            if (!node.IsOk())
                continue;
            node->Refresh(0, true, true);
            children.Add(node);
        }
        CIssueViewsNodePtr views = factory->GetIssueViewsNode();
        if (views.IsOk())
            children.Add(CNodePtr(views.GetNode()));
    }
    m_bInRefresh = false;
}

// Borrows the tools of the My Issues row. A dynamic_cast of null gives null, so a missing factory
// or row simply adds no buttons.
void CIssuesNode::AddToolbarBtns(wxToolBarBase* toolbar)
{
    CReposNodeFactory* factory = GetReposNodeFactory();
    CNodePtr myIssues = factory ? factory->GetSingleRow(NODE_MY_ISSUES) : CNodePtr();
    if (auto* tools = dynamic_cast<IIssueToolbarSource*>(myIssues.GetNode()))
        tools->AddToolbarBtns(toolbar);
}

// ---- Issue Views ----

CIssueViewsNode::CIssueViewsNode(CReposNodeFactory* factory)
    : CNode(NODE_ISSUE_VIEWS, factory, IMAGE_ISSUE_VIEWS, IMAGE_ISSUE_VIEWS, L"Issue Views",
            NODE_PROP_CAN_OPEN),
      m_pActionMgr(std::make_unique<CUserIssueActionMgr>(nullptr, factory))
{
}

// Defaulted in this file, where the action manager's header is included: unique_ptr needs the
// complete type to delete it.
CIssueViewsNode::~CIssueViewsNode() = default;

CReposNodeFactory* CIssueViewsNode::GetFactory() const
{
    return static_cast<CReposNodeFactory*>(CNode::GetFactory());
}

// Both tests are needed. LoadLookups stores the new serial early and sets m_bCachesLoaded at the
// end, so halfway through a load the serial already matches.
bool CIssueViewsNode::IsLoadedFor(const VRM::CConnection& connection) const
{
    return m_bCachesLoaded && m_nLoadedFor == connection.GetSerial();
}

// Works in two layers. Types, actions, states and names are read on every call; identities,
// refused actions and display fields are worked out only while m_bCachesLoaded is false, which
// means on the first load, for another connection or when rebuild is set. Types, actions and
// fields are required: if one is missing it returns false before any member has changed. States,
// users and groups are optional.
bool CIssueViewsNode::LoadLookups(VRM::CConnection& connection, bool rebuild)
{
    auto types = IssueListOf<VRO::CIssueTypeEnum>(connection.GetIssueTypeEnum());
    auto actions = IssueListOf<VRO::CIssueActionEnum>(connection.GetIssueActionEnum());
    auto fields = IssueListOf<VRO::CIssueFieldEnum>(connection.GetIssueFieldEnum());
    if (!types.IsOk() || !actions.IsOk() || !fields.IsOk())
        return false;
    if (m_nLoadedFor != connection.GetSerial() || rebuild)
    {
        // Another connection may grant otherwise: everything built once is built again.
        m_bCachesLoaded = false;
        // Has to come before the CanDoAction calls below, or the refused lists would be rebuilt
        // from answers remembered for the earlier state.
        m_pActionMgr->Forget();
        m_nLoadedFor = connection.GetSerial();
    }
    m_nUserID = connection.GetUserID();

    // The vectors are refilled by appending and must be emptied first. m_mStates and m_mUserNames
    // are written by key instead, so an ID that the new lists leave out keeps its last entry.
    m_aTypes.clear();
    m_aActions.clear();
    VRO::TIssueType type;
    TARNIX::__POSITION* pos = nullptr;
    for (bool more = types->GetFirst(type, pos); more; more = types->GetNext(type, pos))
        m_aTypes.push_back(type);
    auto states = IssueListOf<VRO::CIssueStateEnum>(connection.GetIssueStateEnum());
    // Actions and states are listed type by type, so m_aActions ends up grouped in the order of
    // m_aTypes.
    for (const VRO::TIssueType& one : m_aTypes)
    {
        VRO::TIssueAction action;
        TARNIX::__POSITION* at = nullptr;
        for (bool more = actions->GetFirst(one.ID, action, at); more;
             more = actions->GetNext(one.ID, action, at))
            m_aActions.push_back(action);
        if (!states.IsOk())
            continue;
        VRO::TIssueState state;
        // The action walk has moved this cursor, so it goes back to null before the states are
        // walked.
        at = nullptr;
        for (bool more = states->GetFirst(one.ID, state, at); more;
             more = states->GetNext(one.ID, state, at))
            m_mStates[state.ID] = state;
    }
    auto users = IssueListOf<VRO::CUserEnum>(connection.GetUserEnum());
    auto groups = IssueListOf<VRO::CGroupEnum>(connection.GetGroupEnum());
    VRO::TUser me;
    bool meFound = false;
    if (users.IsOk())
    {
        VRO::TUser user;
        unsigned int at = 0;
        for (bool more = users->GetFirst(user, at); more; more = users->GetNext(user, at))
        {
            m_mUserNames[user.m_nID] = user.m_strName;
            if (user.m_nID == m_nUserID)
                me = user, meFound = true;
        }
    }
    if (groups.IsOk())
    {
        VRO::TGroup group;
        unsigned int at = 0;
        // emplace does not replace an existing key, so if a group and a user share an ID, the
        // user's name stays.
        for (bool more = groups->GetFirst(group, at); more; more = groups->GetNext(group, at))
            m_mUserNames.emplace(group.m_nID, group.m_strName);
    }

    if (!m_bCachesLoaded)
    {
        // The IDs under which the current user can own an issue: user 12 in groups 40 and 41 gives
        // 12, 40, 41, so an issue owned by group 41 counts as the user's own.
        m_aIdentities.RemoveAll();
        m_aIdentities.Add(m_nUserID);
        if (meFound)
            for (int i = 0; i < me.m_aGroupIDs.GetCount(); ++i)
                m_aIdentities.Add(me.m_aGroupIDs[i]);
        m_aRefusedNonOwner.RemoveAll();
        m_aRefusedOwner.RemoveAll();
        m_mDisplayFields.clear();
        for (const VRO::TIssueType& one : m_aTypes)
        {
            // For user ID 0 no action is tested and both refused lists stay empty, so
            // IsValidAction turns nothing down on rights.
            if (m_nUserID != 0)
                for (const VRO::TIssueAction& action : m_aActions)
                {
                    if (action.TypeID != one.ID)
                        continue;
                    // Each action is asked about twice, because the answer may differ for the
                    // owner of an issue. Only refusals are kept, so an action in neither list is
                    // allowed.
                    if (!m_pActionMgr->CanDoAction(m_nUserID, action.ID, false))
                        m_aRefusedNonOwner.Add(action.ID);
                    if (!m_pActionMgr->CanDoAction(m_nUserID, action.ID, true))
                        m_aRefusedOwner.Add(action.ID);
                }
            VRO::TIssueField field;
            // A type whose display field is not found gets no entry, and both GetDisplayField
            // versions treat it as having none.
            if (fields->GetByID(one.DisplayFieldID, field))
                m_mDisplayFields[one.ID] = field;
        }
        // Set only when everything above is filled, as IsLoadedFor and LoadNames take the flag to
        // mean that the caches can be used.
        m_bCachesLoaded = true;
    }
    // The creation rights the menus and tools ask for, answered now.
    for (const VRO::TIssueType& one : m_aTypes)
        m_pActionMgr->CanDoAction(m_nUserID, one.CreationActionID, false);
    return true;
}

bool CIssueViewsNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    if (!IssuesConnectionNow(GetFactory()).IsOk())
    {
        SetNeedOnlineConnection();
        return true;
    }
    // Folder 0 is the top level. Passing m_nRootPermissions stores the rights that OnTreeUpdateUI
    // tests and triggers the rebuild of the lookups.
    return ListIssueViewFolder(*this, GetFactory(), 0, children, &m_nRootPermissions);
}

VCM::CString CIssueViewsNode::GetIssueTypeColTxt(int column, const VRO::TIssue& issue)
{
    switch (column)
    {
    case 0:
        return issue.Reference;
    case 1:
    {
        // An unknown type yields a default field, which the test on ID 0 turns into a blank cell,
        // as does an issue without a value for the field.
        const VRO::TIssueField field = GetDisplayField(issue.TypeID);
        VCM::CString value;
        if (field.ID == 0 || !issue.GetFieldValue(field.ID, value, true))
            return VCM::CString();
        // For this value type the issue stores an index and not the text: "1" shows the second of
        // the field's custom values.
        if (field.ValueType == 3)
            return CustomValueOf(field, value);
        return value;
    }
    case 2:
        return GetStateName(issue.StateID);
    case 3:
        return GetUserName(issue.OwnerID);
    default:
        return VCM::CString();
    }
}

VCM::CString CIssueViewsNode::GetStateName(unsigned int stateID)
{
    const auto found = m_mStates.find(stateID);
    return found == m_mStates.end() ? VCM::CString(kUnknown) : found->second.Name;
}

// An unknown state falls back to image 0, while GetStateName gives the [UNKNOWN] text for it.
int CIssueViewsNode::GetStateImage(unsigned int stateID)
{
    const auto found = m_mStates.find(stateID);
    return found == m_mStates.end() ? 0 : static_cast<int>(found->second.Image);
}

// The no-owner value is tested before the map, or it would show as [UNKNOWN]. LoadLookups puts
// groups in the same map as users, so an issue owned by a group shows the group's name.
VCM::CString CIssueViewsNode::GetUserName(unsigned int id)
{
    if (id == kOwnerNone)
        return L"None";
    const auto found = m_mUserNames.find(id);
    return found == m_mUserNames.end() ? VCM::CString(kUnknown) : found->second;
}

VRO::TIssueField CIssueViewsNode::GetDisplayField(unsigned int typeID)
{
    const auto found = m_mDisplayFields.find(typeID);
    return found == m_mDisplayFields.end() ? VRO::TIssueField() : found->second;
}

// On false the three output arguments keep what the caller put in them.
bool CIssueViewsNode::GetDisplayField(unsigned int typeID, unsigned int& fieldID,
                                      unsigned int& valueType, VCM::CString& customValues)
{
    const auto found = m_mDisplayFields.find(typeID);
    if (found == m_mDisplayFields.end())
        return false;
    fieldID = found->second.ID;
    valueType = static_cast<unsigned int>(found->second.ValueType);
    customValues = found->second.CustomValues;
    return true;
}

// Does nothing once the caches are loaded. Without a connection it leaves the lookups as they are,
// and names not yet read show as [UNKNOWN].
void CIssueViewsNode::LoadNames()
{
    if (m_bCachesLoaded)
        return;
    if (TIssueConnection connection = IssuesConnectionNow(GetFactory()); connection.IsOk())
        LoadLookups(*connection.GetObject());
}

bool CIssueViewsNode::IsValidAction(const VRO::TIssue& issue, const VRO::TIssueAction& action)
{
    // Ownership decides which refused list applies, and being in the owning group is enough. An
    // action refused to others can so be open to the owner.
    const bool owned = m_aIdentities.Find(issue.OwnerID);
    if ((owned ? m_aRefusedOwner : m_aRefusedNonOwner).Find(action.ID))
        return false;
    // An issue with ID 0 is judged on rights alone; the state test below applies to the others.
    if (issue.ID == 0)
        return true;
    if (!IssuesConnectionNow(GetFactory()).IsOk())
        return false;
    // The state must be known and must list the action, so an issue in a state missing from the
    // lookups allows none.
    const auto state = m_mStates.find(issue.StateID);
    return state != m_mStates.end() && state->second.ValidActions.Find(action.ID);
}

// Asked as a non-owner, the same question LoadLookups puts in advance for the current user.
bool CIssueViewsNode::IsValidCreationAction(unsigned int userID, const VRO::TIssueType& type)
{
    return m_pActionMgr->CanDoAction(userID, type.CreationActionID, false);
}

// Copies the match out and leaves the argument unchanged when it returns false; FindAction and
// FindState do the same.
bool CIssueViewsNode::FindType(unsigned int typeID, VRO::TIssueType& type) const
{
    for (const VRO::TIssueType& one : m_aTypes)
        if (one.ID == typeID)
        {
            type = one;
            return true;
        }
    return false;
}

bool CIssueViewsNode::FindAction(unsigned int actionID, VRO::TIssueAction& action) const
{
    for (const VRO::TIssueAction& one : m_aActions)
        if (one.ID == actionID)
        {
            action = one;
            return true;
        }
    return false;
}

bool CIssueViewsNode::FindState(unsigned int stateID, VRO::TIssueState& state) const
{
    const auto found = m_mStates.find(stateID);
    if (found == m_mStates.end())
        return false;
    state = found->second;
    return true;
}

// Returns copies, which stay usable when LoadLookups later empties m_aActions. A type without
// actions gives an empty vector.
std::vector<VRO::TIssueAction> CIssueViewsNode::GetActionsOfType(unsigned int typeID) const
{
    std::vector<VRO::TIssueAction> out;
    for (const VRO::TIssueAction& one : m_aActions)
        if (one.TypeID == typeID)
            out.push_back(one);
    return out;
}

void CIssueViewsNode::PopulateTreeMenu(CCommonMenu& menu)
{
    PopulateNewMenu(menu);
}

// The New items follow the root rights stored by the last listing, so a change on the server shows
// up only after a refresh.
bool CIssueViewsNode::OnTreeUpdateUI(unsigned int id)
{
    switch (id)
    {
    case ISSUE_CMD_NEW_VIEW:
    case ISSUE_CMD_NEW_FOLDER:
        return NewEnabled(id, m_nRootPermissions);
    case ISSUE_CMD_FIND:
        return true;
    default:
        return false;
    }
}

bool CIssueViewsNode::OnTreeCmd(unsigned int id, CPerspectivePtr)
{
    switch (id)
    {
    case ISSUE_CMD_FIND:
        RunIssueSearch(GetFactory());
        return true;
    case ISSUE_CMD_NEW_VIEW:
    case ISSUE_CMD_NEW_FOLDER:
        return NewCommand(*this, GetFactory(), id, 0);
    default:
        return false;
    }
}

// ---- a folder ----

CIssueViewFolderNode::CIssueViewFolderNode(CReposNodeFactory* factory, const VRO::TIssueView& view)
    : CNode(NODE_ISSUE_VIEW_FOLDER, factory, IMAGE_ISSUE_FOLDER, IMAGE_ISSUE_FOLDER, view.Name,
            NODE_PROP_CAN_OPEN),
      m_tView(view)
{
}

CIssueViewFolderNode::~CIssueViewFolderNode() = default;

CReposNodeFactory* CIssueViewFolderNode::GetFactory() const
{
    return static_cast<CReposNodeFactory*>(CNode::GetFactory());
}

// The node's title is set apart from the record, so both must change together or the tree would go
// on showing the old name.
void CIssueViewFolderNode::UpdateView(const VRO::TIssueView& view)
{
    m_tView = view;
    SetTitle(view.Name);
}

bool CIssueViewFolderNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    // Passes null for the root rights: listing a folder neither reloads the lookups nor touches
    // the rights of the top level.
    return ListIssueViewFolder(*this, GetFactory(), m_tView.ID, children, nullptr);
}

void CIssueViewFolderNode::PopulateTreeMenu(CCommonMenu& menu)
{
    PopulateNewMenu(menu);
}

bool CIssueViewFolderNode::OnTreeUpdateUI(unsigned int id)
{
    switch (id)
    {
    case ISSUE_CMD_NEW_VIEW:
    case ISSUE_CMD_NEW_FOLDER:
        // Uses the folder's own rights, which came with its record, and not those of the root.
        return NewEnabled(id, m_tView.Permissions);
    case ISSUE_CMD_FIND:
        return true;
    // Needs no right: without the edit right the properties still open, but read-only.
    case ISSUE_CMD_PROPERTIES:
        return static_cast<bool>(CIssueViewOpeners::Get().m_fFolderProperties);
    case ISSUE_CMD_DELETE:
        return (m_tView.Permissions & ISSUE_VIEW_FOLDER_DELETE) != 0;
    default:
        return false;
    }
}

bool CIssueViewFolderNode::OnTreeCmd(unsigned int id, CPerspectivePtr)
{
    switch (id)
    {
    case ISSUE_CMD_FIND:
        RunIssueSearch(GetFactory());
        return true;
    case ISSUE_CMD_NEW_VIEW:
    case ISSUE_CMD_NEW_FOLDER:
        return NewCommand(*this, GetFactory(), id, m_tView.ID);
    case ISSUE_CMD_PROPERTIES:
    {
        const auto& open = CIssueViewOpeners::Get().m_fFolderProperties;
        if (!open)
            return true;
        const bool readOnly = (m_tView.Permissions & ISSUE_VIEW_EDIT) == 0;
        // The dialog works on a copy, so cancelling leaves m_tView as it was. In read-only mode
        // the copy is dropped even after OK.
        VRO::TIssueView updated = m_tView;
        if (open(IssuesMainWindow(), GetFactory(), m_tView.ID, readOnly, updated) == wxID_OK &&
            !readOnly)
        {
            UpdateView(updated);
            SetDirty(false);
        }
        return true;
    }
    case ISSUE_CMD_DELETE:
    {
        VCM::CString question;
        question.Format(L"Are you sure you want to delete the folder '%s'\nand all its contents?",
                        m_tView.Name.c_str());
        if (IssueMessage(question, ISSUE_MSG_DELETE, nullptr, L"Delete Issue View Folder",
                         L"MsgIssueViewFolderDelete") != wxID_YES)
            return true;
        // Starts as a failure, as in AddNewIssueView: only a zero from Delete counts, so an
        // offline call or a missing list leads to the error message.
        unsigned char result = 1;
        const unsigned int viewID = m_tView.ID;
        RunIssueCall(GetFactory(), L"Deleting the issue view folder...",
                     [&](VRO::CReposView& view, VRM::CConnection&)
                     {
                         if (VRO::CIssueViewEnum* list = view.GetIssueViewEnum())
                             result = list->Delete(viewID);
                     });
        if (result == 0)
        {
            // The parents list their children again and so drop the folder; this node does not
            // remove itself. That may release the node, so no member should be used after this
            // call.
            RefreshParents(0, true, true);
            return true;
        }
        VCM::CString text;
        text.Format(L"An unexpected error occurred when attempting to delete issue view "
                    L"'%s'.\nPlease consult your issue setup manager.",
                    m_tView.Name.c_str());
        IssueMessage(text);
        return true;
    }
    default:
        return false;
    }
}

} // namespace TARNIX::VWX
