#pragma once

// The server's lists of project items: the stream-data list (one query kind per list, method
// calls that create linked streams and project folders, move items and link tasks), the
// statistics snapshots behind the project charts, and the history of an item.
//
// Records on the wire: the item layout (VROStreamData.h) for the message version of the
// server; the stream-data list reads behind it one bool from 2010.2 on and, with data left,
// two more from 2013.1 on (the extra flags). A list whose proxy knows no server version
// neither writes nor reads a record.
//
// Further messages to the stream-data list:
// | code | body                                                     | effect                    |
// |------|----------------------------------------------------------|---------------------------|
// | 3    | u32, string, u32 client id, u32 reference, u32, u32,     | a changeset received with |
// |      | time stamp, string, string                               | the list                  |
// | 4    | u32, u32, u32, string, bool (a change integration)       | joins the last changeset, |
// |      |                                                          | now an integration        |
// | 5    | bool                                                     | true: the last changeset  |
// |      |                                                          | is no integration         |
// Messages 4 and 5 without a changeset received are ignored. The changesets go with the cache:
// Reset and a new fetch empty them.
//
// Statistics record: u32 ID, u8 type, string name, time stamp of the snapshot, time stamp of
// the creation, ten u32 counters, property list. The statistics list is read-only.

#include "vcm/VCMProperties.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROEnumBase.h"
#include "vro/VROStreamDataHistory.h"

namespace TARNIX::VRO
{

class CStreamDataEnum : public CEnumBase<TStreamData>
{
    wxDECLARE_CLASS(CStreamDataEnum);

public:
    // Method calls.
    enum : unsigned short
    {
        CALL_CHANGE_PARENT = 5,
        CALL_CREATE_LINKED_STREAM = 6,
        CALL_CREATE_PROJECT_FOLDERS = 7,
        CALL_ADD_TASK_CHANGESET = 8,
        CALL_GET_LINKED_STREAM_ID = 9,
        CALL_GET_LINKED_STREAM_DATA_ID = 10,
        CALL_IS_PARENT_STREAM_EMPTY = 11,
        CALL_ORGANIZE_STREAMS = 12,
    };
    // Further messages to the list; the others go to the generic list.
    enum TRxCode : unsigned short
    {
        RX_CHANGESET = 3,        // the leading fields of a changeset
        RX_CHANGE_INTEG = 4,     // an integration of the last changeset
        RX_NOT_MERGE_CHANGE = 5, // bool: the last changeset is no merge
    };

    CStreamDataEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle);

    // Query setters: each replaces the choice before; call one before the first fetch.
    void SetID(const unsigned& id, bool flag);
    void SetParent(const unsigned& parentID, const unsigned& stateMask, const unsigned& options);
    void SetChild(const unsigned& id);
    void SetStreamID(const unsigned& streamID, bool flag);
    void SetMyTasks(bool mine);
    void SetSubmittedTasks(unsigned streamID, unsigned count);
    void SetXRefedTasks(const unsigned& changeRef);
    void SetMyPendingMerges(const unsigned& id);
    void SetName(const VCM::CString& name, const unsigned& id);
    void SetTypeForState(const TStreamType& type, const unsigned& stateMask,
                         const unsigned& options);
    void SetReleasesForTask(const unsigned& taskID);
    void SetUpdatedTasksTimestamp(unsigned id, const VCM::CTimestamp& time);
    void SetCreationHierarchyID(const unsigned& id);
    unsigned int GetQueryKind() const { return m_nQueryKind; }

    void GetFilterSet(VDB::CFilterSet& filter) override;
    void Sort(VCM::CArray<TStreamData>& cache) override;
    // Names are checked first: an invalid or over-long name is reported and not sent (1).
    unsigned char Add(TStreamData& rec) override;

    bool PopulateMsgFromType(VCM::CBuffer& msg, const TStreamData& rec) override;
    bool PopulateTypeFromMsg(TStreamData& rec, VCM::CBuffer& msg) override;
    unsigned int GetTypeID(const TStreamData& rec) override { return rec.ID; }

    // No time limit: the server may move a whole tree.
    unsigned char ChangeParent(const TStreamData& item, const TStreamData& newParent);
    // On 0 the new stream's ID goes into streamID.
    unsigned char CreateLinkedStream(const TStreamData& item, unsigned& streamID, unsigned option);
    // 1 without a call for an item that is no project.
    unsigned char CreateProjectFolders(const TStreamData& project);
    unsigned char AddTaskChangeset(unsigned taskID, unsigned changesetID);
    // The item's own stream when it has one; else the server's answer, 0 when none came.
    unsigned int GetLinkedStreamID(const TStreamData& item);
    // 0 without a call before 2010.2.2, and when no answer came.
    unsigned int GetLinkedStreamDataID(unsigned streamID);
    // False without a call before 2011.1.0, and when no answer came.
    bool IsParentStreamEmpty(unsigned id);
    // 7 without a call before 2011.2.0.
    unsigned char OrganizeStreams(unsigned id);

    // The first changeset received with the list whose reference is ref.
    bool GetChangesetFromRef(unsigned ref, TChange& change) const;
    int GetChangesetCount() const { return m_aChangesets.GetCount(); }

    // The message version of the server, false when the proxy knows none.
    bool GetMsgVersion(TStreamDataMsgVersion& version, unsigned short* major = nullptr,
                       unsigned char* minor = nullptr);

protected:
    void OnListMsg(VCM::CBuffer& msg) override;
    void ClearCache() override;

private:
    // The reply's 32-bit value when the server answered; 0 otherwise.
    unsigned int CallForU32(unsigned short code, VCM::CBuffer& msg);

    unsigned int m_nQueryKind = 0;
    unsigned int m_nQueryID = 0;
    VCM::CString m_strQueryName;
    unsigned int m_nStateMask = 0;
    unsigned int m_nOptions = 0;
    TStreamType m_eStreamType = VDB::STREAM_TYPE_NONE;
    unsigned int m_nCount = 0;
    VCM::CTimestamp m_tTime;
    VCM::CArray<TChange> m_aChangesets; // received with the list, in arrival order
};

struct TStreamDataStats
{
    unsigned int ID = 0;
    unsigned char Type = VDB::STREAM_TYPE_NONE;
    VCM::CString Name;
    VCM::CTimestamp SnapshotDate;
    VCM::CTimestamp CreationDate;
    // 0 backlog completed, 1 new work completed, 2 new work remaining, 3 backlog remaining,
    // 4 carried only, 5 open, 6 in progress, 7 rejected, 8 completed, 9 closed.
    unsigned int Counters[10] = {};
    VCM::CProperties Props;
};

class CStreamDataStatsEnum : public CEnumBase<TStreamDataStats>
{
    wxDECLARE_CLASS(CStreamDataStatsEnum);

public:
    CStreamDataStatsEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle);

    void SortByCreation(bool byCreation) { m_bSortByCreation = byCreation; }
    void Sort(VCM::CArray<TStreamDataStats>& cache) override;
    static int SortByCreationDate(const TStreamDataStats* a, const TStreamDataStats* b);

    // Read-only: writes nothing and answers false.
    bool PopulateMsgFromType(VCM::CBuffer&, const TStreamDataStats&) override { return false; }
    bool PopulateTypeFromMsg(TStreamDataStats& rec, VCM::CBuffer& msg) override;
    unsigned int GetTypeID(const TStreamDataStats& rec) override { return rec.ID; }

private:
    bool m_bSortByCreation = true;
};

class CStreamDataHistoryEnum : public CEnumBase<TStreamDataHistory>
{
    wxDECLARE_CLASS(CStreamDataHistoryEnum);

public:
    CStreamDataHistoryEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle);

    // The history of one item.
    void SetID(const unsigned& itemID);
    // The activity of an item in a stream.
    void SetActivity(const unsigned& itemID, const unsigned& streamID);

    void GetFilterSet(VDB::CFilterSet& filter) override;
    bool PopulateMsgFromType(VCM::CBuffer& msg, const TStreamDataHistory& rec) override;
    bool PopulateTypeFromMsg(TStreamDataHistory& rec, VCM::CBuffer& msg) override;
    // The item's ID: GetByID finds an item's first history entry.
    unsigned int GetTypeID(const TStreamDataHistory& rec) override { return rec.ID; }

private:
    unsigned int m_nQueryKind = 0;
    unsigned int m_nItemID = 0;
    unsigned int m_nStreamID = 0;
};

} // namespace TARNIX::VRO
