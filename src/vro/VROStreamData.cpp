#include "vro/VROStreamData.h"

#include "vcm/VCMBuffer.h"
#include "vcm/VCMUtils.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBServerTables.h"
#include "vrm/VRMConnection.h"
#include "vro/VROConnectionLists.h"
#include "vro/VROStreamDataHistory.h"
#include "vro/VROUserEnum.h"

namespace TARNIX::VRO
{

using VCM::CString;

const unsigned int s_atPriorities[VDB::kStreamTypeCount] = {0, 1, 2, 4, 3, 5, 0};

namespace
{
// Parent-and-rights bits.
constexpr unsigned int kMayBeRoot = 0x001;
constexpr unsigned int kParentProject = 0x002;
constexpr unsigned int kParentVersion = 0x004;
constexpr unsigned int kParentFeature = 0x008;
constexpr unsigned int kParentTask = 0x010;
constexpr unsigned int kProjectRights = 0x020;
constexpr unsigned int kTaskRights = 0x040;
constexpr unsigned int kNoChildren = 0x080;
constexpr unsigned int kParentFolder = 0x100;
constexpr unsigned int kParentRelease = 0x200;

// Behaviour bits.
constexpr unsigned int kLinkToStream = 0x0001;
constexpr unsigned int kLinkToFolder = 0x0002;
constexpr unsigned int kFromParent = 0x0004;
constexpr unsigned int kFromSibling = 0x0008;
constexpr unsigned int kSubmitWith = 0x1000;
constexpr unsigned int kSubmitInParent = 0x4000;

unsigned int ParentMask(uint32_t type)
{
    const VDB::TStreamTypeInfo* info = VDB::FindStreamTypeInfo(type);
    return info ? info->m_nParentMask : 0;
}

unsigned int BehaviourMask(uint32_t type)
{
    const VDB::TStreamTypeInfo* info = VDB::FindStreamTypeInfo(type);
    return info ? info->m_nBehaviourMask : 0;
}

unsigned int PriorityOfType(uint32_t type)
{
    return type < VDB::kStreamTypeCount ? s_atPriorities[type] : 5;
}

template <class T>
int Compare(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}
} // namespace

// ---- rights ----

TStreamDataUser::TStreamDataUser(const unsigned& userID, const VCM::CArray<unsigned>& groupIDs)
    : m_nUserID(userID), m_aGroupIDs(groupIDs)
{
}

void TStreamDataUser::SetProjectUser(bool set)
{
    if (set)
        m_nRights |= RIGHT_PROJECT_USER;
}

void TStreamDataUser::SetProjectAdmin(bool set)
{
    if (set)
        m_nRights |= RIGHT_PROJECT_ADMIN;
}

void TStreamDataUser::SetTaskUser(bool set)
{
    if (set)
        m_nRights |= RIGHT_TASK_USER;
}

void TStreamDataUser::SetTaskAdmin(bool set)
{
    if (set)
        m_nRights |= RIGHT_TASK_ADMIN;
}

void TStreamDataUser::SetTaskCreator(bool set)
{
    if (set)
        m_nRights |= RIGHT_TASK_CREATOR;
}

void TStreamDataUser::SetUser(const TStreamType& type, bool set)
{
    const unsigned int mask = ParentMask(type);
    if (mask & kTaskRights)
        SetTaskUser(set);
    else if (mask & kProjectRights)
        SetProjectUser(set);
}

void TStreamDataUser::SetAdmin(const TStreamType& type, bool set)
{
    const unsigned int mask = ParentMask(type);
    if (mask & kTaskRights)
        SetTaskAdmin(set);
    else if (mask & kProjectRights)
        SetProjectAdmin(set);
}

bool TStreamDataUser::IsUser(const TStreamType& type) const
{
    const unsigned int mask = ParentMask(type);
    if (mask & kTaskRights)
        return IsTaskUser();
    if (mask & kProjectRights)
        return IsProjectUser();
    return false;
}

bool TStreamDataUser::IsAdmin(const TStreamType& type) const
{
    const unsigned int mask = ParentMask(type);
    if (mask & kTaskRights)
        return IsTaskAdmin();
    if (mask & kProjectRights)
        return IsProjectAdmin();
    return false;
}

bool TStreamDataUser::IsMe(const unsigned& id) const
{
    return id == m_nUserID || MyGroup(id);
}

bool TStreamDataUser::MyGroup(const unsigned& id) const
{
    for (int i = 0; i < m_aGroupIDs.GetCount(); ++i)
        if (m_aGroupIDs[i] == id)
            return true;
    return false;
}

bool TStreamDataUser::HasAccess(const TStreamType& type, const unsigned& ownerID,
                                const TOperation& op) const
{
    const unsigned int mask = ParentMask(type);
    const bool ownedByMe = ownerID != 0 && IsMe(ownerID);
    if (mask & kTaskRights)
    {
        if (IsTaskAdmin())
            return (op & 0x1FF) != 0;
        if (IsTaskCreator())
        {
            if (m_nUserID == 0)
                return false;
            if (ownerID == 0)
                return (op & 0x5F) != 0;
            return ownedByMe && (op & 0x25F) != 0;
        }
        if (IsTaskUser())
            return m_nUserID != 0 && ownedByMe && (op & 0x25F) != 0;
        return false;
    }
    if (mask & kProjectRights)
    {
        if (IsProjectAdmin())
            return (op & 0x3FF) != 0;
        if (!IsProjectUser())
            return false;
        const bool featureOrTask =
            type == VDB::STREAM_TYPE_FEATURE || type == VDB::STREAM_TYPE_TASK;
        if (m_nUserID == 0 || (ownerID != 0 && !ownedByMe))
            return !featureOrTask && (op & 0x200) != 0;
        if (ownerID == 0)
            return (op & 0x200) != 0;
        if (ownerID == m_nUserID)
            return (op & 0x24A) != 0;
        return (op & 0x3FF) != 0; // one of the user's groups
    }
    return false;
}

TStreamDataUser GetStreamDataUser(const VRM::CConnection& connection, const unsigned& rights)
{
    TStreamDataUser user(connection.GetUserID(), connection.GetUserGroupMap());
    user.SetProjectUser((rights & (1u << 20)) != 0);
    user.SetProjectAdmin((rights & (1u << 24)) != 0);
    user.SetTaskUser((rights & (1u << 26)) != 0);
    user.SetTaskAdmin((rights & (1u << 23)) != 0);
    user.SetTaskCreator((rights & (1u << 28)) != 0);
    return user;
}

// ---- construction and conversion ----

TStreamData::TStreamData(const CString& name, const CString& description, const TStreamType& type,
                         const unsigned& parentID)
    : ParentID(parentID), Name(name), Description(description), Type(type)
{
}

TStreamData::TStreamData(const VDB::TStreamDataRecord& record)
{
    Populate(record);
}

bool TStreamData::IsOk() const
{
    return ID != 0 && !Name.empty();
}

bool TStreamData::SameFields(const TStreamData& other) const
{
    return ID == other.ID && StreamID == other.StreamID && CreateFromID == other.CreateFromID &&
           CreateNewStream == other.CreateNewStream && ParentID == other.ParentID &&
           Name == other.Name && Description == other.Description && Type == other.Type &&
           ProjectID == other.ProjectID && VersionID == other.VersionID &&
           OwnerID == other.OwnerID && IsActiveFlag == other.IsActiveFlag && Units == other.Units &&
           Priority == other.Priority && State == other.State;
}

bool TStreamData::operator==(const TStreamData& other) const
{
    return SameFields(other) && URL == other.URL && VersionFolderID == other.VersionFolderID &&
           ReleaseFolderID == other.ReleaseFolderID && FeatureFolderID == other.FeatureFolderID &&
           TaskFolderID == other.TaskFolderID && ExtraFlags[0] == other.ExtraFlags[0] &&
           ExtraFlags[1] == other.ExtraFlags[1] && ExtraFlags[2] == other.ExtraFlags[2];
}

bool TStreamData::operator==(const VDB::TStreamDataRecord& record) const
{
    const TStreamData converted(record);
    return converted.IsOk() && *this == converted;
}

bool TStreamData::Populate(const VDB::TStreamDataRecord& record)
{
    ID = record.ID;
    ReadItemColumns(record);
    URL = record.GetURL();
    ProjectTaskID = record.GetProjectTaskID();
    CreationTime = record.GetCreationTime();
    record.GetFolderIDForType(VDB::STREAM_TYPE_VERSION, VersionFolderID);
    record.GetFolderIDForType(VDB::STREAM_TYPE_RELEASE, ReleaseFolderID);
    record.GetFolderIDForType(VDB::STREAM_TYPE_FEATURE, FeatureFolderID);
    record.GetFolderIDForType(VDB::STREAM_TYPE_TASK, TaskFolderID);
    OwnerName.clear();
    ChangesetID = 0;
    return IsOk();
}

VDB::TStreamDataRecord TStreamData::GetRecord(unsigned creationVersionID) const
{
    VDB::TStreamDataRecord record;
    record.ID = ID;
    WriteItemColumns(record);
    record.SetURL(URL);
    record.SetProjectTaskID(ProjectTaskID);
    record.SetFolderIDForType(VDB::STREAM_TYPE_VERSION, VersionFolderID);
    record.SetFolderIDForType(VDB::STREAM_TYPE_RELEASE, ReleaseFolderID);
    record.SetFolderIDForType(VDB::STREAM_TYPE_FEATURE, FeatureFolderID);
    record.SetFolderIDForType(VDB::STREAM_TYPE_TASK, TaskFolderID);
    record.SetCreationTime(CreationTime);
    record.SetCreationVersionID(creationVersionID);
    return record;
}

TStreamData TStreamData::CreateChild(const TStreamType& type) const
{
    TStreamData child;
    child.Type = type;
    child.ParentID = ID;
    child.Priority = Priority;
    child.OwnerID = OwnerID;
    return child;
}

TStreamData TStreamData::CreateLinkedSibling() const
{
    TStreamData sibling;
    sibling.Type = Type;
    sibling.ParentID = ParentID;
    sibling.Priority = Priority;
    sibling.OwnerID = OwnerID;
    sibling.CreateFromID = ID;
    return sibling;
}

// ---- messages ----

unsigned int TStreamData::GetMsgVersion(unsigned int major, unsigned int minor, unsigned int build)
{
    if (VCM::IsVersionAtLeast(2010, 2, 0, major, minor, build))
        return 4;
    if (VCM::IsVersionAtLeast(2010, 1, 4, major, minor, build))
        return 3;
    if (VCM::IsVersionAtLeast(2010, 1, 0, major, minor, build))
        return 2;
    if (VCM::IsVersionAtLeast(2009, 2, 3, major, minor, build))
        return 1;
    return 0;
}

void TStreamData::PopulateMsg(VCM::CBuffer& msg, const TStreamDataMsgVersion& version) const
{
    msg.Add(ID);
    msg.Add(StreamID);
    msg.Add(CreateFromID);
    msg.Add(CreateNewStream);
    msg.Add(ParentID);
    msg.Add(Name);
    msg.Add(Description);
    msg.Add(static_cast<unsigned char>(Type));
    msg.Add(ProjectID);
    msg.Add(VersionID);
    msg.Add(IsActiveFlag);
    msg.Add(OwnerID);
    msg.Add(Units);
    msg.Add(Priority);
    if (version <= 1)
        msg.Add(false);
    msg.Add(static_cast<unsigned char>(State));
    msg.Add(ChangesetID);
    if (version == 0)
        return;
    msg.Add(OwnerName);
    msg.Add(CreationTime);
    msg.Add(ProjectTaskID);
    msg.Add(VersionFolderID);
    msg.Add(ReleaseFolderID);
    msg.Add(FeatureFolderID);
    msg.Add(TaskFolderID);
    if (version >= 4)
        msg.Add(URL);
}

void TStreamData::PopulateFromMsg(VCM::CBuffer& msg, const TStreamDataMsgVersion& version)
{
    msg.Get(ID);
    msg.Get(StreamID);
    msg.Get(CreateFromID);
    msg.Get(CreateNewStream);
    msg.Get(ParentID);
    msg.Get(Name);
    msg.Get(Description);
    unsigned char type = 0;
    msg.Get(type);
    Type = static_cast<TStreamType>(type);
    msg.Get(ProjectID);
    msg.Get(VersionID);
    msg.Get(IsActiveFlag);
    msg.Get(OwnerID);
    msg.Get(Units);
    msg.Get(Priority);
    if (version <= 1)
    {
        bool unused = false;
        msg.Get(unused);
    }
    unsigned char state = 0;
    msg.Get(state);
    State = state;
    msg.Get(ChangesetID);
    if (version == 0)
        return;
    msg.Get(OwnerName);
    msg.Get(CreationTime);
    msg.Get(ProjectTaskID);
    if (msg.IsEndOfBuffer())
        return;
    msg.Get(VersionFolderID);
    msg.Get(ReleaseFolderID);
    msg.Get(FeatureFolderID);
    msg.Get(TaskFolderID);
    if (version >= 4 && !msg.IsEndOfBuffer())
        msg.Get(URL);
}

// ---- states and types ----

unsigned int TStreamData::GetState() const
{
    switch (State)
    {
    case 0:
        break;
    case 1:
        return STATE_COMPLETED;
    case 2:
        return STATE_CLOSED;
    default:
        return STATE_REJECTED;
    }
    if (Type == VDB::STREAM_TYPE_TASK)
    {
        if (VersionID == 0)
            return STATE_CREATED;
        if (OwnerID == 0)
            return STATE_OPEN;
        return IsActiveFlag ? STATE_IN_PROGRESS : STATE_ASSIGNED;
    }
    if (StreamID != 0)
        return STATE_IN_PROGRESS;
    return CreateNewStream ? STATE_CREATED : STATE_OPEN;
}

CString TStreamData::GetStateString() const
{
    return GetStateString(GetState());
}

CString TStreamData::GetStateString(unsigned int state)
{
    switch (state)
    {
    case STATE_CREATED:
        return L"Created";
    case STATE_OPEN:
        return L"Open";
    case STATE_ASSIGNED:
        return L"Assigned";
    case STATE_IN_PROGRESS:
        return L"In Progress";
    case STATE_COMPLETED:
        return L"Completed";
    case STATE_CLOSED:
        return L"Closed";
    case STATE_REJECTED:
        return L"Rejected";
    default:
        return L"[UNKNOWN]";
    }
}

void TStreamData::StartWork()
{
    if (GetState() & 0x3C0)
        IsActiveFlag = true;
}

void TStreamData::StopWork()
{
    IsActiveFlag = false;
}

unsigned int TStreamData::GetTypeState() const
{
    switch (Type)
    {
    case VDB::STREAM_TYPE_PROJECT:
        return 32;
    case VDB::STREAM_TYPE_VERSION:
        return 16;
    case VDB::STREAM_TYPE_FEATURE:
        return IsFolder() ? 4 : 2;
    case VDB::STREAM_TYPE_TASK:
        return 1;
    case VDB::STREAM_TYPE_RELEASE:
        return 8;
    case VDB::STREAM_TYPE_FOLDER:
        return 0x8000;
    default:
        return 0;
    }
}

CString TStreamData::GetType() const
{
    if (IsFolder())
        return VDB::s_atStreamTypeInfos[VDB::STREAM_TYPE_FOLDER].m_pszName;
    const VDB::TStreamTypeInfo* info = TypeInfo();
    return info ? CString(info->m_pszName) : CString();
}

bool TStreamData::IsFolder() const
{
    return Type == VDB::STREAM_TYPE_FEATURE && StreamID == 0 && !CreateNewStream;
}

unsigned int TStreamData::GetProjectID() const
{
    return Type == VDB::STREAM_TYPE_PROJECT ? ID : ProjectID;
}

unsigned int TStreamData::GetVersionID() const
{
    return Type == VDB::STREAM_TYPE_VERSION ? ID : VersionID;
}

unsigned int TStreamData::GetFolderIDForType(const TStreamType& type) const
{
    switch (type)
    {
    case VDB::STREAM_TYPE_VERSION:
        return VersionFolderID;
    case VDB::STREAM_TYPE_RELEASE:
        return ReleaseFolderID;
    case VDB::STREAM_TYPE_FEATURE:
        return FeatureFolderID;
    case VDB::STREAM_TYPE_TASK:
        return TaskFolderID;
    default:
        return 0;
    }
}

bool TStreamData::HasBehaviour(unsigned int bit) const
{
    return (BehaviourMask(Type) & bit) != 0;
}

bool TStreamData::CanHaveChildren() const
{
    return TypeInfo() && (ParentMask(Type) & kNoChildren) == 0;
}

bool TStreamData::HasOwnStream() const
{
    return HasBehaviour(kLinkToStream) && (StreamID != 0 || CreateNewStream);
}

bool TStreamData::CanSubmitWith() const
{
    return HasBehaviour(kSubmitWith);
}

bool TStreamData::CanSubmitInParent() const
{
    return HasBehaviour(kSubmitInParent);
}

bool TStreamData::CreateFromParent() const
{
    return HasBehaviour(kFromParent);
}

bool TStreamData::CreateFromSibling() const
{
    return HasBehaviour(kFromSibling);
}

bool TStreamData::CanLinkToStream(const TStreamType& type)
{
    return (BehaviourMask(type) & kLinkToStream) != 0;
}

bool TStreamData::CanLinkToFolder(const TStreamType& type)
{
    return (BehaviourMask(type) & kLinkToFolder) != 0;
}

CString TStreamData::GetFolderNameForType(const TStreamType& type)
{
    const VDB::TStreamTypeInfo* info = VDB::FindStreamTypeInfo(type);
    CString name;
    if (info)
        name.Format(L"%ss", info->m_pszName);
    return name;
}

unsigned int TStreamData::GetTypeCreationPermissions() const
{
    return ParentMask(Type);
}

// ---- keys ----

CString TStreamData::GetIDRef(const CString& prefix) const
{
    CString ref;
    if ((Type == VDB::STREAM_TYPE_FEATURE || Type == VDB::STREAM_TYPE_TASK) && ProjectTaskID != 0 &&
        !prefix.empty())
        ref.Format(L"%s/%u", prefix, ProjectTaskID);
    else
        ref.Format(L"%s/%u", GetType(), ID);
    return ref;
}

CString TStreamData::GetChangesetNodeKey() const
{
    CString key;
    key.Format(L"%u/%u", ID, ChangesetID);
    return key;
}

CString TStreamData::GetProjectVersionNodeKey() const
{
    CString key;
    key.Format(L"%u/%u", GetProjectID(), GetVersionID());
    return key;
}

// ---- names ----

CString TStreamData::GetUserString(VRM::IConnectionProxyBase* proxy, const unsigned& id) const
{
    if (id == 0)
        return CString();
    CUserEnum* users = GetConnectionUserEnum(proxy);
    CGroupEnum* groups = GetConnectionGroupEnum(proxy);
    if (!users && !groups)
        return CString();
    TUser user;
    if (users && users->GetByID(id, user))
        return user.m_strName;
    TGroup group;
    if (groups && groups->GetByID(id, group))
        return group.m_strName;
    return L"[UNKNOWN]";
}

CString TStreamData::GetOwnerString(VRM::IConnectionProxyBase* proxy)
{
    if (OwnerName.empty())
        OwnerName = GetUserString(proxy, OwnerID);
    return OwnerName;
}

// ---- placement ----

bool TStreamData::IsValidParent(const TStreamData& parent) const
{
    const unsigned int mask = ParentMask(Type);
    if (!parent.IsOk())
        return (mask & kMayBeRoot) != 0;
    const bool exists = ID != 0;
    switch (parent.Type)
    {
    case VDB::STREAM_TYPE_PROJECT:
        if ((mask & kParentProject) == 0)
            return false;
        if (exists && (Type == VDB::STREAM_TYPE_VERSION || Type == VDB::STREAM_TYPE_FOLDER))
            return ProjectID == parent.ID;
        return true;
    case VDB::STREAM_TYPE_VERSION:
        return (mask & kParentVersion) != 0;
    case VDB::STREAM_TYPE_FEATURE:
        return (mask & kParentFeature) != 0;
    case VDB::STREAM_TYPE_TASK:
        return (mask & kParentTask) != 0;
    case VDB::STREAM_TYPE_RELEASE:
        return (mask & kParentRelease) != 0;
    case VDB::STREAM_TYPE_NONE:
        return (mask & kMayBeRoot) != 0;
    case VDB::STREAM_TYPE_FOLDER:
        if ((mask & kParentFolder) == 0)
            return false;
        switch (Type)
        {
        case VDB::STREAM_TYPE_FOLDER:
            return parent.VersionID == 0 && (!exists || ProjectID == parent.ProjectID);
        case VDB::STREAM_TYPE_VERSION:
            return parent.ProjectID != 0 && parent.VersionID == 0 &&
                   (!exists || ProjectID == 0 || ProjectID == parent.ProjectID);
        case VDB::STREAM_TYPE_PROJECT:
            return parent.ProjectID == 0 && parent.VersionID == 0;
        default:
            return false;
        }
    default:
        return false;
    }
}

void TStreamData::SetParentDetails(const TStreamData& parent,
                                   VDB::CIterator<VDB::TStreamDataRecord>& it)
{
    ParentID = parent.ID;
    const unsigned int oldProjectID = ProjectID;
    const unsigned int parentProjectID = parent.GetProjectID();
    switch (parent.Type)
    {
    case VDB::STREAM_TYPE_PROJECT:
    case VDB::STREAM_TYPE_NONE:
        ProjectID = parent.ID;
        VersionID = 0;
        break;
    case VDB::STREAM_TYPE_VERSION:
        ProjectID = parent.ProjectID;
        VersionID = parent.ID;
        break;
    default:
        ProjectID = parent.ProjectID;
        VersionID = parent.VersionID;
        break;
    }
    if (parent.IsOk() && Type == VDB::STREAM_TYPE_TASK && oldProjectID != parentProjectID)
    {
        // Read for update, so that two moves in parallel never hand out one task number.
        VDB::TStreamDataRecord project(parentProjectID);
        if (it.GetEqual(&project, true))
        {
            ProjectTaskID = project.GetProjectTaskID() + 1;
            project.SetProjectTaskID(ProjectTaskID);
            it.Update(&project, true);
        }
    }
    if (Type == VDB::STREAM_TYPE_PROJECT || Type == VDB::STREAM_TYPE_FOLDER)
        CreateNewStream = true;
}

// ---- rights checks ----

bool TStreamData::UserCanCreateType(const TStreamDataUser& user) const
{
    return user.HasAccess(Type, OwnerID, TStreamDataUser::OP_CREATE);
}

bool TStreamData::UserCanMove(const TStreamDataUser& user) const
{
    return user.HasAccess(Type, OwnerID, TStreamDataUser::OP_MOVE);
}

bool TStreamData::UserCanSubmitWith(const TStreamDataUser& user) const
{
    return user.HasAccess(Type, OwnerID, TStreamDataUser::OP_SUBMIT_WITH);
}

bool TStreamData::UserCanModify(const TStreamDataUser& user,
                                const TStreamDataUser::TOperation& op) const
{
    if (Type == VDB::STREAM_TYPE_NONE || user.GetUserID() == 0)
        return false;
    return user.HasAccess(Type, OwnerID, op);
}

bool TStreamData::UserCanAssign(const TStreamDataUser& user, bool notToOwner) const
{
    if (notToOwner && user.GetUserID() == OwnerID)
        return false;
    return user.HasAccess(Type, OwnerID, TStreamDataUser::OP_ASSIGN);
}

bool TStreamData::UserCanUnassign(const TStreamDataUser& user) const
{
    return OwnerID != 0 && user.HasAccess(Type, OwnerID, TStreamDataUser::OP_ASSIGN);
}

bool TStreamData::UserCanDelete(const TStreamDataUser&) const
{
    return false;
}

bool TStreamData::IsValidUpdate(const TStreamData& updated, const TStreamDataUser& user,
                                CString& message)
{
    if (GetState() == STATE_REJECTED && OwnerID != 0)
    {
        if (updated.OwnerID != OwnerID)
        {
            message = L"You cannot assign a user to a rejected item.";
            return false;
        }
        OwnerID = 0;
    }
    if (OwnerID == updated.OwnerID ||
        user.HasAccess(updated.Type, updated.OwnerID, TStreamDataUser::OP_ASSIGN))
        return true;
    message = L"You do not have permission to assign this item.";
    return false;
}

// ---- order ----

int TStreamData::CompareByID(const TStreamData* a, const TStreamData* b)
{
    return Compare(a->ID, b->ID);
}

int TStreamData::CompareByType(const TStreamData* a, const TStreamData* b)
{
    if (const int byType = Compare(PriorityOfType(a->Type), PriorityOfType(b->Type)))
        return byType;
    if (const int byPriority = Compare(a->Priority, b->Priority))
        return byPriority;
    return Compare(a->ID, b->ID);
}

int TStreamData::CompareByPriority(const TStreamData* a, const TStreamData* b)
{
    if (a->Type != b->Type)
        return CompareByType(a, b);
    if (a->Type == VDB::STREAM_TYPE_FEATURE && a->IsFolder() != b->IsFolder())
        return a->IsFolder() ? -1 : 1;
    if (const int byPriority = Compare(a->Priority, b->Priority))
        return byPriority;
    return VCM::StringCompare(a->Name, b->Name, true, true);
}

} // namespace TARNIX::VRO
