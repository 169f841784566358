#pragma once

// Project items (stream data) as the client sees them: projects, versions, features, tasks,
// releases and the folders that hold them, each of which may own or use a stream. One value
// type travels in messages, fills the project views and converts to and from the server's
// "streamdata" record; the user's project rights decide what may be done with each item.
//
// Message layout of an item (message versions 0-4; CBuffer encodings):
//
// | fields                                                               | versions        |
// |----------------------------------------------------------------------|-----------------|
// | u32 ID, u32 StreamID, u32 CreateFromID, bool CreateNewStream,        | all             |
// | u32 ParentID, text Name, text Description, u8 Type, u32 ProjectID,   |                 |
// | u32 VersionID, bool IsActive, u32 OwnerID, u8 Units, u8 Priority     |                 |
// | bool (written false, ignored when read)                              | 0 and 1 only    |
// | u8 State (low byte), u32 changeset ID                                | all; 0 ends     |
// | text owner name, timestamp creation time, u32 project task number    | 1 on            |
// | u32 folder IDs for versions, releases, features, tasks               | 1 on, read only |
// |                                                                      | with data left  |
// | text URL                                                             | 4 on, read only |
// |                                                                      | with data left  |

#include "vcm/VCMArray.h"
#include "vcm/VCMString.h"
#include "vcm/VCMTimestamp.h"
#include "vdb/VDBStreamType.h"

namespace TARNIX::VCM
{
class CBuffer;
}

namespace TARNIX::VDB
{
class TStreamDataRecord;
class TStreamDataHistoryRecord;
class TStreamXRefRecord;
template <class T>
class CIterator;
} // namespace TARNIX::VDB

namespace TARNIX::VRM
{
class CConnection;
class IConnectionProxyBase;
} // namespace TARNIX::VRM

namespace TARNIX::VCM
{
class CFilePath;
}

namespace TARNIX::VRO
{

class CReposViewProxy;

using VDB::TStreamType;

class TStreamDataHistory;

// Which layout a message uses, from the server's version.
struct TStreamDataMsgVersion
{
    TStreamDataMsgVersion() = default;
    TStreamDataMsgVersion(unsigned int version) : m_nVersion(version) {}
    operator unsigned int() const { return m_nVersion; }

    unsigned int m_nVersion = 0; // 0 to 4
};

// Display order of the types, indexed by type; a type above 6 counts as 5.
extern const unsigned int s_atPriorities[VDB::kStreamTypeCount];

// A user's project rights.
class TStreamDataUser
{
public:
    // Operations checked against the rights: 1 create an item of the type, 4 move, 8 assign
    // or unassign, 0x40 submit changes with the item; the windows check the other single bits
    // of 0x3FF for their own commands.
    using TOperation = unsigned int;
    static constexpr TOperation OP_CREATE = 0x01;
    static constexpr TOperation OP_MOVE = 0x04;
    static constexpr TOperation OP_ASSIGN = 0x08;
    static constexpr TOperation OP_SUBMIT_WITH = 0x40;

    TStreamDataUser() = default;
    TStreamDataUser(const unsigned& userID, const VCM::CArray<unsigned>& groupIDs);
    virtual ~TStreamDataUser() = default;

    // True grants the right; false changes nothing.
    void SetProjectUser(bool set);
    void SetProjectAdmin(bool set);
    void SetTaskUser(bool set);
    void SetTaskAdmin(bool set);
    void SetTaskCreator(bool set);
    // The task or the project right, by the type's rights bits.
    void SetUser(const TStreamType& type, bool set);
    void SetAdmin(const TStreamType& type, bool set);

    bool IsProjectUser() const { return (m_nRights & RIGHT_PROJECT_USER) != 0; }
    bool IsProjectAdmin() const { return (m_nRights & RIGHT_PROJECT_ADMIN) != 0; }
    bool IsTaskUser() const { return (m_nRights & RIGHT_TASK_USER) != 0; }
    bool IsTaskAdmin() const { return (m_nRights & RIGHT_TASK_ADMIN) != 0; }
    bool IsTaskCreator() const { return (m_nRights & RIGHT_TASK_CREATOR) != 0; }
    bool IsUser(const TStreamType& type) const;
    bool IsAdmin(const TStreamType& type) const;

    // The user's own ID or one of the user's groups.
    bool IsMe(const unsigned& id) const;
    bool MyGroup(const unsigned& id) const;

    bool HasAccess(const TStreamType& type, const unsigned& ownerID, const TOperation& op) const;

    unsigned int GetUserID() const { return m_nUserID; }

private:
    enum : unsigned int
    {
        RIGHT_PROJECT_USER = 1,
        RIGHT_PROJECT_ADMIN = 2,
        RIGHT_TASK_USER = 4,
        RIGHT_TASK_ADMIN = 8,
        RIGHT_TASK_CREATOR = 16,
    };

    unsigned int m_nUserID = 0;
    VCM::CArray<unsigned> m_aGroupIDs;
    unsigned int m_nRights = 0;
};

// The logged-in user's project rights for a repository access word: the user and the user's
// groups as the connection knows them; bit 20 project user, 24 project administrator, 26 task
// user, 23 task administrator, 28 task creator.
TStreamDataUser GetStreamDataUser(const VRM::CConnection& connection, const unsigned& rights);

class TStreamData
{
public:
    // Display states, one bit each.
    enum : unsigned int
    {
        STATE_CREATED = 64,
        STATE_OPEN = 128,
        STATE_ASSIGNED = 256,
        STATE_IN_PROGRESS = 512,
        STATE_COMPLETED = 1024,
        STATE_CLOSED = 2048,
        STATE_REJECTED = 4096,
    };

    TStreamData() = default;
    TStreamData(const VCM::CString& name, const VCM::CString& description, const TStreamType& type,
                const unsigned& parentID);
    explicit TStreamData(const VDB::TStreamDataRecord& record);
    TStreamData(const TStreamData&) = default;
    TStreamData& operator=(const TStreamData&) = default;
    // Declared, since the copies and the virtual destructor would otherwise turn every move
    // into a copy of the strings.
    TStreamData(TStreamData&&) noexcept = default;
    TStreamData& operator=(TStreamData&&) noexcept = default;
    virtual ~TStreamData() = default;

    // An ID and a name.
    virtual bool IsOk() const;
    virtual void PopulateMsg(VCM::CBuffer& msg, const TStreamDataMsgVersion& version) const;
    virtual void PopulateFromMsg(VCM::CBuffer& msg, const TStreamDataMsgVersion& version);

    // Equal in every field but the project task number, the changeset ID, the creation time
    // and the owner-name cache.
    bool operator==(const TStreamData& other) const;
    bool operator!=(const TStreamData& other) const { return !operator==(other); }
    // False when the record makes no valid item.
    bool operator==(const VDB::TStreamDataRecord& record) const;

    bool Populate(const VDB::TStreamDataRecord& record);
    VDB::TStreamDataRecord GetRecord(unsigned creationVersionID) const;

    TStreamData CreateChild(const TStreamType& type) const;
    TStreamData CreateLinkedSibling() const;

    // 4 from 2010.2.0, 3 from 2010.1.4, 2 from 2010.1.0, 1 from 2009.2.3, else 0.
    static unsigned int GetMsgVersion(unsigned int major, unsigned int minor, unsigned int build);

    unsigned int GetState() const;
    VCM::CString GetStateString() const;
    static VCM::CString GetStateString(unsigned int state);
    bool IsActive() const { return (GetState() & 0x3C0) != 0; }
    bool IsWorking() const { return GetState() == STATE_IN_PROGRESS; }
    void StartWork();
    void StopWork();
    unsigned int GetTypeState() const;

    // The type's display name ("Folder" for a feature that is a folder); empty outside the
    // table.
    VCM::CString GetType() const;
    // A feature with no stream that is not set to create one.
    bool IsFolder() const;
    unsigned int GetProjectID() const;
    unsigned int GetVersionID() const;
    unsigned int GetFolderIDForType(const TStreamType& type) const;
    bool CanHaveChildren() const;
    bool HasOwnStream() const;
    bool CanSubmitWith() const;
    bool CanSubmitInParent() const;
    bool CreateFromParent() const;
    bool CreateFromSibling() const;
    static bool CanLinkToStream(const TStreamType& type);
    static bool CanLinkToFolder(const TStreamType& type);
    // "Versions", "Tasks", ...
    static VCM::CString GetFolderNameForType(const TStreamType& type);
    unsigned int GetTypeCreationPermissions() const;

    // The name of the user, else of the group, with the ID in the lists the proxy's online
    // connection keeps; "[UNKNOWN]" when neither has it; empty for 0 or without a connection.
    VCM::CString GetUserString(VRM::IConnectionProxyBase* proxy, const unsigned& id) const;
    // The owner's name, looked up once and kept.
    VCM::CString GetOwnerString(VRM::IConnectionProxyBase* proxy);

    // Paths through the repository's online view. The full path: the ancestors' names from
    // the root down, then the item's own (only the own name without a view).
    VCM::CFilePath GetFullPath(CReposViewProxy* repos) const;
    // The full path of the item with that ID; empty when there is none or no view.
    static VCM::CFilePath GetFullPath(CReposViewProxy* repos, unsigned id);
    // The recommended folder of a workspace for the item, from the names of the item and its
    // ancestors whose types name folders; empty when a name cannot be a folder name.
    VCM::CFilePath GetRecommendedPath(CReposViewProxy* repos) const;

    VCM::CString GetIDRef(const VCM::CString& prefix) const;
    VCM::CString GetChangesetNodeKey() const;
    VCM::CString GetProjectVersionNodeKey() const;

    bool IsValidParent(const TStreamData& parent) const;
    // Places the item below parent; a task that moves into another project takes the next
    // task number of that project, read for update through it in the caller's transaction.
    void SetParentDetails(const TStreamData& parent, VDB::CIterator<VDB::TStreamDataRecord>& it);

    bool UserCanCreateType(const TStreamDataUser& user) const;
    bool UserCanMove(const TStreamDataUser& user) const;
    bool UserCanSubmitWith(const TStreamDataUser& user) const;
    bool UserCanModify(const TStreamDataUser& user, const TStreamDataUser::TOperation& op) const;
    bool UserCanAssign(const TStreamDataUser& user, bool notToOwner) const;
    bool UserCanUnassign(const TStreamDataUser& user) const;
    bool UserCanDelete(const TStreamDataUser& user) const;
    bool IsValidUpdate(const TStreamData& updated, const TStreamDataUser& user,
                       VCM::CString& message);

    // Comparators for CArray::Sort.
    static int CompareByID(const TStreamData* a, const TStreamData* b);
    static int CompareByType(const TStreamData* a, const TStreamData* b);
    static int CompareByPriority(const TStreamData* a, const TStreamData* b);

    // History of an item's change from old to updated by a user; an empty record when the
    // two are different items (an old record with ID 0 is a creation).
    static TStreamDataHistory CreateHistory(const VDB::TStreamDataRecord& old,
                                            const VDB::TStreamDataRecord& updated,
                                            const unsigned& userID);
    // An entry for a changeset submitted, merged or linked with the item: the given flags
    // join the mask.
    static TStreamDataHistory CreateHistory(const VDB::TStreamDataRecord& item,
                                            const unsigned& changeRef, const unsigned& streamID,
                                            const unsigned& userID, const unsigned& flags);

    unsigned int ID = 0;
    unsigned int StreamID = 0;
    unsigned int CreateFromID = 0;
    bool CreateNewStream = false;
    unsigned int ParentID = 0;
    VCM::CString Name;
    VCM::CString Description;
    VCM::CString URL;
    TStreamType Type = VDB::STREAM_TYPE_NONE;
    unsigned int ProjectID = 0;
    unsigned int VersionID = 0;
    unsigned int ProjectTaskID = 0;
    unsigned char Priority = 3;
    unsigned int State = 0; // stored: 0 open, 1 completed, 2 closed, 3 rejected
    unsigned int ChangesetID = 0;
    VCM::CTimestamp CreationTime;
    unsigned int VersionFolderID = 0;
    unsigned int ReleaseFolderID = 0;
    unsigned int FeatureFolderID = 0;
    unsigned int TaskFolderID = 0;
    bool ExtraFlags[3] = {false, false, false}; // from newer servers; carried and compared
    unsigned int OwnerID = 0;
    VCM::CString OwnerName; // cache of the owner's display name; never sent
    bool IsActiveFlag = false;
    unsigned char Units = 0;

protected:
    // The item columns that the "streamdata" and "streamdatahistory" records share, by name
    // (not the IDs, which the two records hold apart).
    template <class TRecord>
    void ReadItemColumns(const TRecord& record)
    {
        StreamID = record.StreamID;
        CreateFromID = record.CreateFromID;
        CreateNewStream = record.CreateNewStream != 0;
        ParentID = record.ParentID;
        Name = record.Name;
        Description = record.Description;
        Type = static_cast<TStreamType>(record.Type);
        ProjectID = record.ProjectID;
        VersionID = record.VersionID;
        IsActiveFlag = record.IsActive != 0;
        OwnerID = record.OwnerID;
        Units = record.Units;
        Priority = record.Priority;
        State = record.State;
    }
    template <class TRecord>
    void WriteItemColumns(TRecord& record) const
    {
        record.StreamID = StreamID;
        record.CreateFromID = CreateFromID;
        record.CreateNewStream = CreateNewStream ? 1 : 0;
        record.ParentID = ParentID;
        record.Name = Name;
        record.Description = Description;
        record.Type = static_cast<unsigned char>(Type);
        record.ProjectID = ProjectID;
        record.VersionID = VersionID;
        record.IsActive = IsActiveFlag ? 1 : 0;
        record.OwnerID = OwnerID;
        record.Units = Units;
        record.Priority = Priority;
        record.State = State;
    }

    const VDB::TStreamTypeInfo* TypeInfo() const { return VDB::FindStreamTypeInfo(Type); }
    bool HasBehaviour(unsigned int bit) const;
    bool SameFields(const TStreamData& other) const;
};

} // namespace TARNIX::VRO
