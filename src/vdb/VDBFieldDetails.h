#pragma once

// Field and index definitions as a database stores them in its schema catalogue. Export reads
// them from a database file and import builds tables from them, so their names come from
// outside the program and are checked before they reach SQL text.

#include "vcm/VCMArray.h"
#include "vcm/VCMString.h"
#include "vdb/VDBTable.h"

namespace TARNIX::VDB
{

// One stored field definition.
struct TFieldDetails
{
    VCM::CString m_strName;        // column name as stored; never empty in a valid schema
    TFieldType m_eType = Int8;     // declared types 0 to 16
    unsigned short m_nOptions = 0; // low 16 bits of the field's option bits

    bool operator==(const TFieldDetails& o) const
    {
        return m_strName == o.m_strName && m_eType == o.m_eType && m_nOptions == o.m_nOptions;
    }
    bool operator!=(const TFieldDetails& o) const { return !operator==(o); }
};

// One stored index definition; index 0 is the primary key.
struct TIndexDetails
{
    VCM::CArray<short> m_anFields; // field positions in key order, most significant first
    bool m_bDuplicates = false;    // several records may share the key

    bool operator==(const TIndexDetails& o) const
    {
        return m_anFields == o.m_anFields && m_bDuplicates == o.m_bDuplicates;
    }
    bool operator!=(const TIndexDetails& o) const { return !operator==(o); }
};

} // namespace TARNIX::VDB
