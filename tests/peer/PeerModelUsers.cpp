// The users and groups of the stateful test server's model.

#include "peer/PeerModel.h"

#include <algorithm>

namespace TARNIX::TEST
{

// Takes the name without comparing it to the other groups, as StoreGroup does. The counter is
// raised only on return, so the result is the ID just stored.
uint32_t CPeerModel::AddGroup(const std::string& name, const std::string& description)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    TModelGroup group;
    group.m_nID = m_nNextGroup;
    group.m_strName = name;
    group.m_strDescription = description;
    m_aGroups.push_back(group);
    return m_nNextGroup++;
}

// `user` goes both ways: an add fills in the new ID and empties the groups, an update returns the
// merged entry. On false, for a name in use or an unknown ID, it stays as passed.
bool CPeerModel::StoreUser(TModelUser& user, bool add)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    // Noted before the checks, so GetUserWrites also lists refused writes, with the password and
    // groups as the caller gave them.
    m_aUserWrites.push_back(user);
    // An update skips the user's own entry, so it may keep its name; an add is refused by any
    // equal name, whatever ID it carries.
    for (const TModelUser& other : m_aUsers)
        if (other.m_strName == user.m_strName && (add || other.m_nID != user.m_nID))
            return false;
    if (add)
    {
        user.m_nID = m_nNextUser++;
        user.m_aGroups.clear(); // memberships come by their own calls
        m_aUsers.push_back(user);
        return true;
    }
    for (TModelUser& stored : m_aUsers)
        if (stored.m_nID == user.m_nID)
        {
            // Copies, not references, since the assignment below overwrites both fields. An empty
            // password means that the stored one stays.
            const std::string password =
                user.m_strPassword.empty() ? stored.m_strPassword : user.m_strPassword;
            const std::vector<uint32_t> groups = stored.m_aGroups;
            stored = user;
            stored.m_strPassword = password;
            stored.m_aGroups = groups;
            user = stored;
            return true;
        }
    return false;
}

// Follows the name rule of StoreUser, but an update replaces the entire entry. Members are
// unaffected, because memberships are held in the users.
bool CPeerModel::StoreGroup(TModelGroup& group, bool add)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    for (const TModelGroup& other : m_aGroups)
        if (other.m_strName == group.m_strName && (add || other.m_nID != group.m_nID))
            return false;
    if (add)
    {
        group.m_nID = m_nNextGroup++;
        m_aGroups.push_back(group);
        return true;
    }
    for (TModelGroup& stored : m_aGroups)
        if (stored.m_nID == group.m_nID)
        {
            stored = group;
            return true;
        }
    return false;
}

// The user's memberships go with the entry that holds them.
bool CPeerModel::DeleteUser(uint32_t id)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    const auto it = std::find_if(m_aUsers.begin(), m_aUsers.end(),
                                 [id](const TModelUser& user) { return user.m_nID == id; });
    if (it == m_aUsers.end())
        return false;
    m_aUsers.erase(it);
    return true;
}

bool CPeerModel::DeleteGroup(uint32_t id)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    const auto it = std::find_if(m_aGroups.begin(), m_aGroups.end(),
                                 [id](const TModelGroup& group) { return group.m_nID == id; });
    if (it == m_aGroups.end())
        return false;
    m_aGroups.erase(it);
    // Users hold the group IDs, so the deleted one must be taken out of each, or GetGroupMembers
    // would still find members for it. Removing 5 from 2, 5, 7 moves 7 forward and cuts the tail,
    // leaving 2, 7.
    for (TModelUser& user : m_aUsers)
        user.m_aGroups.erase(std::remove(user.m_aGroups.begin(), user.m_aGroups.end(), id),
                             user.m_aGroups.end());
    return true;
}

// False means an unknown group or user. Adding an existing member succeeds without a second entry,
// which lets DeleteMembership erase just one.
bool CPeerModel::AddMembership(uint32_t group, uint32_t user)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    if (std::none_of(m_aGroups.begin(), m_aGroups.end(),
                     [group](const TModelGroup& one) { return one.m_nID == group; }))
        return false;
    for (TModelUser& one : m_aUsers)
        if (one.m_nID == user)
        {
            if (std::find(one.m_aGroups.begin(), one.m_aGroups.end(), group) == one.m_aGroups.end())
                one.m_aGroups.push_back(group);
            return true;
        }
    return false;
}

// Unlike a repeated add, removing a user who is not a member gives false.
bool CPeerModel::DeleteMembership(uint32_t group, uint32_t user)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    for (TModelUser& one : m_aUsers)
        if (one.m_nID == user)
        {
            const auto it = std::find(one.m_aGroups.begin(), one.m_aGroups.end(), group);
            if (it == one.m_aGroups.end())
                return false;
            one.m_aGroups.erase(it);
            return true;
        }
    return false;
}

// Replaces the list as given, without the group check of AddMembership; an unknown user changes
// nothing.
void CPeerModel::SetMemberships(uint32_t user, const std::vector<uint32_t>& groups)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    for (TModelUser& one : m_aUsers)
        if (one.m_nID == user)
            one.m_aGroups = groups;
}

std::vector<TModelUser> CPeerModel::GetUsers() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_aUsers;
}

std::vector<TModelGroup> CPeerModel::GetGroups() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_aGroups;
}

std::optional<TModelUser> CPeerModel::FindUserByID(uint32_t id) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    for (const TModelUser& user : m_aUsers)
        if (user.m_nID == id)
            return user;
    return std::nullopt;
}

std::optional<TModelGroup> CPeerModel::FindGroup(uint32_t id) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    for (const TModelGroup& group : m_aGroups)
        if (group.m_nID == id)
            return group;
    return std::nullopt;
}

// Found by searching the users, so the result follows their order, and an unknown group gives an
// empty list.
std::vector<uint32_t> CPeerModel::GetGroupMembers(uint32_t id) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    std::vector<uint32_t> members;
    for (const TModelUser& user : m_aUsers)
        if (std::find(user.m_aGroups.begin(), user.m_aGroups.end(), id) != user.m_aGroups.end())
            members.push_back(user.m_nID);
    return members;
}

std::vector<TModelUser> CPeerModel::GetUserWrites() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_aUserWrites;
}

} // namespace TARNIX::TEST
