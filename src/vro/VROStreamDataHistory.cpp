/*
 * Carries a history entry between its three forms: the table record, the message and the object in
 * memory, and builds new entries by comparing two states of an item. Both builders at the end are
 * members of the base class: the second calls the first with the same record twice, then adds the
 * caller's changeset reference, stream and flags. On the way out, the overload that takes an
 * iterator looks up the linked item and then hands over to the plain writer. The change mask made
 * by the builders is what GetDisplayChange later reduces to one change.
 */
#include "vro/VROStreamDataHistory.h"

#include "vcm/VCMBuffer.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBServerTables.h"

namespace TARNIX::VRO
{

TStreamDataHistory::TStreamDataHistory(const VDB::TStreamDataHistoryRecord& record)
{
    // The result is dropped here, so a caller that needs a usable entry asks IsOk afterwards.
    Populate(record);
}

TStreamDataHistory::TStreamDataHistory(const TStreamDataHistory& other) : TStreamData()
{
    CopyHistoryFields(other);
}

TStreamDataHistory& TStreamDataHistory::operator=(const TStreamDataHistory& other)
{
    if (this != &other)
        CopyHistoryFields(other);
    return *this;
}

// Copy constructor and assignment both rely on this list: a field added to the class is lost in
// copies until it is added here too.
void TStreamDataHistory::CopyHistoryFields(const TStreamDataHistory& other)
{
    ID = other.ID;
    StreamID = other.StreamID;
    CreateFromID = other.CreateFromID;
    CreateNewStream = other.CreateNewStream;
    ParentID = other.ParentID;
    Name = other.Name;
    Description = other.Description;
    Type = other.Type;
    ProjectID = other.ProjectID;
    VersionID = other.VersionID;
    IsActiveFlag = other.IsActiveFlag;
    OwnerID = other.OwnerID;
    Units = other.Units;
    Priority = other.Priority;
    State = other.State;
    ChangesetID = other.ChangesetID;
    CreationTime = other.CreationTime;
    OwnerName = other.OwnerName;
    HistoryID = other.HistoryID;
    UserID = other.UserID;
    ChangeFlags = other.ChangeFlags;
    CopiedFromID = other.CopiedFromID;
    LinkedItemID = other.LinkedItemID;
}

// An entry fresh from CreateHistory has no history ID yet, so it fails this test until one is
// assigned.
bool TStreamDataHistory::IsOk() const
{
    return HistoryID != 0 && ID != 0;
}

bool TStreamDataHistory::operator==(const TStreamDataHistory& other) const
{
    return SameFields(other) && CreationTime == other.CreationTime &&
           HistoryID == other.HistoryID && UserID == other.UserID &&
           ChangeFlags == other.ChangeFlags && CopiedFromID == other.CopiedFromID &&
           LinkedItemID == other.LinkedItemID;
}

bool TStreamDataHistory::operator==(const VDB::TStreamDataHistoryRecord& record) const
{
    const TStreamDataHistory converted(record);
    // A record lacking either ID matches nothing, not even an equally empty entry.
    return converted.HistoryID != 0 && converted.ID != 0 && *this == converted;
}

bool TStreamDataHistory::Populate(const VDB::TStreamDataHistoryRecord& record)
{
    // The IDs swap roles: the record's own ID is the history ID, while the item's ID sits in
    // StreamDataID.
    ID = record.StreamDataID;
    HistoryID = record.ID;
    UserID = record.UserID;
    CreationTime = record.Timestamp;
    ChangesetID = record.ChangeRef;
    ReadItemColumns(record);
    ChangeFlags = record.GetChangeFlags();
    CopiedFromID = record.GetCopiedFromID();
    // The cached name may belong to the owner held before, so it is dropped when the object is
    // reused.
    OwnerName.clear();
    return IsOk();
}

VDB::TStreamDataHistoryRecord TStreamDataHistory::GetRecord() const
{
    VDB::TStreamDataHistoryRecord record;
    record.StreamDataID = ID;
    record.ID = HistoryID;
    record.UserID = UserID;
    record.Timestamp = CreationTime;
    record.ChangeRef = ChangesetID;
    WriteItemColumns(record);
    record.SetChangeFlags(ChangeFlags);
    record.SetCopied(CopiedFromID);
    return record;
}

// Order and width of the writes must mirror PopulateFromMsg case by case, since nothing in these
// bytes marks a field.
void TStreamDataHistory::PopulateMsg(VCM::CBuffer& msg, const TStreamDataMsgVersion& version) const
{
    TStreamData::PopulateMsg(msg, version);
    msg.Add(HistoryID);
    msg.Add(UserID);
    switch (version)
    {
    case 0:
        msg.Add(CreationTime);
        break;
    case 1:
        msg.Add(false);
        msg.Add(false);
        msg.Add(false);
        msg.Add(ChangeFlags);
        break;
    case 2:
        msg.Add(ChangeFlags);
        break;
    default:
        msg.Add(ChangeFlags);
        msg.Add(CopiedFromID);
        msg.Add(LinkedItemID);
        break;
    }
}

void TStreamDataHistory::PopulateFromMsg(VCM::CBuffer& msg, const TStreamDataMsgVersion& version)
{
    TStreamData::PopulateFromMsg(msg, version);
    msg.Get(HistoryID);
    msg.Get(UserID);
    // Fields that the version does not carry are left untouched: after a version 2 message,
    // CopiedFromID and LinkedItemID still hold what the object had before.
    switch (version)
    {
    case 0:
        msg.Get(CreationTime);
        break;
    case 1:
    {
        bool unused = false;
        msg.Get(unused);
        msg.Get(unused);
        msg.Get(unused);
        msg.Get(ChangeFlags);
        break;
    }
    case 2:
        msg.Get(ChangeFlags);
        break;
    default:
        msg.Get(ChangeFlags);
        msg.Get(CopiedFromID);
        msg.Get(LinkedItemID);
        break;
    }
}

void TStreamDataHistory::PopulateMsg(VCM::CBuffer& msg, VDB::CIterator<VDB::TStreamXRefRecord>& it,
                                     const TStreamDataMsgVersion& version)
{
    if (StreamID != 0)
    {
        VDB::TStreamXRefRecord xref;
        xref.StreamID = StreamID;
        it.SetKeyFilter(&xref, 2, VDB::KeyFilterGTE);
        // The filter accepts greater keys too, so the first hit may belong to another stream: with
        // StreamID 40 and entries only for 38 and 45, it lands on 45 and the comparison rejects
        // it. LinkedItemID then keeps its value.
        if (it.GetFirst(&xref) && xref.StreamID == StreamID)
            LinkedItemID = xref.StreamDataID;
    }
    PopulateMsg(msg, version);
}

// The first listed bit found in the mask wins, so the order is the ranking: 0x0084 (state and
// name) gives CHANGED_STATE. CHANGED_ACTIVE ranks above the name for a task but last for other
// items; its unused slot holds 0 and is skipped. CHANGED_COPIED is not listed, so alone it yields
// 0.
unsigned int TStreamDataHistory::GetDisplayChange() const
{
    const bool task = Type == VDB::STREAM_TYPE_TASK;
    const unsigned int order[] = {
        CHANGED_CREATED,     CHANGED_TYPE,
        CHANGED_MERGED,      CHANGED_LINKED,
        CHANGED_SUBMITTED,   CHANGED_STREAM,
        CHANGED_MOVED,       CHANGED_STATE,
        CHANGED_OWNER,       task ? CHANGED_ACTIVE : 0u,
        CHANGED_NAME,        CHANGED_PRIORITY,
        CHANGED_CREATE_FROM, CHANGED_CREATE_NEW_STREAM,
        CHANGED_DESCRIPTION, task ? 0u : CHANGED_ACTIVE,
    };
    for (unsigned int bit : order)
        if (bit != 0 && (ChangeFlags & bit) != 0)
            return bit;
    return 0;
}

// ---- builders ----

TStreamDataHistory TStreamData::CreateHistory(const VDB::TStreamDataRecord& old,
                                              const VDB::TStreamDataRecord& updated,
                                              const unsigned& userID)
{
    TStreamDataHistory history;
    // Records of two different items cannot be compared; the result is an empty entry that fails
    // IsOk. An old ID of 0 passes, as that means a new item.
    if (old.ID != 0 && updated.ID != 0 && old.ID != updated.ID)
        return history;
    history.ID = updated.ID;
    history.CreationTime.Now();
    history.UserID = userID;
    history.ReadItemColumns(updated);
    history.Units = 0; // not carried
    // The text is kept only when it changed. An empty description therefore means "cleared" if
    // CHANGED_DESCRIPTION is set, and "unchanged" otherwise.
    if (updated.Description == old.Description)
        history.Description.clear();

    unsigned int flags = 0;
    auto mark = [&flags](bool changed, unsigned int bit)
    {
        if (changed)
            flags |= bit;
    };
    mark(old.StreamID != updated.StreamID, TStreamDataHistory::CHANGED_STREAM);
    // For a new item the other comparisons run against the old record as well, so further bits can
    // join this one; GetDisplayChange ranks creation first.
    mark(old.ID == 0, TStreamDataHistory::CHANGED_CREATED);
    mark(old.CreateFromID != updated.CreateFromID, TStreamDataHistory::CHANGED_CREATE_FROM);
    mark(old.ParentID != updated.ParentID || old.ProjectID != updated.ProjectID ||
             old.VersionID != updated.VersionID,
         TStreamDataHistory::CHANGED_MOVED);
    mark(old.Name != updated.Name, TStreamDataHistory::CHANGED_NAME);
    mark(old.Description != updated.Description, TStreamDataHistory::CHANGED_DESCRIPTION);
    mark(old.Type != updated.Type, TStreamDataHistory::CHANGED_TYPE);
    // Compared as truth values, so a change from 1 to 2 does not count.
    mark((old.IsActive != 0) != (updated.IsActive != 0), TStreamDataHistory::CHANGED_ACTIVE);
    mark((old.CreateNewStream != 0) != (updated.CreateNewStream != 0),
         TStreamDataHistory::CHANGED_CREATE_NEW_STREAM);
    mark(old.OwnerID != updated.OwnerID, TStreamDataHistory::CHANGED_OWNER);
    mark(old.Priority != updated.Priority, TStreamDataHistory::CHANGED_PRIORITY);
    mark(old.State != updated.State, TStreamDataHistory::CHANGED_STATE);
    history.ChangeFlags = flags;
    return history;
}

TStreamDataHistory TStreamData::CreateHistory(const VDB::TStreamDataRecord& item,
                                              const unsigned& changeRef, const unsigned& streamID,
                                              const unsigned& userID, const unsigned& flags)
{
    // Comparing the item with itself sets no flag when its ID is not 0, so the mask ends up as
    // exactly the caller's flags, and the description is left empty.
    TStreamDataHistory history = CreateHistory(item, item, userID);
    history.ChangesetID = changeRef;
    // Replaces the item's own stream, taken over from the record, with the one the caller names.
    history.StreamID = streamID;
    history.ChangeFlags |= flags;
    return history;
}

} // namespace TARNIX::VRO
