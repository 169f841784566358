#pragma once

// The database record of one issue: its ID, reference, type, state, owner and field values,
// with the placeholders an issue type's reference format may use (TIssueTypeReposRecord::
// GetNewIssueRef expands them; the reference format pages list them). Conditions read it
// through the issue property bag (vce/VCEIssuePropBag.h).

#include "vcm/VCMProperties.h"
#include "vcm/VCMString.h"
#include "vdb/VDBTable.h"

namespace TARNIX::VDB
{

// Field IDs of a condition that name the record's own members rather than a field value.
enum TIssueRecordField : unsigned int
{
    ISSUE_FIELD_ID = 0x10000,
    ISSUE_FIELD_TYPE = 0x20000,
    ISSUE_FIELD_STATE = 0x30000,
    ISSUE_FIELD_OWNER = 0x40000,
};

struct TIssueRecord : public TRecordBase
{
    TIssueRecord() = default;
    TIssueRecord(const TIssueRecord& other) = default;
    TIssueRecord& operator=(const TIssueRecord& other) = default;
    ~TIssueRecord() override;

    TRecordBase* Clone() const override;
    void Delete() override;
    void CopyFrom(const TRecordBase* other) override;
    // The members in declaration order; null past the last.
    void* GetFieldAddress(int field) override;

    unsigned int ID = 0;
    VCM::CString Reference;
    unsigned int TypeID = 0;
    unsigned int StateID = 0;
    unsigned int OwnerID = 0; // a user or a group
    VCM::CProperties Values;  // one entry per field, keyed by the 16-bit field ID
    VCM::CProperties ExtraProps1;
    VCM::CProperties ExtraProps2;

    // One placeholder of a reference format: what to write, its short name and its meaning.
    struct TPlaceholder
    {
        const wchar_t* m_pszToken;
        const wchar_t* m_pszLabel;
        const wchar_t* m_pszDescription;
    };
    // Twelve rows in the order the pages list them, ended by a row of three null pointers.
    static const TPlaceholder s_aPlaceholders[];
};

} // namespace TARNIX::VDB
