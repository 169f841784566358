// The server's users and groups, the five pseudo-entries, adding, deleting and group
// membership.

#include "sdk/SDKFrameHelpers.h"
#include "vrm/VRMConnectionAccess.h"
#include "vro/VROConnectionLists.h"
#include "vro/VROUserEnum.h"

using namespace TARNIX;
using namespace TARNIX::SDK;

namespace
{

// One fixed entry that can be asked for as a user or as a group. It supplies an ID, a type and two
// texts; the other fields of a record come from an empty TUser or TGroup.
struct TPseudoEntry
{
    uint32_t m_nID;
    TTNXUserType m_eType;
    const wchar_t* m_pszName;
    const wchar_t* m_pszDescription;
};

// IDs 0 and 0xFFFFFFFC to 0xFFFFFFFF are taken by these entries. Both look-ups by ID search here
// before they ask the server's lists, so a list entry with one of these IDs would not be reached
// through them.
const TPseudoEntry kPseudoEntries[] = {
    {0, tnxUserEveryone, L"Everyone", L"This group includes all users"},
    {0xFFFFFFFF, tnxUserIssueActionOperator, L"Issue Action Operator", L""},
    {0xFFFFFFFE, tnxUserIssueOwner, L"Issue Owner", L""},
    {0xFFFFFFFD, tnxUserNone, L"None", L"This group includes no users"},
    {0xFFFFFFFC, tnxUserCreateNew, L"[Create New]", L""},
};

// Returns a pointer into the constant table, which stays valid for the whole run and must not be
// freed. Null means an ordinary ID that has to be looked up in the server's list.
const TPseudoEntry* FindPseudo(uint32_t id)
{
    for (const TPseudoEntry& entry : kPseudoEntries)
        if (entry.m_nID == id)
            return &entry;
    return nullptr;
}

// 3 when the user has more groups than the record holds.
uint32_t ConvertUser(const VRO::TUser& user, TTNXUser* out, TTNXUserType type)
{
    // The fields are copied in full before the group count is judged, so a record that comes with
    // tnxTooManyEntries is complete except for the groups that did not fit. The password held by a
    // TUser is not handed out.
    out->nId = user.m_nID;
    out->pszUserName = CConnectionHandle::AllocateStringPtr(user.m_strName);
    out->pszUserDesc = CConnectionHandle::AllocateStringPtr(user.m_strDescription);
    out->pszUserEmail = CConnectionHandle::AllocateStringPtr(user.m_strEmail);
    out->pszUserAuth = CConnectionHandle::AllocateStringPtr(user.GetAuthenticationTxt());
    out->bPasswordAuth = user.m_bPasswordAuth ? 1 : 0;
    out->pszUserCertCommonName = CConnectionHandle::AllocateStringPtr(user.m_strCertificateName);
    out->pszUserNTCredentials = CConnectionHandle::AllocateStringPtr(user.m_strDomainCredentials);
    out->bLocked = user.m_bLocked ? 1 : 0;
    const int count = user.m_aGroupIDs.GetCount();
    // Every slot is written: first the user's groups, then zeros. With 2 groups, slots 0 and 1
    // hold their IDs and the rest hold 0. With more than MAX_GROUP_ARRAY, the first ones fill the
    // array and the result below tells the caller that some are left out.
    for (int i = 0; i < MAX_GROUP_ARRAY; ++i)
        out->anGroupId[i] = i < count ? user.m_aGroupIDs[i] : 0;
    out->tUserType = type;
    return count > MAX_GROUP_ARRAY ? tnxTooManyEntries : tnxSuccess;
}

// Unlike ConvertUser this has nothing that can overflow, so it returns no code and its callers
// supply tnxSuccess themselves.
void ConvertGroup(const VRO::TGroup& group, TTNXGroup* out, TTNXUserType type)
{
    out->nId = group.m_nID;
    out->pszGroupName = CConnectionHandle::AllocateStringPtr(group.m_strName);
    out->pszGroupDesc = CConnectionHandle::AllocateStringPtr(group.m_strDescription);
    out->tUserType = type;
}

// Turns the answer of a list's add, delete or mapping call into an SDK code: 0 is success, 4 is
// access denied, and any other value, such as 1, becomes tnxFailure.
uint32_t ServerResult(unsigned char result)
{
    return result == 0 ? tnxSuccess : result == 4 ? tnxAccessDenied : tnxFailure;
}

// The online connection (4 without one), then the user or group list (2 without one).
template <typename L, typename F>
uint32_t WithList(CConnectionHandle& handle, L* (*getList)(VRM::IConnectionProxyBase*), F&& body,
                  uint32_t notConnected = tnxNotConnected)
{
    // Not used after the check, but kept in scope until body returns, so the reference to the
    // connection outlasts all work on the list.
    VCM::TObjectInvokeRef<VRM::CConnection> online = handle.Proxy().GetConnectionOnline();
    if (!online.IsOk())
        return notConnected;
    // L is deduced from the function passed in, so one template serves both the user and the group
    // list, and body receives the matching type.
    L* list = getList(&handle.Proxy());
    if (!list)
        return tnxFailure;
    return body(*list);
}

// Common body of the first and next user calls. Only tnxNoItem marks the end of the walk: a user
// with too many groups gives tnxTooManyEntries, and the walk can go on after it.
uint32_t UserWalk(void* connection, unsigned int* position, TTNXUser* user, bool first)
{
    if (!position || !user)
        return tnxInvalidArgument;
    CRecordFill<TTNXUser> fill;
    const uint32_t result =
        Frame(connection, first ? L"TNX_GetFirstUser(0x%p)\n" : L"TNX_GetNextUser(0x%p)\n",
              [&](CConnectionHandle& handle)
              {
                  return WithList(handle, &VRO::GetConnectionUserEnum,
                                  [&](VRO::CUserEnum& list) -> uint32_t
                                  {
                                      VRO::TUser rec;
                                      // The list works directly on the caller's position, which is
                                      // a plain number here and needs no cast. The caller has to
                                      // pass the same variable to each step and leave it alone in
                                      // between.
                                      if (!(first ? list.GetFirst(rec, *position)
                                                  : list.GetNext(rec, *position)))
                                          return tnxNoItem;
                                      // The result of the conversion becomes the result of the
                                      // call, which is how tnxTooManyEntries reaches the caller.
                                      return ConvertUser(rec, &*fill, tnxUserNormal);
                                  });
              });
    // Unlike the stream walk, the end of this walk also goes through Commit with tnxNoItem.
    return fill.Commit(user, result);
}

// The group counterpart of UserWalk, with the same rules for position and for the end of the walk.
uint32_t GroupWalk(void* connection, unsigned int* position, TTNXGroup* group, bool first)
{
    if (!position || !group)
        return tnxInvalidArgument;
    CRecordFill<TTNXGroup> fill;
    const uint32_t result =
        Frame(connection, first ? L"TNX_GetFirstGroup(0x%p)\n" : L"TNX_GetNextGroup(0x%p)\n",
              [&](CConnectionHandle& handle)
              {
                  return WithList(handle, &VRO::GetConnectionGroupEnum,
                                  [&](VRO::CGroupEnum& list) -> uint32_t
                                  {
                                      VRO::TGroup rec;
                                      if (!(first ? list.GetFirst(rec, *position)
                                                  : list.GetNext(rec, *position)))
                                          return tnxNoItem;
                                      // Entries from the server's list are always marked
                                      // tnxUserNormal. The other types come only from the table of
                                      // pseudo-entries, which the walks do not list.
                                      ConvertGroup(rec, &*fill, tnxUserNormal);
                                      return tnxSuccess;
                                  });
              });
    return fill.Commit(group, result);
}

// Online connection and the user administration right of the access word.
uint32_t CheckAdmin(CConnectionHandle& handle)
{
    // Called first by the functions that change users or groups, before they touch a list. A
    // connection that is not online is told apart from a missing right: the first gives
    // tnxNotConnected, the second tnxFailure.
    if (!handle.Proxy().GetConnectionOnline().IsOk())
        return tnxNotConnected;
    // The access word is a set of bits, so the one bit is masked out and other rights do not
    // matter. This is the view on the client's side; the server can still refuse the request, and
    // that comes back as tnxAccessDenied through ServerResult.
    if ((handle.Proxy().GetConnectionAccess() & VRM::CONNECTION_ACCESS_USERS) == 0)
        return tnxFailure;
    return tnxSuccess;
}

} // namespace

extern "C"
{

    TNX_API uint32_t TNX_GetFirstUser(TNXCONNECTION connection, unsigned int* position,
                                      TTNXUser* user)
    {
        return UserWalk(connection, position, user, true);
    }

    TNX_API uint32_t TNX_GetNextUser(TNXCONNECTION connection, unsigned int* position,
                                     TTNXUser* user)
    {
        return UserWalk(connection, position, user, false);
    }

    // Looks in the pseudo-entries first and in the server's list only for other IDs. ID 0 gives
    // "Everyone", for example, without any use of the connection.
    TNX_API uint32_t TNX_GetUserById(TNXCONNECTION connection, TTNXUser* user, unsigned int id)
    {
        if (!user)
            return tnxInvalidArgument;
        CRecordFill<TTNXUser> fill;
        if (const TPseudoEntry* pseudo = FindPseudo(id))
        {
            // This branch does not go through Frame, so it takes the library mutex itself and
            // keeps it until the record has been committed.
            VCM::CAutoMutex lock(s_oSDKMutex);
            // The entry is put into an ordinary TUser so that ConvertUser fills the record just as
            // for a real user. Fields not set here keep the defaults of TUser.
            VRO::TUser rec;
            rec.m_nID = pseudo->m_nID;
            rec.m_strName = pseudo->m_pszName;
            rec.m_strDescription = pseudo->m_pszDescription;
            // The arguments are evaluated before Commit is entered, so the record is already
            // filled when it is handed over.
            return fill.Commit(user, ConvertUser(rec, &*fill, pseudo->m_eType));
        }
        const uint32_t result =
            Frame(connection, L"TNX_GetUserById(0x%p)\n",
                  [&](CConnectionHandle& handle)
                  {
                      return WithList(handle, &VRO::GetConnectionUserEnum,
                                      [&](VRO::CUserEnum& list) -> uint32_t
                                      {
                                          VRO::TUser rec;
                                          // An ID that is not in the list gives tnxNoItem, which
                                          // also goes through Commit.
                                          if (!list.GetByID(id, rec))
                                              return tnxNoItem;
                                          return ConvertUser(rec, &*fill, tnxUserNormal);
                                      });
                  });
        return fill.Commit(user, result);
    }

    // count is written only when the list was reached. After an error the caller's number is what
    // it was before the call, so the result has to be checked first. A missing connection is
    // reported as tnxFailure here, not as the tnxNotConnected of the walks and look-ups.
    TNX_API uint32_t TNX_GetUserCount(TNXCONNECTION connection, int* count)
    {
        if (!count)
            return tnxInvalidArgument;
        return Frame(connection, L"TNX_GetUserCount(0x%p)\n",
                     [&](CConnectionHandle& handle)
                     {
                         return WithList(
                             handle, &VRO::GetConnectionUserEnum,
                             [&](VRO::CUserEnum& list) -> uint32_t
                             {
                                 *count = static_cast<int>(list.GetCount());
                                 return tnxSuccess;
                             },
                             tnxFailure);
                     });
    }

    // Checks the right first, then the list, then the name. A caller without the right therefore
    // gets tnxFailure even if the name is empty as well.
    TNX_API uint32_t TNX_AddUser(TNXCONNECTION connection, const char* name, const char* password,
                                 const char* description, const char* email, const char* domain,
                                 const char* certName, int passwordAuth, int unixPasswordAuth)
    {
        // Nothing of the arguments is traced: they hold a password.
        return Frame(connection, L"TNX_AddUser(0x%p)\n",
                     [&](CConnectionHandle& handle) -> uint32_t
                     {
                         if (const uint32_t admin = CheckAdmin(handle); admin != tnxSuccess)
                             return admin;
                         VRO::CUserEnum* list = VRO::GetConnectionUserEnum(&handle.Proxy());
                         if (!list)
                             return tnxFailure;
                         VRO::TUser rec;
                         rec.m_strName = FromMultibyte(name);
                         // The name is tested after conversion, so what counts is the text that
                         // would be sent. Description, email and the other texts may be empty.
                         if (rec.m_strName.empty())
                             return tnxInvalidArgument;
                         rec.m_strDescription = FromMultibyte(description);
                         rec.m_strEmail = FromMultibyte(email);
                         rec.m_strPassword = FromMultibyte(password);
                         rec.m_strDomainCredentials = FromMultibyte(domain);
                         rec.m_strCertificateName = FromMultibyte(certName);
                         // Only the exact value 1 switches a flag on; 0, 2 or -1 leave it off.
                         rec.m_bPasswordAuth = passwordAuth == 1;
                         rec.m_bUnixPasswordAuth = unixPasswordAuth == 1;
                         return ServerResult(list->Add(rec));
                     });
    }

    // The list deletes by ID, so the name is resolved first. An unknown name gives tnxFailure and
    // no delete is requested.
    TNX_API uint32_t TNX_DeleteUser(TNXCONNECTION connection, const char* name)
    {
        return Frame(connection, L"TNX_DeleteUser(0x%p)\n",
                     [&](CConnectionHandle& handle) -> uint32_t
                     {
                         if (const uint32_t admin = CheckAdmin(handle); admin != tnxSuccess)
                             return admin;
                         VRO::CUserEnum* list = VRO::GetConnectionUserEnum(&handle.Proxy());
                         if (!list)
                             return tnxFailure;
                         unsigned int id = 0;
                         // The user list takes the output first and the name second; the group
                         // list has it the other way round and fills a whole record instead of an
                         // ID.
                         if (!list->GetByName(id, FromMultibyte(name)))
                             return tnxFailure;
                         return ServerResult(list->Delete(id));
                     });
    }

    // Adds a user to a group or takes the user out again. Both are given by name, and both names
    // must resolve before the mapping is changed.
    TNX_API uint32_t TNX_MapGroup(TNXCONNECTION connection, const char* user, const char* group,
                                  int remove)
    {
        return Frame(connection, L"TNX_MapGroup(0x%p)\n",
                     [&](CConnectionHandle& handle) -> uint32_t
                     {
                         if (const uint32_t admin = CheckAdmin(handle); admin != tnxSuccess)
                             return admin;
                         VRO::CUserEnum* users = VRO::GetConnectionUserEnum(&handle.Proxy());
                         VRO::CGroupEnum* groups = VRO::GetConnectionGroupEnum(&handle.Proxy());
                         if (!users || !groups)
                             return tnxFailure;
                         unsigned int userID = 0;
                         VRO::TGroup rec;
                         // If the user is unknown, the group is not looked up. Either miss gives
                         // the same tnxFailure, so the caller cannot tell which name was wrong.
                         if (!users->GetByName(userID, FromMultibyte(user)) ||
                             !groups->GetByName(FromMultibyte(group), rec))
                             return tnxFailure;
                         // The group ID goes first and the user ID second, against the order of
                         // this function's own parameters. For user 12 and group 7 the call is (7,
                         // 12). Both are plain numbers, so a swap would compile and change the
                         // wrong pair. Any value of remove other than 0 removes, unlike the flags
                         // of TNX_AddUser, which need exactly 1.
                         return ServerResult(remove == 0
                                                 ? users->AddUserGroupMap(rec.m_nID, userID)
                                                 : users->DeleteUserGroupMap(rec.m_nID, userID));
                     });
    }

    TNX_API uint32_t TNX_GetFirstGroup(TNXCONNECTION connection, unsigned int* position,
                                       TTNXGroup* group)
    {
        return GroupWalk(connection, position, group, true);
    }

    TNX_API uint32_t TNX_GetNextGroup(TNXCONNECTION connection, unsigned int* position,
                                      TTNXGroup* group)
    {
        return GroupWalk(connection, position, group, false);
    }

    // Uses the same pseudo table as TNX_GetUserById, so ID 0xFFFFFFFD gives "None" here as well,
    // now as a group record.
    TNX_API uint32_t TNX_GetGroupById(TNXCONNECTION connection, TTNXGroup* group, unsigned int id)
    {
        if (!group)
            return tnxInvalidArgument;
        CRecordFill<TTNXGroup> fill;
        if (const TPseudoEntry* pseudo = FindPseudo(id))
        {
            // Takes the mutex and writes the trace by hand, because this branch returns without
            // entering Frame.
            VCM::CAutoMutex lock(s_oSDKMutex);
            Trace(L"TNX_GetGroupById(0x%p)\n", connection);
            VRO::TGroup rec;
            rec.m_nID = pseudo->m_nID;
            rec.m_strName = pseudo->m_pszName;
            rec.m_strDescription = pseudo->m_pszDescription;
            // The type comes from the table entry, which lets the caller tell a pseudo-entry from
            // a real group.
            ConvertGroup(rec, &*fill, pseudo->m_eType);
            return fill.Commit(group, tnxSuccess);
        }
        const uint32_t result =
            Frame(connection, L"TNX_GetGroupById(0x%p)\n",
                  [&](CConnectionHandle& handle)
                  {
                      return WithList(handle, &VRO::GetConnectionGroupEnum,
                                      [&](VRO::CGroupEnum& list) -> uint32_t
                                      {
                                          VRO::TGroup rec;
                                          // For IDs outside the pseudo table, only the list
                                          // decides whether the group exists.
                                          if (!list.GetByID(id, rec))
                                              return tnxNoItem;
                                          ConvertGroup(rec, &*fill, tnxUserNormal);
                                          return tnxSuccess;
                                      });
                  });
        return fill.Commit(group, result);
    }

    // Follows TNX_GetUserCount: count stays untouched after an error, and a missing connection
    // gives tnxFailure.
    TNX_API uint32_t TNX_GetGroupCount(TNXCONNECTION connection, int* count)
    {
        if (!count)
            return tnxInvalidArgument;
        return Frame(connection, L"TNX_GetGroupCount(0x%p)\n",
                     [&](CConnectionHandle& handle)
                     {
                         return WithList(
                             handle, &VRO::GetConnectionGroupEnum,
                             [&](VRO::CGroupEnum& list) -> uint32_t
                             {
                                 *count = static_cast<int>(list.GetCount());
                                 return tnxSuccess;
                             },
                             tnxFailure);
                     });
    }

    // Takes the same steps as TNX_AddUser: right, list, name, then the request. An empty name is
    // turned down here and does not reach the list.
    TNX_API uint32_t TNX_AddGroup(TNXCONNECTION connection, const char* name,
                                  const char* description)
    {
        return Frame(connection, L"TNX_AddGroup(0x%p)\n",
                     [&](CConnectionHandle& handle) -> uint32_t
                     {
                         if (const uint32_t admin = CheckAdmin(handle); admin != tnxSuccess)
                             return admin;
                         VRO::CGroupEnum* list = VRO::GetConnectionGroupEnum(&handle.Proxy());
                         if (!list)
                             return tnxFailure;
                         VRO::TGroup rec;
                         rec.m_strName = FromMultibyte(name);
                         if (rec.m_strName.empty())
                             return tnxInvalidArgument;
                         rec.m_strDescription = FromMultibyte(description);
                         return ServerResult(list->Add(rec));
                     });
    }

    // Resolves the name to a full group record, of which only the ID is needed for the delete. An
    // unknown name ends as tnxFailure before anything is requested.
    TNX_API uint32_t TNX_DeleteGroup(TNXCONNECTION connection, const char* name)
    {
        return Frame(connection, L"TNX_DeleteGroup(0x%p)\n",
                     [&](CConnectionHandle& handle) -> uint32_t
                     {
                         if (const uint32_t admin = CheckAdmin(handle); admin != tnxSuccess)
                             return admin;
                         VRO::CGroupEnum* list = VRO::GetConnectionGroupEnum(&handle.Proxy());
                         if (!list)
                             return tnxFailure;
                         VRO::TGroup rec;
                         if (!list->GetByName(FromMultibyte(name), rec))
                             return tnxFailure;
                         // A refusal by the server shows up here as tnxAccessDenied, although
                         // CheckAdmin has already passed.
                         return ServerResult(list->Delete(rec.m_nID));
                     });
    }

} // extern "C"
