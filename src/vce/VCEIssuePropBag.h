#pragma once

// The property bag of conditions over one issue record: a field ID below 0x10000 names an entry
// of the record's field values, 0x10000 to 0x40000 its ID, type, state and owner; any other ID
// names nothing (false, 0, the empty text; writes ignored). It also tells the expression engine
// which index of the issue table serves a condition: 3 type and owner, 4 type and state, 2 type,
// 0 issue ID, in that order of preference.

#include "vce/VCEExpression.h"

namespace TARNIX::VDB
{
struct TIssueRecord;
}

namespace TARNIX::VCE
{

class CIssuePropBag : public IExpressionPropBag
{
public:
    // The record is not owned and must outlive the bag; reads and writes go to it.
    explicit CIssuePropBag(VDB::TIssueRecord* record) : m_pRecord(record) {}
    ~CIssuePropBag() override;

    // A field value is true unless its text is exactly "0"; absent or not a field: false.
    bool GetBoolValue(unsigned int field) override;
    // A field value's numeric form (0 when absent), or the member a pseudo-field names.
    int32_t GetIntValue(unsigned int field) override;
    // A field value's text; every pseudo-field reads as the empty text.
    VCM::CString GetStringValue(unsigned int field) override;
    void SetIntValue(unsigned int field, unsigned int value) override;
    bool CanIndex(const VCM::CArray<int>& fields, int& index,
                  VCM::CArray<int>& indexFields) override;

private:
    VDB::TIssueRecord* m_pRecord;
};

} // namespace TARNIX::VCE
