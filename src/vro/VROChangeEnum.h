#pragma once

// Submitted changesets and their items as the server streams them after the repository view
// made the query: no request of their own.
//
// One changeset on the wire (message 1 of the changeset list; integers big-endian):
//
// | # | field                           | form       | read when                          |
// |---|---------------------------------|------------|------------------------------------|
// | 1 | change id                       | u32        | always                             |
// | 2 | change name                     | string     | always                             |
// | 3 | client id                       | u32        | always                             |
// | 4 | reference number (also server's)| u32        | always                             |
// | 5 | stream id                       | u32        | always                             |
// | 6 | mapping id                      | u32        | always                             |
// | 7 | time stamp                      | time stamp | always                             |
// | 8 | description                     | string     | always                             |
// | 9 | client name                     | string     | always                             |
// | 10| (not kept)                      | u8         | servers before 2005.1              |
// | 11| integration state               | u8         | from 2005.1 on; else 2             |
// | 12| is a merge change               | bool       | from 2010.2.2 on, when bytes remain|
//
// Messages from the server to the changeset list: 0 empties it (filling); 1 one changeset at
// the tail; 2 complete; 3 a change integration of the tail changeset (u32 id, u32 parent id,
// u32 stream id, string change reference, u8 full), which makes it a merge change; 4 an issue
// integration of the tail changeset (u32 id, u32 parent id, string issue reference, u8 full);
// 5 u16 handle of the repository view the list belongs to; 6 the tail changeset is no merge
// change. 3, 4 and 6 before any changeset are ignored. To the server: one-way 2 releases the
// server object; method call 1 (u32 change id, string text) changes a description, from
// 2007.2 on.
//
// One item on the wire (message 1 of the item list): u32 change id, string change name, u32
// item number, u16 type, u32 folder id, u32 file id, path, rename path, string file type, u32
// server base revision (also the local one), u32 server new revision (also the local one),
// time stamp, u8 reinstate, and from 2006.1 on u32 lock flags. Messages: 0 empties the list
// (filling), 1 one item, 2 complete; other codes change nothing.

#include "vcm/VCMFilePath.h"
#include "vcm/VCMRefCounted.h"
#include "vcm/VCMTimestamp.h"
#include "vdb/VDBChangeIntegrations.h"
#include "vro/VROListTarget.h"

namespace TARNIX::VRO
{

struct TChange
{
    TChange() {}
    // Reads one changeset in its wire form; the server's release decides the trailing fields.
    TChange(VCM::CBuffer& msg, VRM::IConnectionProxyBase* proxy);
    // Reads fields 1 to 9 only, as the lists that carry changesets besides their own records
    // send them.
    void ReadLeadingFields(VCM::CBuffer& msg);

    unsigned int m_nChangeID = 0;
    VCM::CString m_strChangeID; // the changeset's name
    unsigned int m_nClientID = 0;
    unsigned int m_nRefNo = 0;
    unsigned int m_nServerRefNo = 0;
    unsigned int m_nStreamID = 0;
    unsigned int m_nMappingID = 0;
    VCM::CTimestamp m_tTime;
    VCM::CString m_strDescription;
    VCM::CString m_strClientName;
    unsigned int m_nItemCount = 0;
    VDB::CChangeIntegrations m_oIntegrations;
    bool m_bDirtyIntegrations = false;
    bool m_bPending = false;
    bool m_bHasConflicts = false;
    bool m_bIsOurChange = false;
    bool m_bLocalFlag = false; // set only by a workspace's own change list
    bool m_bIsMergeChange = false;
    unsigned int m_nIntegState = 2; // 0 not, 1 partially, 2 fully integrated
    bool m_bIsDefault = false;
    VCM::CString m_strMergePath;    // only the merge-path change list fills it
    unsigned int m_nMergeState = 6; // only the merge-path change list fills it

    bool operator==(const TChange& other) const;
    bool operator!=(const TChange& other) const { return !operator==(other); }
};

struct TChangeItem
{
    unsigned int m_nChangeID = 0;
    VCM::CString m_strChangeID;
    unsigned int m_nItemNo = 0;
    unsigned short m_nType = 0;
    unsigned int m_nFolderID = 0;
    unsigned int m_nFileID = 0;
    VCM::CFilePath m_oPath;
    VCM::CFilePath m_oRenamePath;
    unsigned int m_nServerBaseRevision = 0;
    unsigned int m_nServerNewRevision = 0;
    unsigned int m_nLocalBaseRevision = 0;
    unsigned int m_nLocalNewRevision = 0;
    VCM::CTimestamp m_tTime;
    VCM::CString m_strMIMEType;
    bool m_bReinstate = false;
    bool m_bMerge = false; // not on the wire
    unsigned int m_nLockFlags = 0;
    // The message that left an item of the server's out of the workspace; 0 for an item taken.
    // Not on the wire.
    unsigned int m_nRefused = 0;

    // Types 0, 1 and 3 are files; 2 and everything above 3 are not.
    bool IsFileType() const { return m_nType <= 1 || m_nType == 3; }
};

class CChangeEnum : public CListTarget
{
    wxDECLARE_ABSTRACT_CLASS(CChangeEnum);

public:
    // Codes of the messages sent.
    enum TTxCode : unsigned short
    {
        CALL_DESCRIPTION = 1, // call: u32 change id, string text (2007.2 on)
        MSG_RELEASE = 2,      // the server may drop its object
    };
    // Codes of the messages of the changeset list; others go to the base.
    enum TRxCode : unsigned short
    {
        RX_EMPTIED = 0,      // the list was emptied and fills again
        RX_CHANGESET = 1,    // one changeset at the tail
        RX_COMPLETE = 2,     // the list is complete
        RX_CHANGE_INTEG = 3, // a change integration of the tail changeset
        RX_ISSUE_INTEG = 4,  // an issue integration of the tail changeset
        RX_REPOS_VIEW = 5,   // u16 handle of the repository view of the list
        RX_NOT_MERGE = 6,    // the tail changeset is no merge change
    };

    CChangeEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle);

    // Waits until complete, then the head (GetLast: the tail). A failed wait answers false;
    // what is cached stays readable from a kept position.
    bool GetFirst(TChange& rec, POSITION& pos);
    bool GetNext(TChange& rec, POSITION& pos);
    bool GetLast(TChange& rec, POSITION& pos);
    bool GetPrevious(TChange& rec, POSITION& pos);
    // The same walks, handing out the name, client id, reference number, description, client
    // name and time stamp.
    bool GetFirst(VCM::CString& id, unsigned int& clientID, unsigned int& refNo,
                  VCM::CString& description, VCM::CString& clientName, VCM::CTimestamp& time,
                  POSITION& pos);
    bool GetNext(VCM::CString& id, unsigned int& clientID, unsigned int& refNo,
                 VCM::CString& description, VCM::CString& clientName, VCM::CTimestamp& time,
                 POSITION& pos);
    bool GetLast(VCM::CString& id, unsigned int& clientID, unsigned int& refNo,
                 VCM::CString& description, VCM::CString& clientName, VCM::CTimestamp& time,
                 POSITION& pos);
    bool GetPrevious(VCM::CString& id, unsigned int& clientID, unsigned int& refNo,
                     VCM::CString& description, VCM::CString& clientName, VCM::CTimestamp& time,
                     POSITION& pos);
    // Neither waits.
    bool GetByID(const VCM::CString& id, TChange& rec) const;
    bool GetByID(unsigned int id, TChange& rec) const;
    unsigned int GetCount() const { return static_cast<unsigned int>(m_aChanges.GetCount()); }
    bool IsComplete() const { return m_bComplete; }
    // 7 without sending before 2007.2; the cached record is not changed.
    unsigned char UpdateDescription(unsigned int changeID, const VCM::CString& text);
    // The first call only: message 2, or without a proxy the list ends (ReleaseProxyless).
    void Release();
    void Empty() { m_aChanges.RemoveAll(); }
    // The repository view message 5 named; empty before it, or when the handle named no view.
    VCM::TObjectInvokeRef<VRM::CMsgTarget> GetReposView() const { return m_pReposView; }

protected:
    void OnListMsg(VCM::CBuffer& msg) override;

private:
    bool WaitComplete();
    static void Fields(const TChange& rec, VCM::CString& id, unsigned int& clientID,
                       unsigned int& refNo, VCM::CString& description, VCM::CString& clientName,
                       VCM::CTimestamp& time);

    VCM::TObjectInvokeRef<VRM::CMsgTarget> m_pReposView; // a repository view, or empty
    VCM::CArray<TChange> m_aChanges;                     // arrival order
    bool m_bComplete = false;                            // message 2 since the last 0
    bool m_bReleased = false;                            // Release has acted
};

class CChangeItemEnum : public CListTarget
{
    wxDECLARE_ABSTRACT_CLASS(CChangeItemEnum);

public:
    // Codes of the messages of the item list.
    enum TRxCode : unsigned short
    {
        RX_EMPTIED = 0,  // the list was emptied and fills again
        RX_ITEM = 1,     // one item
        RX_COMPLETE = 2, // the list is complete
    };

    CChangeItemEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle);

    // Waits until complete; false when the wait fails or the list is empty.
    bool GetFirst(TChangeItem& rec, POSITION& pos);
    bool GetNext(TChangeItem& rec, POSITION& pos);
    unsigned int GetCount() const { return static_cast<unsigned int>(m_aItems.GetCount()); }
    bool IsComplete() const { return m_bComplete; }
    void Empty() { m_aItems.RemoveAll(); }
    // Without a proxy the list ends (ReleaseProxyless); with one nothing is sent: the server
    // ends its object with the changeset's.
    void Release();

protected:
    void OnListMsg(VCM::CBuffer& msg) override;

private:
    VCM::CArray<TChangeItem> m_aItems; // arrival order
    bool m_bComplete = false;          // message 2 since the last 0
};

} // namespace TARNIX::VRO
