#pragma once

// One history entry of a project item: the item's values after a change, who made it, when,
// in which changeset, and a mask of what changed. The entry's creation time is the time of
// the change and its changeset ID the changeset reference of the change.
//
// Message layout: the item's layout for the message version, then u32 history ID, u32 user
// ID, then by version: 0 a timestamp (the time of the change); 1 three bools (written false,
// ignored when read) and u32 change flags; 2 u32 change flags; 3 and later u32 change flags,
// u32 copied-from ID and u32 linked item ID.

#include "vro/VROStreamData.h"

namespace TARNIX::VRO
{

class CReposView;

class TStreamDataHistory : public TStreamData
{
public:
    // Change flags.
    enum : unsigned int
    {
        CHANGED_STREAM = 0x0001,
        CHANGED_CREATE_FROM = 0x0002,
        CHANGED_NAME = 0x0004,
        CHANGED_DESCRIPTION = 0x0008,
        CHANGED_TYPE = 0x0010,
        CHANGED_CREATE_NEW_STREAM = 0x0020,
        CHANGED_PRIORITY = 0x0040,
        CHANGED_STATE = 0x0080,
        CHANGED_COPIED = 0x0100,
        CHANGED_ACTIVE = 0x0200,
        CHANGED_CREATED = 0x0400,
        CHANGED_MOVED = 0x0800,
        CHANGED_OWNER = 0x1000,
        CHANGED_SUBMITTED = 0x2000,
        CHANGED_MERGED = 0x4000,
        CHANGED_LINKED = 0x8000,
    };

    TStreamDataHistory() = default;
    explicit TStreamDataHistory(const VDB::TStreamDataHistoryRecord& record);
    // A copy holds the fields the history table keeps, the owner-name cache and the history
    // fields; URL, task number, folder IDs and the extra flags stay at their defaults.
    TStreamDataHistory(const TStreamDataHistory& other);
    // Leaves the target's URL, task number, folder IDs and extra flags as they were.
    TStreamDataHistory& operator=(const TStreamDataHistory& other);
    ~TStreamDataHistory() override = default;

    // A history ID and an item ID.
    bool IsOk() const override;
    void PopulateMsg(VCM::CBuffer& msg, const TStreamDataMsgVersion& version) const override;
    void PopulateFromMsg(VCM::CBuffer& msg, const TStreamDataMsgVersion& version) override;
    // Server side: the linked item ID from the stream cross references, then the message.
    virtual void PopulateMsg(VCM::CBuffer& msg, VDB::CIterator<VDB::TStreamXRefRecord>& it,
                             const TStreamDataMsgVersion& version);

    // The fields a copy holds, but the changeset reference and the owner-name cache.
    bool operator==(const TStreamDataHistory& other) const;
    bool operator!=(const TStreamDataHistory& other) const { return !operator==(other); }
    bool operator==(const VDB::TStreamDataHistoryRecord& record) const;

    bool Populate(const VDB::TStreamDataHistoryRecord& record);
    VDB::TStreamDataHistoryRecord GetRecord() const;

    // The one change a history line describes; 0 when the mask holds none.
    unsigned int GetDisplayChange() const;
    // The line describing the change ("Created task in version 'P/V1'"), with names looked
    // up through the view (null: the names are "Unknown").
    VCM::CString GetChangeText(CReposView* view) const;

    // Lookups through the view.
    static VCM::CString StreamName(const unsigned& id, CReposView* view);
    static TStreamData StreamData(const unsigned& id, CReposView* view);
    static VCM::CString StreamDataName(const unsigned& id, CReposView* view);
    VCM::CString GetLocationForID(const unsigned& id, CReposView* view) const;
    VCM::CString GetParentString(CReposView* view) const;

    unsigned int HistoryID = 0;
    unsigned int UserID = 0;
    unsigned int ChangeFlags = 0;
    unsigned int CopiedFromID = 0;
    unsigned int LinkedItemID = 0;

private:
    void CopyHistoryFields(const TStreamDataHistory& other);
};

} // namespace TARNIX::VRO
