/*
 * Turns a server's user and group records into list rows and runs the commands on them. A
 * container's refresh takes the connection from the factory, makes sure it is online, reads the
 * records and asks the factory for one node per record, which becomes a child. Commands run the
 * other way: a wizard or a confirmed delete changes the server, after which a refresh, or the
 * changed record itself, brings the rows up to date. Each record node holds its own copy of the
 * record, from which its columns, its wizard and its delete take their data.
 */
#include "vwxusers/VWXUsersNodes.h"

#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROConnectionLists.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXImageId.h"
#include "vwx/controls/VWXUserPickers.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxusers/VWXUsersNodeRows.h"
#include "vwxusers/VWXWzdGroup.h"
#include "vwxusers/VWXWzdUser.h"

namespace TARNIX::VWX
{

namespace
{

constexpr unsigned int kContainerProps = NODE_PROP_TREE_LEAF | NODE_PROP_CAN_OPEN;

// Null while the application has no frame; the wizards and the connection progress are then given
// a null parent.
wxWindow* MainWindow()
{
    CFrameBase* frame = wxGetApp().GetFrame();
    return frame ? frame->GetFrameWindow() : nullptr;
}

// Without a frame the text is dropped, so this serves only for news the user can miss; failures go
// through Warn, which does not ask for the frame.
void Inform(const VCM::CString& text)
{
    if (CFrameBase* frame = wxGetApp().GetFrame())
        frame->DisplayInfoMsg(text);
}

void Warn(const VCM::CString& text)
{
    wxGetApp().DisplayMessage(text, wxOK | wxICON_EXCLAMATION, nullptr, VCM::CString(),
                              VCM::CString());
}

VRM::IConnectionProxyBase* Connection(CConnectionNodeFactory* factory)
{
    return factory ? factory->GetConnection() : nullptr;
}

// The menu updates of the containers and of the record nodes answer with this; a missing factory
// or connection counts as not online.
bool CanWorkOnline(CConnectionNodeFactory* factory)
{
    VRM::IConnectionProxyBase* proxy = Connection(factory);
    return proxy && proxy->WorkOnline();
}

// Once per connection node: users must reconnect for changed user policies to reach them.
void WarnReconnect(CConnectionNodeFactory* factory, const wchar_t* caption)
{
    // The flag sits on the Users node for group changes too, so a warning shown after a group edit
    // also silences the one after a user edit. Without a Users node nothing is shown.
    CUsersNodePtr users = factory ? GetUsersNode(*factory) : CUsersNodePtr();
    if (!users.IsOk() || users->DisplayedMsg())
        return;
    wxGetApp().DisplayMessage(L"Users will need to disconnect and reconnect for the user policy "
                              L"changes to apply to the GUI client.",
                              wxOK | wxICON_EXCLAMATION, nullptr, caption,
                              L"MsgGroupUpdateReconectWarning");
    users->SetDisplayedMsg(true);
}

// The connection for a command: connected, or connected now when it connects automatically.
VRM::IConnectionProxyBase* ConnectionForCommand(CConnectionNodeFactory* factory)
{
    VRM::IConnectionProxyBase* proxy = Connection(factory);
    if (proxy && !proxy->IsConnected() && proxy->ShouldAutoConnect())
        ConnectWithProgress(proxy, MainWindow());
    // The state is read again after the attempt, because connecting may have failed; the caller
    // then gets null and not a connection that is down.
    return proxy && proxy->IsConnected() ? proxy : nullptr;
}

// Deletes through the list; the list reports the outcome itself. True on result 0.
template <class TEnum>
bool DeleteRecord(CConnectionNodeFactory* factory, TEnum* (*list)(VRM::IConnectionProxyBase*),
                  unsigned int id, const wchar_t* what)
{
    VRM::IConnectionProxyBase* proxy = ConnectionForCommand(factory);
    // The list is fetched only once there is a connection. No connection and no list for it both
    // end in the message below.
    TEnum* records = proxy ? list(proxy) : nullptr;
    if (!records)
    {
        Warn(L"Failed to connect to server");
        return false;
    }
    // Starts as a failure, so that only an answer of 0 from Delete can count as success.
    unsigned char result = 1;
    VCM::CString error;
    if (!RunUsersCall(
            proxy, what, [&] { result = records->Delete(id); }, &error))
    {
        // An empty error text is taken as a cancel. The request may already have been sent by
        // then, which is why the message leaves the outcome open.
        Warn(error.empty() ? VCM::CString(L"The delete was cancelled: it may or may not have "
                                          L"reached the server.")
                           : error);
        return false;
    }
    return result == 0;
}

} // namespace

VCM::CString UserGroupsText(const VRO::TUser& user,
                            const std::unordered_map<unsigned int, VCM::CString>& names)
{
    VCM::CString text;
    for (int i = 0; i < user.m_aGroupIDs.GetCount(); ++i)
    {
        const auto it = names.find(user.m_aGroupIDs[i]);
        if (it == names.end())
            continue;
        // Tests the text and not the index, so a skipped first ID leaves no leading comma: with
        // IDs 9, 4, 2 and a map that knows only 4 as "Admins" and 2 as "Dev", the result is
        // "Admins,Dev".
        if (!text.empty())
            text += L",";
        text += it->second;
    }
    return text;
}

// ---- Users ----

CUsersNode::CUsersNode(CConnectionNodeFactory* factory)
    : CNode(NODE_USERS, factory, IMAGE_USERS, IMAGE_USERS, L"Users", kContainerProps)
{
    SetListColWidth(CUserNode::N_GROUPS_COL, -2);
}

// The constructor accepts only a connection node factory, which is what makes this downcast valid;
// a constructor taking another kind would break it.
CConnectionNodeFactory* CUsersNode::GetConnectionFactory() const
{
    return static_cast<CConnectionNodeFactory*>(GetFactory());
}

VCM::CString CUsersNode::GetListColHeader(int column) const
{
    if (column == CUserNode::N_NAME_COL)
        return L"Name";
    if (column == CUserNode::N_GROUPS_COL)
        return L"Groups";
    return VCM::CString();
}

bool CUsersNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    CConnectionNodeFactory* factory = GetConnectionFactory();
    VRM::IConnectionProxyBase* proxy = Connection(factory);
    // The online connection: one that dropped connects again first.
    if (!ConnectForUsers(proxy))
    {
        SetNeedOnlineConnection();
        return true;
    }
    VRO::CUserEnum* users = VRO::GetConnectionUserEnum(proxy);
    VRO::CGroupEnum* groups = VRO::GetConnectionGroupEnum(proxy);
    if (!users || !groups)
        return true;
    // Both lists are reset before the read, since the groups column joins them: with only the
    // users read anew, new memberships could meet old group names.
    users->Reset();
    groups->Reset();
    std::vector<VRO::TUser> userRecords;
    std::vector<VRO::TGroup> groupRecords;
    if (!ReadUsersAndGroups(proxy, &userRecords, &groupRecords))
    {
        // children is still empty here, so returning without this call would look like a server
        // that has no users. A failed read keeps the present rows instead.
        KeepCurrentChildren();
        return true;
    }
    // Built once per refresh, so each user's group IDs are looked up directly and not by a search
    // through all groups. Should an ID occur twice, emplace keeps the first name.
    std::unordered_map<unsigned int, VCM::CString> names;
    names.reserve(groupRecords.size());
    for (const VRO::TGroup& group : groupRecords)
        names.emplace(group.m_nID, group.m_strName);
    for (const VRO::TUser& user : userRecords)
    {
        CUserNodePtr node = GetUserNode(*factory, user);
        // The handle is empty when the connection node is gone or no node could be made; the user
        // is then left out and the rest still listed.
        if (!node.IsOk())
            continue;
        children.Add(CNodePtr(node.GetNode()));
        // The text is no part of the user record, so a node that the factory found again needs it
        // set anew, just as a fresh one does.
        node->SetGroupsText(UserGroupsText(user, names));
    }
    return true;
}

bool CUsersNode::CreateUser()
{
    CWizardUser wizard(MainWindow());
    const bool done = wizard.Run(Connection(GetConnectionFactory()));
    // A wizard can end unfinished after it has already stored something. The list is then
    // refreshed all the same, but nothing is announced and the result is false.
    if (!done && !wizard.WasStored())
        return false;
    if (done)
        Inform(VCM::CString().Format(L"User '%s' added", wizard.GetUser().m_strName));
    Refresh(1, true, true);
    SetDirty(true);
    return done;
}

bool CUsersNode::OnTreeCmd(unsigned int id, CPerspectivePtr)
{
    if (id != CMENU_NEW)
        return false;
    // The result of the wizard is not passed on: true says that the command was handled here, even
    // if the user cancelled and nothing was added.
    OnFileNew();
    return true;
}

bool CUsersNode::OnTreeUpdateUI(unsigned int id)
{
    return id == CMENU_NEW && CanWorkOnline(GetConnectionFactory());
}

// ---- Groups ----

CGroupsNode::CGroupsNode(CConnectionNodeFactory* factory)
    : CNode(NODE_GROUPS, factory, IMAGE_GROUPS, IMAGE_GROUPS, L"Groups", kContainerProps)
{
    SetListColWidth(CGroupNode::N_DESCRIPTION_COL, -2);
}

CConnectionNodeFactory* CGroupsNode::GetConnectionFactory() const
{
    return static_cast<CConnectionNodeFactory*>(GetFactory());
}

VCM::CString CGroupsNode::GetListColHeader(int column) const
{
    if (column == CGroupNode::N_NAME_COL)
        return L"Name";
    if (column == CGroupNode::N_DESCRIPTION_COL)
        return L"Description";
    return VCM::CString();
}

bool CGroupsNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    CConnectionNodeFactory* factory = GetConnectionFactory();
    VRM::IConnectionProxyBase* proxy = Connection(factory);
    // The online connection: one that dropped connects again first.
    if (!ConnectForUsers(proxy))
    {
        SetNeedOnlineConnection();
        return true;
    }
    std::vector<VRO::TGroup> groups;
    // Null stands for the list that is not wanted. Unlike in the Users refresh nothing is reset
    // first, so a list already cached can serve.
    if (!ReadUsersAndGroups(proxy, nullptr, &groups))
    {
        KeepCurrentChildren();
        return true;
    }
    for (const VRO::TGroup& group : groups)
    {
        CGroupNodePtr node = GetGroupNode(*factory, group);
        if (node.IsOk())
            children.Add(CNodePtr(node.GetNode()));
    }
    return true;
}

bool CGroupsNode::CreateGroup()
{
    CWizardGroup wizard(MainWindow());
    const bool done = wizard.Run(Connection(GetConnectionFactory()));
    // As for a new user, a group that was stored by an unfinished wizard still needs the refresh
    // and the warning below; only the announcement is left out.
    if (!done && !wizard.WasStored())
        return false;
    if (done)
        Inform(VCM::CString().Format(L"Group '%s' added", wizard.GetGroupName()));
    Refresh(1, true, true);
    SetDirty(true);
    WarnReconnect(GetConnectionFactory(), L"Create Group");
    return done;
}

bool CGroupsNode::OnTreeCmd(unsigned int id, CPerspectivePtr)
{
    if (id != CMENU_NEW)
        return false;
    OnFileNew();
    return true;
}

bool CGroupsNode::OnTreeUpdateUI(unsigned int id)
{
    return id == CMENU_NEW && CanWorkOnline(GetConnectionFactory());
}

// ---- Users And Groups ----

CUsersAndGroupsNode::CUsersAndGroupsNode(CConnectionNodeFactory* factory)
    : CNode(NODE_USERS_AND_GROUPS, factory, IMAGE_GROUPS, IMAGE_GROUPS, L"Users And Groups",
            kContainerProps)
{
    SetListColWidth(CUserNode::N_GROUPS_COL, -2);
}

CConnectionNodeFactory* CUsersAndGroupsNode::GetConnectionFactory() const
{
    return static_cast<CConnectionNodeFactory*>(GetFactory());
}

VCM::CString CUsersAndGroupsNode::GetListColHeader(int column) const
{
    if (column == CUserNode::N_NAME_COL)
        return L"Name";
    if (column == CUserNode::N_GROUPS_COL)
        return L"Groups";
    return VCM::CString();
}

bool CUsersAndGroupsNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    CConnectionNodeFactory* factory = GetConnectionFactory();
    VRM::IConnectionProxyBase* proxy = Connection(factory);
    // The online connection: one that dropped connects again first.
    if (!ConnectForUsers(proxy))
    {
        SetNeedOnlineConnection();
        return true;
    }
    std::vector<VRO::TUser> users;
    std::vector<VRO::TGroup> groups;
    if (!ReadUsersAndGroups(proxy, &users, &groups))
    {
        KeepCurrentChildren();
        return true;
    }
    // Users and groups are added in two passes, users first. The check list reads its ticked IDs
    // in the order of these children, so a change here changes the order its callers get.
    for (const VRO::TUser& user : users)
    {
        CUserNodePtr node = GetUserNode(*factory, user);
        if (node.IsOk())
            children.Add(CNodePtr(node.GetNode()));
    }
    for (const VRO::TGroup& group : groups)
    {
        CGroupNodePtr node = GetGroupNode(*factory, group);
        if (node.IsOk())
            children.Add(CNodePtr(node.GetNode()));
    }
    return true;
}

// ---- one user ----

CUserNode::CUserNode(CConnectionNodeFactory* factory, const VRO::TUser& user)
    : CNode(NODE_USER, factory, IMAGE_USER, IMAGE_USER, L"", NODE_PROP_TREE_LEAF), m_tUser(user)
{
    m_tUser.m_strPassword = VCM::CString();
}

CUserNode::~CUserNode() = default;

CConnectionNodeFactory* CUserNode::GetConnectionFactory() const
{
    return static_cast<CConnectionNodeFactory*>(GetFactory());
}

// The node knows only group IDs, not names, so it cannot work out this text itself. Whoever has
// the group list must set it, and set it again when the memberships or the group names change.
void CUserNode::SetGroupsText(const VCM::CString& text)
{
    m_strGroups = text;
    SetDirty(false);
}

VCM::CString CUserNode::GetListColTxt(int column)
{
    if (column == N_NAME_COL)
        return m_tUser.m_strName;
    if (column == N_GROUPS_COL)
        return m_strGroups;
    return VCM::CString();
}

bool CUserNode::OnListCmd(unsigned int id, CPerspectivePtr)
{
    CConnectionNodeFactory* factory = GetConnectionFactory();
    if (id == CMENU_PROPERTIES)
    {
        CWizardUser wizard(MainWindow(), m_tUser);
        const bool done = wizard.Run(Connection(factory));
        // The record is taken over as soon as anything was stored, finished or not, so that the
        // node does not go on showing what the server no longer holds. The announcement is for a
        // finished edit alone.
        if (done || wizard.WasStored())
        {
            m_tUser = wizard.GetUser();
            if (done)
                Inform(VCM::CString().Format(L"User '%s' amended", m_tUser.m_strName));
            // Replacing the record updates the name but not the groups column, which comes from
            // the memberships and is built by the parent's refresh.
            RefreshParents(0, true, true);
            WarnReconnect(factory, L"Edit User");
        }
        return true;
    }
    if (id == CMENU_DELETE)
    {
        // No is the default button, and any answer but Yes ends the command. It still returns
        // true, because the command was recognised and dealt with.
        if (wxGetApp().DisplayMessage(
                VCM::CString().Format(L"Are you sure you want to delete the user '%s'?",
                                      m_tUser.m_strName),
                wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, nullptr, L"Delete User",
                L"MsgUserDelete") != wxID_YES)
            return true;
        // The parents are refreshed only when the server answered 0. After a refusal, a cancel or
        // a failed connection the rows stay as they are, and DeleteRecord or the list has done the
        // reporting.
        if (DeleteRecord<VRO::CUserEnum>(factory, &VRO::GetConnectionUserEnum, m_tUser.m_nID,
                                         L"Deleting the user..."))
            RefreshParents(0, true, true);
        return true;
    }
    return false;
}

// Activating a row takes the same path as Properties in the menu, so a change to editing needs
// making only in OnListCmd.
bool CUserNode::OnListActivateItem(CPerspectivePtr psp)
{
    return OnListCmd(CMENU_PROPERTIES, psp);
}

bool CUserNode::OnListUpdateUI(unsigned int id)
{
    return (id == CMENU_PROPERTIES || id == CMENU_DELETE) && CanWorkOnline(GetConnectionFactory());
}

// ---- one group ----

CGroupNode::CGroupNode(CConnectionNodeFactory* factory, const VRO::TGroup& group)
    : CNode(NODE_GROUP, factory, IMAGE_GROUP, IMAGE_GROUP, L"", NODE_PROP_TREE_LEAF),
      m_tGroup(group)
{
}

CGroupNode::~CGroupNode() = default;

CConnectionNodeFactory* CGroupNode::GetConnectionFactory() const
{
    return static_cast<CConnectionNodeFactory*>(GetFactory());
}

VCM::CString CGroupNode::GetListColTxt(int column)
{
    if (column == N_NAME_COL)
        return m_tGroup.m_strName;
    if (column == N_DESCRIPTION_COL)
        return m_tGroup.m_strDescription;
    return VCM::CString();
}

bool CGroupNode::OnListCmd(unsigned int id, CPerspectivePtr)
{
    CConnectionNodeFactory* factory = GetConnectionFactory();
    if (id == CMENU_PROPERTIES)
    {
        CWizardGroup wizard(MainWindow(), m_tGroup);
        const bool done = wizard.Run(Connection(factory));
        // The same rule as for a user: stored but unfinished still replaces the record and warns,
        // without the announcement.
        if (done || wizard.WasStored())
        {
            m_tGroup = wizard.GetGroup();
            if (done)
                Inform(VCM::CString().Format(L"Group '%s' amended", m_tGroup.m_strName));
            // No parent refresh is needed for this row, unlike for a user: both columns read
            // straight from m_tGroup, which has just been replaced.
            SetDirty(false);
            WarnReconnect(factory, L"Update Group");
        }
        return true;
    }
    if (id == CMENU_DELETE)
    {
        if (wxGetApp().DisplayMessage(
                VCM::CString().Format(L"Are you sure you want to delete the group '%s'?",
                                      m_tGroup.m_strName),
                wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, nullptr, L"Delete Group",
                L"MsgGroupDelete") != wxID_YES)
            return true;
        // The enumeration type and the getter must belong together, as the ID is only a number:
        // the same value can name a user in one list and a group in the other.
        if (DeleteRecord<VRO::CGroupEnum>(factory, &VRO::GetConnectionGroupEnum, m_tGroup.m_nID,
                                          L"Deleting the group..."))
        {
            RefreshParents(0, true, true);
            // Uses the local factory pointer and no member, since the refresh just before may have
            // dropped this node from its parent's children.
            WarnReconnect(factory, L"Delete Group");
        }
        return true;
    }
    return false;
}

bool CGroupNode::OnListActivateItem(CPerspectivePtr psp)
{
    return OnListCmd(CMENU_PROPERTIES, psp);
}

bool CGroupNode::OnListUpdateUI(unsigned int id)
{
    // Other command IDs answer false without a look at the connection.
    return (id == CMENU_PROPERTIES || id == CMENU_DELETE) && CanWorkOnline(GetConnectionFactory());
}

} // namespace TARNIX::VWX
