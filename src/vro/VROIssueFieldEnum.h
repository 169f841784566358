#pragma once

// The fields of every issue type of a server (object type 18), a connection-wide issue list
// (VROIssueListBase.h; record layout VROIssueRecords.h). The condition texts are not cached.
//
// Calls (the reply starts with the result byte; the cache changes on 0 only):
// | code | operation              | request                      | after 0        |
// |------|------------------------|------------------------------|----------------|
// | 1    | DeleteIssueField       | field u32                    | nothing        |
// | 2    | AddIssueField          | the field without its ID     | new ID u32     |
// | 3    | UpdateIssueField       | the field with its ID        | nothing        |
// | 4    | GetVisibilityCondition | field u32                    | text string    |
// | 5    | SetVisibilityCondition | field u32, text string       | nothing        |
// | 6    | GetModifyCondition     | field u32                    | text string    |
// | 7    | SetModifyCondition     | field u32, text string       | nothing        |
// The condition calls need a server of 2006.2 or later: older ones get nothing, the getters
// answer 1 and the setters false.

#include "vro/VROIssueListBase.h"

namespace TARNIX::VRO
{

class CIssueFieldEnum : public CIssueListBase<TIssueField>
{
    wxDECLARE_ABSTRACT_CLASS(CIssueFieldEnum);

public:
    // Codes of the calls (the table above).
    enum TTxCode : unsigned short
    {
        CALL_DELETE = 1,
        CALL_ADD = 2,
        CALL_UPDATE = 3,
        CALL_GET_VISIBILITY = 4,
        CALL_SET_VISIBILITY = 5,
        CALL_GET_MODIFY = 6,
        CALL_SET_MODIFY = 7,
    };

    CIssueFieldEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle);

    bool GetFirst(unsigned int type, TIssueField& field, TARNIX::__POSITION*& pos);
    bool GetNext(unsigned int type, TIssueField& field, TARNIX::__POSITION*& pos);
    bool GetByName(unsigned int type, const VCM::CString& name, TIssueField& field);
    bool GetByID(unsigned int id, TIssueField& field);

    unsigned char AddIssueField(const TIssueField& field);
    // 1, unsent, when the field is not cached.
    unsigned char UpdateIssueField(const TIssueField& field);
    unsigned char DeleteIssueField(unsigned int id);
    // The text is left as it was on any result but 0.
    unsigned char GetVisibilityCondition(unsigned int field, VCM::CString& condition);
    unsigned char GetModifyCondition(unsigned int field, VCM::CString& condition);
    bool SetVisibilityCondition(unsigned int field, const VCM::CString& condition);
    bool SetModifyCondition(unsigned int field, const VCM::CString& condition);

protected:
    void ReadRecord(VCM::CBuffer& msg, TIssueField& rec) override { ReadIssueField(msg, rec); }

private:
    bool HasConditions();
    unsigned char GetCondition(unsigned short code, unsigned int field, VCM::CString& condition);
    bool SetCondition(unsigned short code, unsigned int field, const VCM::CString& condition);
};

// The issue form's condition manager: the form keeps every field as it made it.
class CIssueFieldConditionManager
{
public:
    void PopulateIssueExpressions(unsigned int) {}
    void UpdateConditions(unsigned int) {}
    bool GetChangedModifyFields(VCM::CArray<unsigned int>&, VCM::CArray<bool>&) { return true; }
    bool GetChangedVisibleFields(VCM::CArray<unsigned int>&, VCM::CArray<bool>&) { return true; }
};

} // namespace TARNIX::VRO
