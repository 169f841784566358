/*
 * Gives the client typed access to the record lists a connection keeps, and registers the list
 * classes by object type. Lists arrive as their base class, and a dynamic cast finds the real one,
 * both for the getters and for the reset and group checks. User and group lists go out as bare
 * pointers that live as long as the connection holds them, the others as counted references.
 */
#include "vro/VROConnectionLists.h"

#include "vrm/VRMConnectionImpl.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMObjectTypes.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROCustomActionEnum.h"
#include "vro/VROFileEnum.h"
#include "vro/VROFileHashEnum.h"
#include "vro/VROIssueActionEnum.h"
#include "vro/VROIssueFieldEnum.h"
#include "vro/VROIssueFormEnum.h"
#include "vro/VROIssueHistoryEnum.h"
#include "vro/VROIssueStateEnum.h"
#include "vro/VROIssueTypeEnum.h"
#include "vro/VROMIMEEnum.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vro/VROUserEnum.h"

#include <mutex>

namespace TARNIX::VRO
{

// The object's real class decides; the unnamed type number isn't used. The first match ends the
// chain, so a list derived from CEnumBaseCore takes the first branch. A null list fails each cast,
// and like a class not named here it is left alone.
void ResetConnectionList(VRM::CMsgTarget* list, unsigned char)
{
    if (auto* generic = dynamic_cast<CEnumBaseCore*>(list))
        generic->Reset();
    else if (auto* policies = dynamic_cast<CPolicySetEnum*>(list))
        policies->Reset();
    else if (auto* types = dynamic_cast<CMIMEEnum*>(list))
        types->Reset();
    else if (auto* connections = dynamic_cast<CConnectionEnum*>(list))
        connections->RefreshConnections();
    // The issue lists ask the server for the whole list again.
    else if (auto* issueTypes = dynamic_cast<CIssueTypeEnum*>(list))
        issueTypes->Reset();
    else if (auto* states = dynamic_cast<CIssueStateEnum*>(list))
        states->Reset();
    else if (auto* actions = dynamic_cast<CIssueActionEnum*>(list))
        actions->Reset();
    else if (auto* fields = dynamic_cast<CIssueFieldEnum*>(list))
        fields->Reset();
    else if (auto* forms = dynamic_cast<CIssueFormEnum*>(list))
        forms->Reset();
    // The controls are asked for again form by form.
    else if (auto* controls = dynamic_cast<CIssueFormCtrlEnum*>(list))
        controls->Reset();
    else if (auto* templates = dynamic_cast<CIssueTemplateEnum*>(list))
        templates->Reset();
}

bool IsConnectionGroupMember(VRM::CMsgTarget* list, unsigned int groupID, unsigned int userID)
{
    // The cast gives null for a null list or one of another class. The && chain then stops before
    // UserBelongsTo can be asked of a group that GetByID didn't fill.
    auto* groups = dynamic_cast<CGroupEnum*>(list);
    TGroup group;
    return groups && groups->GetByID(groupID, group) && group.UserBelongsTo(userID);
}

void ResetReposStreamLists(VRM::IConnectionProxyBase* proxy)
{
    if (!proxy)
        return;
    CReposViewProxy* repos = nullptr;
    unsigned int pos = 0;
    // The step in the loop header also runs after a continue, so a repository without an online
    // view is passed over and the later ones are still reset.
    for (bool more = proxy->GetFirstRepos(repos, pos); more; more = proxy->GetNextRepos(repos, pos))
    {
        if (!repos)
            continue;
        // This reference holds the view while its stream list is reset through a bare pointer.
        VCM::TObjectInvokeRef<CReposView> view = repos->GetReposViewOnline();
        if (!view.IsOk())
            continue;
        if (CStreamEnum* streams = view->GetStreamEnum())
            streams->Reset();
    }
}

namespace
{

template <class T>
VCM::TObjectInvokeRef<T> Typed(const VCM::TObjectInvokeRef<VRM::CMsgTarget>& list)
{
    return list.DynamicCast<T>();
}

void Register()
{
    VRM::RegisterObjectClass<CFileEnum>(VRM::OBJECT_FILE_ENUM);
    VRM::RegisterObjectClass<CUserEnum>(VRM::OBJECT_USER_ENUM);
    VRM::RegisterObjectClass<CGroupEnum>(VRM::OBJECT_GROUP_ENUM);
    VRM::RegisterObjectClass<CConnectionEnum>(VRM::OBJECT_CONNECTION_ENUM);
    VRM::RegisterObjectClass<CChangeEnum>(VRM::OBJECT_CHANGE_ENUM);
    VRM::RegisterObjectClass<CChangeItemEnum>(VRM::OBJECT_CHANGE_ITEM_ENUM);
    VRM::RegisterObjectClass<CFileRevnEnum>(VRM::OBJECT_FILE_REVN_ENUM);
    VRM::RegisterObjectClass<CStreamEnum>(VRM::OBJECT_STREAM_ENUM);
    VRM::RegisterObjectClass<CEventEnum>(VRM::OBJECT_EVENT_ENUM);
    VRM::RegisterObjectClass<CPolicySetEnum>(VRM::OBJECT_POLICY_SET_ENUM);
    VRM::RegisterObjectClass<CMIMEEnum>(VRM::OBJECT_MIME_ENUM);
    VRM::RegisterObjectClass<CScriptEnum>(VRM::OBJECT_SCRIPT_ENUM);
    VRM::RegisterObjectClass<CCustomActionEnum>(VRM::OBJECT_CUSTOM_ACTION_ENUM);
    VRM::RegisterObjectClass<CFileHashEnum>(VRM::OBJECT_FILE_HASH_ENUM);
    VRM::RegisterObjectClass<CFileHistoryEnum>(VRM::OBJECT_FILE_HISTORY_ENUM);
    VRM::RegisterObjectClass<CFileSearchEnum>(VRM::OBJECT_FILE_SEARCH_ENUM);
}

} // namespace

void RegisterRecordLists()
{
    static std::once_flag once;
    // Callers on other threads wait here until Register has finished, so none goes on with half
    // the classes registered. If Register throws, the flag stays unset and the next call tries
    // again.
    std::call_once(once, &Register);
}

// Doesn't connect on its own. IsConnected is asked first because GetRawConnection hands out
// whatever connection the proxy holds, logged in or not. The pointer isn't counted, so don't keep
// it beyond the connection.
CUserEnum* GetConnectionUserEnum(VRM::IConnectionProxyBase* proxy)
{
    VCM::TObjectInvokeRef<VRM::CConnection> connection =
        proxy && proxy->IsConnected() ? proxy->GetRawConnection()
                                      : VCM::TObjectInvokeRef<VRM::CConnection>();
    if (!connection.IsOk())
        return nullptr;
    // The connection keeps the list alive.
    return dynamic_cast<CUserEnum*>(connection->GetUserEnum().GetObject());
}

// Works like GetConnectionUserEnum, with the same limit on how long the pointer may be kept.
CGroupEnum* GetConnectionGroupEnum(VRM::IConnectionProxyBase* proxy)
{
    VCM::TObjectInvokeRef<VRM::CConnection> connection =
        proxy && proxy->IsConnected() ? proxy->GetRawConnection()
                                      : VCM::TObjectInvokeRef<VRM::CConnection>();
    if (!connection.IsOk())
        return nullptr;
    return dynamic_cast<CGroupEnum*>(connection->GetGroupEnum().GetObject());
}

VCM::TObjectInvokeRef<CEventEnum> GetEventEnum(VRM::CConnection& connection)
{
    return Typed<CEventEnum>(connection.GetEventEnum());
}

VCM::TObjectInvokeRef<CPolicySetEnum> GetPolicySetEnum(VRM::CConnection& connection)
{
    return Typed<CPolicySetEnum>(connection.GetPolicySetEnum());
}

VCM::TObjectInvokeRef<CScriptEnum> GetScriptEnum(VRM::CConnection& connection)
{
    return Typed<CScriptEnum>(connection.GetScriptEnum());
}

VCM::TObjectInvokeRef<CConnectionEnum> GetConnectionEnum(VRM::CConnection& connection)
{
    return Typed<CConnectionEnum>(connection.GetConnectionEnum());
}

VCM::TObjectInvokeRef<CMIMEEnum> GetMIMEEnum(VRM::CConnection& connection)
{
    return Typed<CMIMEEnum>(connection.GetMIMEEnum());
}

VCM::TObjectInvokeRef<CCustomActionEnum> GetCustomActionEnum(VRM::CConnection& connection,
                                                             unsigned int reposID,
                                                             unsigned int streamID, bool isAction)
{
    VCM::TObjectInvokeRef<CCustomActionEnum> list =
        Typed<CCustomActionEnum>(connection.GetCustomActionEnum(reposID, streamID, isAction));
    // The details are set again on each call, also for a list that was handed out before. Mind the
    // order: isAction comes first here but last in the connection's call, and a mix-up would
    // compile, since bool and unsigned int convert silently.
    if (list.IsOk())
        list->SetDetails(isAction, reposID, streamID);
    return list;
}

} // namespace TARNIX::VRO
