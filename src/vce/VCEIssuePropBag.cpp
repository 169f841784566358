/*
 * Presents one issue record to a condition as numbered fields and picks the index for a scan. IDs
 * up to 0xFFFF live in the record's Values; the four pseudo-fields above them map to members of
 * the record. Reads and SetIntValue work on the same record, so writing a start key overwrites
 * what the getters return. The record must be set before any value is read or written.
 */
#include "vce/VCEIssuePropBag.h"

#include "vdb/VDBIssueRecord.h"

namespace TARNIX::VCE
{

namespace
{

// Checked before each narrowing to unsigned short; without it 0x20000 would be cut to field 0.
constexpr unsigned int kLastValueField = 0xFFFF;

bool HasField(const VCM::CArray<int>& fields, unsigned int field)
{
    for (int i = 0; i < fields.GetCount(); ++i)
        if (static_cast<unsigned int>(fields[i]) == field)
            return true;
    return false;
}

} // namespace

CIssuePropBag::~CIssuePropBag() = default;

// Pseudo-fields and fields without a value are false. Only the exact text "0" counts as false
// among stored values, so "00" is true.
bool CIssuePropBag::GetBoolValue(unsigned int field)
{
    if (field > kLastValueField)
        return false;
    VCM::CString text;
    if (!m_pRecord->Values.GetProperty(static_cast<unsigned short>(field), text))
        return false;
    return text != L"0";
}

int32_t CIssuePropBag::GetIntValue(unsigned int field)
{
    if (field <= kLastValueField)
    {
        unsigned int value = 0;
        // A missing value reads as 0 and cannot be told from a stored 0.
        if (!m_pRecord->Values.GetProperty(static_cast<unsigned short>(field), value))
            return 0;
        return static_cast<int32_t>(value);
    }
    switch (field)
    {
    case VDB::ISSUE_FIELD_ID:
        return static_cast<int32_t>(m_pRecord->ID);
    case VDB::ISSUE_FIELD_TYPE:
        return static_cast<int32_t>(m_pRecord->TypeID);
    case VDB::ISSUE_FIELD_STATE:
        return static_cast<int32_t>(m_pRecord->StateID);
    case VDB::ISSUE_FIELD_OWNER:
        return static_cast<int32_t>(m_pRecord->OwnerID);
    default:
        return 0;
    }
}

VCM::CString CIssuePropBag::GetStringValue(unsigned int field)
{
    VCM::CString text;
    if (field <= kLastValueField)
        m_pRecord->Values.GetProperty(static_cast<unsigned short>(field), text);
    return text;
}

void CIssuePropBag::SetIntValue(unsigned int field, unsigned int value)
{
    if (field <= kLastValueField)
    {
        m_pRecord->Values.SetProperty(static_cast<unsigned short>(field), value);
        return;
    }
    switch (field)
    {
    case VDB::ISSUE_FIELD_ID:
        m_pRecord->ID = value;
        break;
    case VDB::ISSUE_FIELD_TYPE:
        m_pRecord->TypeID = value;
        break;
    case VDB::ISSUE_FIELD_STATE:
        m_pRecord->StateID = value;
        break;
    case VDB::ISSUE_FIELD_OWNER:
        m_pRecord->OwnerID = value;
        break;
    // An unknown pseudo-field is ignored, just as GetIntValue reads it as 0.
    default:
        break;
    }
}

bool CIssuePropBag::CanIndex(const VCM::CArray<int>& fields, int& index,
                             VCM::CArray<int>& indexFields)
{
    const bool type = HasField(fields, VDB::ISSUE_FIELD_TYPE);
    int chosen = -1;
    unsigned int second = 0;
    // Two-field indexes are tried first, and owner beats state: type, state and owner together
    // give index 3 with type and owner as keys. State or owner without type gives no index.
    if (type && HasField(fields, VDB::ISSUE_FIELD_OWNER))
        chosen = 3, second = VDB::ISSUE_FIELD_OWNER;
    else if (type && HasField(fields, VDB::ISSUE_FIELD_STATE))
        chosen = 4, second = VDB::ISSUE_FIELD_STATE;
    else if (type)
        chosen = 2;
    else if (HasField(fields, VDB::ISSUE_FIELD_ID))
        chosen = 0;
    // The outputs are written only past this point, so a refusal leaves the caller's index and
    // fields untouched.
    if (chosen < 0)
        return false;
    index = chosen;
    indexFields.RemoveAll();
    // Key order matters: the condition's end test compares the fields in this sequence, the
    // leading one first.
    indexFields.Add(static_cast<int>(chosen == 0 ? VDB::ISSUE_FIELD_ID : VDB::ISSUE_FIELD_TYPE));
    if (second)
        indexFields.Add(static_cast<int>(second));
    return true;
}

} // namespace TARNIX::VCE
