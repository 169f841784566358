#pragma once

// The actions of every issue type of a server (object type 17), a connection-wide issue list
// (VROIssueListBase.h; record layout VROIssueRecords.h).
//
// Calls (the reply starts with the result byte; the cache changes on 0 only):
// | code | operation         | request                               | after 0    |
// |------|-------------------|---------------------------------------|------------|
// | 1    | DeleteIssueAction | action u32                            | nothing    |
// | 2    | AddIssueAction    | the action without its ID             | new ID u32 |
// | 3    | UpdateIssueAction | the action with its ID                | nothing    |
// | 4    | SetEndUser        | action u32, user or group u32, flag   | nothing    |
// | 5    | SetValidOperator  | the same                              | nothing    |
// | 6    | SetMandatoryField | action u32, field u32, flag           | nothing    |
// | 7    | SetNotifiedUser   | action u32, user or group u32, flag   | nothing    |
// Operations on an action that is not cached answer 1, unsent; a membership that already is
// as asked answers 0, unsent.

#include "vro/VROIssueListBase.h"

namespace TARNIX::VRO
{

class CIssueActionEnum : public CIssueListBase<TIssueAction>
{
    wxDECLARE_ABSTRACT_CLASS(CIssueActionEnum);

public:
    // Codes of the calls (the table above).
    enum TTxCode : unsigned short
    {
        CALL_DELETE = 1,
        CALL_ADD = 2,
        CALL_UPDATE = 3,
        CALL_END_USER = 4,
        CALL_OPERATOR = 5,
        CALL_MANDATORY = 6,
        CALL_NOTIFIED = 7,
    };

    CIssueActionEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle);

    bool GetFirst(unsigned int type, TIssueAction& action, TARNIX::__POSITION*& pos);
    bool GetNext(unsigned int type, TIssueAction& action, TARNIX::__POSITION*& pos);
    bool GetByName(unsigned int type, const VCM::CString& name, TIssueAction& action);
    bool GetByID(unsigned int id, TIssueAction& action);

    unsigned char DeleteIssueAction(unsigned int id);
    // On 0 the new ID is written into action.
    unsigned char AddIssueAction(TIssueAction& action);
    unsigned char UpdateIssueAction(const TIssueAction& action);
    unsigned char SetEndUser(unsigned int action, unsigned int user, bool member);
    unsigned char SetValidOperator(unsigned int action, unsigned int user, bool member);
    unsigned char SetMandatoryField(unsigned int action, unsigned int field, bool member);
    unsigned char SetNotifiedUser(unsigned int action, unsigned int user, bool member);
    // Takes the field off every cached action listing it, stopping at the first failure; 1
    // when no action lists it.
    unsigned char DeleteMandatoryField(unsigned int field);

protected:
    void ReadRecord(VCM::CBuffer& msg, TIssueAction& rec) override { ReadIssueAction(msg, rec); }
};

} // namespace TARNIX::VRO
