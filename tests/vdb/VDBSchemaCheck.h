#pragma once

// Checks shared by the tests of declared tables: a table's definitions against the expected
// schema, and a record class against its definitions (one distinct value per field, defaults,
// Clone and CopyFrom copying every field).

#include <vector>

#include "vdb/VDBTable.h"

namespace TARNIX::VDB::TEST
{

struct TExpectedField
{
    const wchar_t* m_pszName; // column name
    TFieldType m_eType;       // declared type
    unsigned int m_nOptions;  // option bits
};

struct TExpectedIndex
{
    bool m_bDuplicates;            // several records may share the key
    std::vector<short> m_anFields; // key fields or query parameters
    const wchar_t* m_pszQuery;     // null for a real index
};

// Adds a failure for every difference between the table's definitions and the expectation,
// including the ending entries and the counts CTable derives from them.
void ExpectSchema(const CTable& table, const wchar_t* name, bool autoIncrement,
                  const std::vector<TExpectedField>& fields,
                  const std::vector<TExpectedIndex>& indexes);

// Gives every field of record a value derived from seed; different seeds give values that
// differ in every field, and none equals a field's empty value.
void FillRecord(const TFieldDef* defs, TRecordBase& record, unsigned int seed);
// Field number of the first field whose values differ, or -1.
int FirstDifference(const TFieldDef* defs, const TRecordBase& a, const TRecordBase& b);
// Assigns field i of from to the same field of to (records of one class).
void CopyField(const TFieldDef* defs, int i, const TRecordBase& from, TRecordBase& to);

// Checks a record class: fresh is default-constructed; every field has its own address of
// the member type and nothing lies past the last; the fresh record holds empty values except
// in the fields listed in nonEmptyDefaults; Clone and CopyFrom carry every field.
void ExpectRecordClass(const CTable& table, TRecordBase& fresh,
                       const std::vector<int>& nonEmptyDefaults = {});

} // namespace TARNIX::VDB::TEST
