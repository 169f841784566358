#pragma once

// The issues one query of a repository view produced. The server makes the list (object type
// 13), streams the matching issues to it and answers its method calls.
//
// Messages from the server:
// | code | body               | effect                                  |
// |------|--------------------|-----------------------------------------|
// | 0    | none               | clears the list; it is incomplete again |
// | 1    | one issue record   | appended (layout: VROIssueRecords.h)    |
// | 2    | none               | the list is complete                    |
//
// Calls (request; the reply starts with the result byte):
// | code | operation             | request                                 | after result 0  |
// |------|-----------------------|-----------------------------------------|-----------------|
// | 0    | DeleteIssue           | ID u32                                  | nothing         |
// | 1    | ModifyIssueFieldValues| ID, type, state, owner u32, field values| nothing         |
// | 2    | DoAction              | as 1, then action u32, end user u32,    | ID u32, ref     |
// |      |                       | description string, time string         | string, state,  |
// |      |                       |                                         | owner u32       |
// | 4    | AddIssueChildren      | parent u32, array of u32 child IDs      | nothing         |
// | 5    | DeleteIssueChildren   | the same                                | nothing         |
// One-way message 3 (no body) releases the server's list.
//
// Rules:
// 1. A new list is incomplete: the first walk or lookup waits until message 2 came (or the
//    connection is lost), however the records and the reply that made the list are ordered.
// 2. The cache changes only on result 0, and only when every value the reply owes after it
//    was read; a reply cut short answers kResultClientFailure with the cache as it was.
// 3. The child calls need a server of 2007.1.0 or later: older ones answer 1, unsent.

#include "vcm/VCMArray.h"
#include "vcm/VCMPosition.h"
#include "vro/VROIssueRecords.h"
#include "vro/VROListTarget.h"

namespace TARNIX::VRO
{

enum TIssueEnumMsg : unsigned short
{
    ISSUE_MSG_CLEAR = 0,
    ISSUE_MSG_RECORD = 1,
    ISSUE_MSG_END = 2,
    ISSUE_CALL_DELETE = 0,
    ISSUE_CALL_MODIFY = 1,
    ISSUE_CALL_ACTION = 2,
    ISSUE_MSG_RELEASE = 3,
    ISSUE_CALL_ADD_CHILDREN = 4,
    ISSUE_CALL_DELETE_CHILDREN = 5,
};

// Reported with the new reference when an action created an issue.
constexpr unsigned int kMsgIssueCreated = 23;

class CIssueEnum : public CListTarget
{
    wxDECLARE_ABSTRACT_CLASS(CIssueEnum);

public:
    CIssueEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle);

    // Positions carry the index of the issue returned last, plus one (null: none).
    bool GetFirst(TIssue& issue, TARNIX::__POSITION*& pos);
    bool GetLast(TIssue& issue, TARNIX::__POSITION*& pos);
    bool GetNext(TIssue& issue, TARNIX::__POSITION*& pos);
    bool GetPrevious(TIssue& issue, TARNIX::__POSITION*& pos);
    bool GetByID(unsigned int id, TIssue& issue);
    // Case-sensitive; issue unchanged when none matches.
    bool GetByRef(const VCM::CString& ref, TIssue& issue);
    // Index of the first cached issue with the ID, -1 when none.
    int GetIssuePos(unsigned int id) const;
    int GetCount() const { return m_aIssues.GetCount(); }
    bool IsComplete() const { return m_bComplete; }
    // The issues where the list keeps them, in the order received, once the list came (rule 1):
    // a walk that copies no record. Null when the list did not come; valid until the list
    // changes.
    const VCM::CArray<TIssue>* GetIssues();
    // Hands every issue over once the list came (rule 1), leaving the list empty but as
    // complete as it was: for a caller that drops the list afterwards. False, with `out`
    // empty, when the list did not come.
    bool TakeIssues(VCM::CArray<TIssue>& out);

    unsigned char DeleteIssue(unsigned int id);
    unsigned char ModifyIssueFieldValues(const TIssue& issue);
    // On 0 the issue takes its ID, reference, state and owner from the reply.
    unsigned char DoAction(TIssue& issue, unsigned int action, unsigned int endUser,
                           const VCM::CString& description, const VCM::CString& time);
    unsigned char AddIssueChildren(unsigned int parent, const VCM::CArray<unsigned int>& children);
    unsigned char DeleteIssueChildren(unsigned int parent,
                                      const VCM::CArray<unsigned int>& children);
    void Release();
    // Clears the list and marks it incomplete.
    void Empty();

protected:
    void OnListMsg(VCM::CBuffer& msg) override;

private:
    bool WaitForIssues();
    unsigned char ChildCall(unsigned short code, unsigned int parent,
                            const VCM::CArray<unsigned int>& children);
    static void AddIssueHead(VCM::CBuffer& msg, const TIssue& issue);

    VCM::CArray<TIssue> m_aIssues; // in the order received
    bool m_bComplete = false;      // message 2 came after the last message 0 (rule 1)
};

} // namespace TARNIX::VRO
