#pragma once

// Three small lists of the issue tracker (record layouts: VROIssueRecords.h).
//
// History (object type 21): the actions performed on an issue, or the entries associated
// with a changeset or a review; every query asks again.
// | direction | code | body      | meaning                                   |
// |-----------|------|-----------|-------------------------------------------|
// | to server | 0    | issue u32 | send the issue's history                  |
// | to server | 1    | change u32| send the entries associated with a change |
// | to server | 2    | review u32| send the entries associated with a review |
// | to client | 0    | one entry | appended                                  |
// | to client | 1    | none      | the entries are complete                  |
// Call 3 (from 2006.4.2): history u32, change string; on 0 the list is emptied.
//
// Requirements (object type 23): the issue requirements of one stream (0 the repository).
// | direction | code | body           | meaning                                  |
// |-----------|------|----------------|------------------------------------------|
// | to server | 0    | stream u32     | send the stream's requirements           |
// | to client | 0    | none           | start: both lists emptied                |
// | to client | 1    | one requirement| appended to the stream's own             |
// | to client | 2    | one requirement| appended to those inherited              |
// | to client | 3    | none           | complete                                 |
// Call 1 SetPermissions: stream u32, u16 n, n requirements as written by
// WriteIssuePermission. More than 65535 requirements, or a requirement with more than 65535
// issue types, is not sent: 1 and the user is told.
//
// Templates (object type 14): a connection-wide issue list (VROIssueListBase.h); call 1 with a
// type u32 makes a template of that issue type, and on 0 the list is asked for again.

#include "vro/VROIssueListBase.h"

namespace TARNIX::VRO
{

class CIssueHistoryEnum : public CListTarget
{
    wxDECLARE_ABSTRACT_CLASS(CIssueHistoryEnum);

public:
    // Codes of the messages and the call sent (the table above).
    enum TTxCode : unsigned short
    {
        MSG_ISSUE = 0,      // issue u32: send the issue's history
        MSG_CHANGE = 1,     // change u32: send the entries associated with a change
        MSG_REVIEW = 2,     // review u32: send the entries associated with a review
        CALL_ASSOCIATE = 3, // call: history u32, change string (2006.4.2 on)
    };
    // Codes of the messages received; others go to the base.
    enum TRxCode : unsigned short
    {
        RX_ENTRY = 0,    // one entry
        RX_COMPLETE = 1, // the entries are complete
    };

    CIssueHistoryEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle);

    bool GetFirst(unsigned int issueID, TIssueHistory& entry);
    bool GetFirstChangeIssue(unsigned int changeID, TIssueHistory& entry);
    bool GetFirstReviewIssue(unsigned int reviewID, TIssueHistory& entry);
    bool GetNext(TIssueHistory& entry);
    bool GetByID(unsigned int issueID, unsigned int historyID, TIssueHistory& entry);
    // Each asks again; true when the end arrived.
    bool GetHistoryFromServer(unsigned int issueID);
    bool GetChangeIssuesFromServer(unsigned int changeID);
    bool GetReviewIssuesFromServer(unsigned int reviewID);
    unsigned char AssociateChangeWithPerformedAction(unsigned int historyID,
                                                     const VCM::CString& change);
    void Reset();

protected:
    void OnListMsg(VCM::CBuffer& msg) override;

private:
    bool Fetch(unsigned short code, unsigned int id);
    bool First(unsigned short code, unsigned int id, TIssueHistory& entry);

    VCM::CArray<TIssueHistory> m_aEntries; // the answer to the last query
    int m_nPos = 0;                        // next index GetNext looks at
    bool m_bComplete = false;              // the end of the last query arrived
};

class CIssuePermissionEnum : public CListTarget
{
    wxDECLARE_ABSTRACT_CLASS(CIssuePermissionEnum);

public:
    // Codes of the message and the call sent (the table above).
    enum TTxCode : unsigned short
    {
        MSG_GET = 0,  // stream u32: send the stream's requirements
        CALL_SET = 1, // call: stream u32, u16 n, n requirements
    };
    // Codes of the messages received; others go to the base.
    enum TRxCode : unsigned short
    {
        RX_START = 0,     // both lists emptied
        RX_OWN = 1,       // one requirement of the stream's own
        RX_INHERITED = 2, // one requirement inherited
        RX_COMPLETE = 3,  // the requirements are complete
    };

    CIssuePermissionEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle);

    bool GetFirst(unsigned int streamID, TIssuePermission& rec);
    bool GetFirstParent(unsigned int streamID, TIssuePermission& rec);
    bool GetNext(TIssuePermission& rec);
    bool GetNextParent(TIssuePermission& rec);
    bool GetDataFromServer();
    unsigned char SetPermissions(unsigned int streamID,
                                 const VCM::CArray<TIssuePermission>& requirements);
    void Empty();

protected:
    void OnListMsg(VCM::CBuffer& msg) override;

private:
    bool EnsureStream(unsigned int streamID);

    VCM::CArray<TIssuePermission> m_aOwn;    // the stream's own requirements
    VCM::CArray<TIssuePermission> m_aParent; // those it inherits
    int m_nPos = 0;                          // next index of the walk under way
    unsigned int m_nStream = 0;              // the stream whose data is held
    bool m_bComplete = false;                // message 3 came for m_nStream
};

class CIssueTemplateEnum : public CIssueListBase<TIssueTemplate>
{
    wxDECLARE_ABSTRACT_CLASS(CIssueTemplateEnum);

public:
    // Code of the call beyond the list's own messages.
    enum TTxCode : unsigned short
    {
        CALL_ADD = 1, // type u32: make a template of that issue type
    };

    CIssueTemplateEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle);

    bool GetFirst(TIssueTemplate& rec);
    // Name emptied first.
    bool GetNext(TIssueTemplate& rec);
    unsigned char AddTemplate(unsigned int typeID);
    bool GetDataFromServer() { return WaitForRecords(); }

protected:
    void ReadRecord(VCM::CBuffer& msg, TIssueTemplate& rec) override
    {
        ReadIssueTemplate(msg, rec);
    }

private:
    int m_nPos = 0; // next index GetNext looks at
};

} // namespace TARNIX::VRO
