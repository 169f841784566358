#pragma once

// The states of every issue type of a server (object type 16), a connection-wide issue list
// (VROIssueListBase.h; record layout VROIssueRecords.h).
//
// Calls (the reply starts with the result byte; the cache changes on 0 only):
// | code | operation            | request                             | after 0     |
// |------|----------------------|-------------------------------------|-------------|
// | 1    | DeleteIssueState     | state u32                           | nothing     |
// | 2    | AddIssueState        | the state without its ID            | new ID u32  |
// | 3    | UpdateIssueState     | the state with its ID               | nothing     |
// | 4    | SetIssueFieldAccess  | state u32, field u32, flag          | nothing     |
// | 5    | SetIssueActionAccess | state u32, action u32, flag         | nothing     |
// | 6    | SetValidActions      | state u32, u32 n, n action IDs u32  | nothing     |
// Operations on a state that is not cached answer 1, unsent; a membership that already is as
// asked answers 0, unsent.

#include "vcm/VCMList.h"
#include "vro/VROIssueListBase.h"

namespace TARNIX::VRO
{

class CIssueStateEnum : public CIssueListBase<TIssueState>
{
    wxDECLARE_ABSTRACT_CLASS(CIssueStateEnum);

public:
    // Codes of the calls (the table above).
    enum TTxCode : unsigned short
    {
        CALL_DELETE = 1,
        CALL_ADD = 2,
        CALL_UPDATE = 3,
        CALL_FIELD_ACCESS = 4,
        CALL_ACTION_ACCESS = 5,
        CALL_VALID_ACTIONS = 6,
    };

    CIssueStateEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle);

    bool GetFirst(unsigned int type, TIssueState& state, TARNIX::__POSITION*& pos);
    bool GetNext(unsigned int type, TIssueState& state, TARNIX::__POSITION*& pos);
    bool GetByName(unsigned int type, const VCM::CString& name, TIssueState& state);
    bool GetByID(unsigned int id, TIssueState& state);

    unsigned char DeleteIssueState(unsigned int id);
    unsigned char AddIssueState(const TIssueState& state);
    unsigned char UpdateIssueState(const TIssueState& state);
    unsigned char SetIssueFieldAccess(unsigned int state, unsigned int field, bool editable);
    unsigned char SetIssueActionAccess(unsigned int state, unsigned int action, bool valid);
    unsigned char SetValidActions(unsigned int state, const VCM::CList<unsigned int>& actions);

protected:
    void ReadRecord(VCM::CBuffer& msg, TIssueState& rec) override { ReadIssueState(msg, rec); }
};

} // namespace TARNIX::VRO
