#pragma once

// One list of fields per record class, from which both the table's field definitions and the
// record's GetFieldAddress are generated, so that the two cannot drift apart.
//
// A list is a macro taking the name of another macro, with one row per field in stored order,
// each row on a line of its own ended by a backslash:
//
//   #define TARNIX_EXAMPLE_FIELDS(X)
//       X(ID, UInt32, 0)    /* what the field holds */
//       X(Name, String1, 0) /* ... */
//   TARNIX_VDB_DEFINE_FIELDS(TExampleRecord, CExampleTable, TARNIX_EXAMPLE_FIELDS)
//   #undef TARNIX_EXAMPLE_FIELDS
//
// A row names the record's member (also the column name), the field type and the option bits.
// The build fails where a member is not of the member type of its field type (TFieldMember).
// Lists are #undef'd after use: sources of a module may be compiled as one unit.

#include <type_traits>

#include "vdb/VDBTable.h"

namespace TARNIX::VCM
{
template <typename T>
class CArray;
class CBinaryData;
class CDirectoryData;
class CDirectoryData2;
class CFilePath;
class CIdentity;
class CProperties;
class CTimestamp;
class TIntegrations;
} // namespace TARNIX::VCM

namespace TARNIX::VDB
{

// The member type a record holds for a value of each declared field type.
template <TFieldType>
struct TFieldMember;
#define TARNIX_VDB_FIELD_MEMBER(fieldType, memberType)                                             \
    template <>                                                                                    \
    struct TFieldMember<fieldType>                                                                 \
    {                                                                                              \
        using type = memberType;                                                                   \
    };
TARNIX_VDB_FIELD_MEMBER(Int8, signed char)
TARNIX_VDB_FIELD_MEMBER(UInt8, unsigned char)
TARNIX_VDB_FIELD_MEMBER(UInt16, unsigned short)
TARNIX_VDB_FIELD_MEMBER(UInt32, unsigned int)
TARNIX_VDB_FIELD_MEMBER(String1, VCM::CString)
TARNIX_VDB_FIELD_MEMBER(String2, VCM::CString)
TARNIX_VDB_FIELD_MEMBER(String4, VCM::CString)
TARNIX_VDB_FIELD_MEMBER(UInt32Array, VCM::CArray<unsigned int>)
TARNIX_VDB_FIELD_MEMBER(Binary, VCM::CBinaryData)
TARNIX_VDB_FIELD_MEMBER(SHA1, unsigned char[20])
TARNIX_VDB_FIELD_MEMBER(Directory, VCM::CDirectoryData)
TARNIX_VDB_FIELD_MEMBER(Timestamp, VCM::CTimestamp)
TARNIX_VDB_FIELD_MEMBER(FilePath, VCM::CFilePath)
TARNIX_VDB_FIELD_MEMBER(Properties, VCM::CProperties)
TARNIX_VDB_FIELD_MEMBER(Identity, VCM::CIdentity)
TARNIX_VDB_FIELD_MEMBER(Integrations, VCM::TIntegrations)
TARNIX_VDB_FIELD_MEMBER(Directory2, VCM::CDirectoryData2)
#undef TARNIX_VDB_FIELD_MEMBER

} // namespace TARNIX::VDB

// Field types are named in full: a record may have a member of the same name (Timestamp).
#define TARNIX_VDB_FIELD_ADDRESS(member, fieldType, options)                                       \
    static_assert(                                                                                 \
        std::is_same<decltype(member),                                                             \
                     ::TARNIX::VDB::TFieldMember<::TARNIX::VDB::fieldType>::type>::value,          \
        #member " is not of the member type of " #fieldType);                                      \
    if (field == next++)                                                                           \
        return &member;

#define TARNIX_VDB_FIELD_DEF(member, fieldType, options)                                           \
    {L## #member, ::TARNIX::VDB::fieldType, options},

// GetFieldAddress of the record class from its list.
#define TARNIX_VDB_DEFINE_FIELD_ADDRESS(record, list)                                              \
    void* record::GetFieldAddress(int field)                                                       \
    {                                                                                              \
        int next = 0;                                                                              \
        list(TARNIX_VDB_FIELD_ADDRESS) return nullptr;                                             \
    }

// GetFieldAddress of the record class and GetFieldDefs of its table from the list. A table
// whose definitions array stands apart (shared, or beside its file and index definitions)
// defines it as {list(TARNIX_VDB_FIELD_DEF) {nullptr, ...}} and uses
// TARNIX_VDB_DEFINE_FIELD_ADDRESS.
#define TARNIX_VDB_DEFINE_FIELDS(record, table, list)                                              \
    TARNIX_VDB_DEFINE_FIELD_ADDRESS(record, list)                                                  \
    const TFieldDef* table::GetFieldDefs() const                                                   \
    {                                                                                              \
        static const TFieldDef defs[] = {list(TARNIX_VDB_FIELD_DEF){nullptr, Int8, 0}};            \
        return defs;                                                                               \
    }
