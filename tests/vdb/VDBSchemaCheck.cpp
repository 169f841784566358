#include "VDBSchemaCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <utility>

#include "vcm/VCMBinaryData.h"
#include "vcm/VCMDigest.h"
#include "vcm/VCMDirectoryData.h"
#include "vcm/VCMDirectoryData2.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMIntegration.h"
#include "vcm/VCMProperties.h"
#include "vcm/VCMTimestamp.h"

namespace TARNIX::VDB::TEST
{

using namespace TARNIX::VCM;

void ExpectSchema(const CTable& table, const wchar_t* name, bool autoIncrement,
                  const std::vector<TExpectedField>& fields,
                  const std::vector<TExpectedIndex>& indexes)
{
    const TFileDef* file = table.GetFileDef();
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file->m_pszName, name);
    EXPECT_EQ(file->m_bAutoIncrement, autoIncrement) << name;

    const TFieldDef* defs = table.GetFieldDefs();
    ASSERT_EQ(CTable::CountFields(defs), static_cast<int>(fields.size())) << name;
    for (size_t i = 0; i < fields.size(); ++i)
    {
        EXPECT_STREQ(defs[i].m_pszName, fields[i].m_pszName) << name << " field " << i;
        EXPECT_EQ(defs[i].m_eType, fields[i].m_eType) << name << " field " << i;
        EXPECT_EQ(defs[i].m_nOptions, fields[i].m_nOptions) << name << " field " << i;
    }
    if (autoIncrement)
    {
        EXPECT_EQ(defs[0].m_eType, UInt32) << name;
    }

    const TIndexDef* idx = table.GetIndexDefs();
    int realIndexes = 0;
    for (size_t i = 0; i < indexes.size(); ++i)
    {
        const TExpectedIndex& want = indexes[i];
        const TIndexDef& got = idx[i];
        if (!want.m_pszQuery)
            ++realIndexes;
        EXPECT_EQ(got.m_bDuplicates, want.m_bDuplicates) << name << " index " << i;
        ASSERT_EQ(got.m_nFieldCount, want.m_anFields.size()) << name << " index " << i;
        ASSERT_LE(got.m_nFieldCount, INDEX_MAX_FIELDS);
        for (size_t k = 0; k < want.m_anFields.size(); ++k)
        {
            EXPECT_EQ(got.m_anFields[k], want.m_anFields[k]) << name << " index " << i;
            EXPECT_LT(got.m_anFields[k], static_cast<short>(fields.size()));
        }
        if (want.m_pszQuery)
        {
            EXPECT_STREQ(got.m_pszQueryName, want.m_pszQuery) << name << " index " << i;
            EXPECT_NE(got.m_pszQueryText, nullptr) << name << " index " << i;
        }
        else
        {
            EXPECT_EQ(got.m_pszQueryName, nullptr) << name << " index " << i;
        }
    }
    const TIndexDef& end = idx[indexes.size()];
    EXPECT_EQ(end.m_nFieldCount, 0) << name;
    EXPECT_EQ(end.m_pszQueryName, nullptr) << name;
    EXPECT_EQ(CTable::CountIndexes(idx), realIndexes) << name;
}

void FillRecord(const TFieldDef* defs, TRecordBase& record, unsigned int seed)
{
    for (int i = 0; defs[i].m_pszName; ++i)
    {
        void* p = record.GetFieldAddress(i);
        const unsigned int v = seed * 37 + static_cast<unsigned int>(i) + 1;
        CString text;
        text.Format(L"v%u_%d", seed, i);
        switch (defs[i].m_eType)
        {
        case Int8:
        case UInt8:
            *static_cast<unsigned char*>(p) = static_cast<unsigned char>(v % 250 + 1);
            break;
        case UInt16:
            *static_cast<unsigned short*>(p) = static_cast<unsigned short>(v);
            break;
        case UInt32:
            *static_cast<unsigned int*>(p) = v;
            break;
        case String1:
        case String2:
        case String4:
            *static_cast<CString*>(p) = text;
            break;
        case UInt32Array:
        {
            auto* a = static_cast<CArray<unsigned int>*>(p);
            a->RemoveAll();
            a->Add(v);
            a->Add(v + 1);
            break;
        }
        case Binary:
        {
            const unsigned char bytes[3] = {static_cast<unsigned char>(v), 1, 2};
            static_cast<CBinaryData*>(p)->SetData(bytes, sizeof bytes);
            break;
        }
        case SHA1:
            std::memset(p, static_cast<int>(v % 250 + 1), 20);
            break;
        case Directory:
        {
            auto* d = static_cast<CDirectoryData*>(p);
            d->RemoveAll();
            d->AddItem(text, v);
            break;
        }
        case Timestamp:
            *static_cast<CTimestamp*>(p) = CTimestamp(static_cast<long>(1000000 + v), 0);
            break;
        case FilePath:
            static_cast<CFilePath*>(p)->Parse(CString(CString(L"root/") + text));
            break;
        case Properties:
        {
            CProperties props;
            props.SetProperty(static_cast<unsigned short>(900), v);
            *static_cast<CProperties*>(p) = props;
            break;
        }
        case Identity:
        {
            unsigned char bytes[20];
            std::memset(bytes, static_cast<int>(v % 250 + 1), sizeof bytes);
            *static_cast<CIdentity*>(p) = CIdentity(bytes);
            break;
        }
        case Integrations:
        {
            auto* list = static_cast<TIntegrations*>(p);
            list->RemoveAll();
            list->Add(TIntegration(v, v + 1, v + 2));
            break;
        }
        case Directory2:
        {
            auto* d = static_cast<CDirectoryData2*>(p);
            d->RemoveAll();
            d->AddItem(text, v, v + 1, v + 2, static_cast<long>(v) + 3);
            break;
        }
        default:
            break;
        }
    }
}

namespace
{

bool SameBlob(const CDirectoryDataCmn& a, const CDirectoryDataCmn& b)
{
    return a.GetSize() == b.GetSize() &&
           (a.GetSize() == 0 || std::memcmp(a.GetData(), b.GetData(), a.GetSize()) == 0);
}

bool SameField(TFieldType type, const void* a, const void* b)
{
    switch (type)
    {
    case Int8:
    case UInt8:
        return *static_cast<const unsigned char*>(a) == *static_cast<const unsigned char*>(b);
    case UInt16:
        return *static_cast<const unsigned short*>(a) == *static_cast<const unsigned short*>(b);
    case UInt32:
        return *static_cast<const unsigned int*>(a) == *static_cast<const unsigned int*>(b);
    case String1:
    case String2:
    case String4:
        return *static_cast<const CString*>(a) == *static_cast<const CString*>(b);
    case UInt32Array:
        return *static_cast<const CArray<unsigned int>*>(a) ==
               *static_cast<const CArray<unsigned int>*>(b);
    case Binary:
        return *static_cast<const CBinaryData*>(a) == *static_cast<const CBinaryData*>(b);
    case SHA1:
        return std::memcmp(a, b, 20) == 0;
    case Directory:
        return SameBlob(*static_cast<const CDirectoryData*>(a),
                        *static_cast<const CDirectoryData*>(b));
    case Directory2:
        return SameBlob(*static_cast<const CDirectoryData2*>(a),
                        *static_cast<const CDirectoryData2*>(b));
    case Timestamp:
        return *static_cast<const CTimestamp*>(a) == *static_cast<const CTimestamp*>(b);
    case FilePath:
        return static_cast<const CFilePath*>(a)->IsEqualTo(*static_cast<const CFilePath*>(b), true);
    case Properties:
        return !(*static_cast<const CProperties*>(a) != *static_cast<const CProperties*>(b));
    case Identity:
        return *static_cast<const CIdentity*>(a) == *static_cast<const CIdentity*>(b);
    case Integrations:
        return *static_cast<const TIntegrations*>(a) == *static_cast<const TIntegrations*>(b);
    default:
        return true;
    }
}

// Size and alignment of the member type of a declared field type; 0 for the others.
std::pair<size_t, size_t> MemberLayout(TFieldType type)
{
    switch (type)
    {
    case Int8:
    case UInt8:
        return {1, 1};
    case UInt16:
        return {sizeof(unsigned short), alignof(unsigned short)};
    case UInt32:
        return {sizeof(unsigned int), alignof(unsigned int)};
    case String1:
    case String2:
    case String4:
        return {sizeof(CString), alignof(CString)};
    case UInt32Array:
        return {sizeof(CArray<unsigned int>), alignof(CArray<unsigned int>)};
    case Binary:
        return {sizeof(CBinaryData), alignof(CBinaryData)};
    case SHA1:
        return {20, 1};
    case Directory:
        return {sizeof(CDirectoryData), alignof(CDirectoryData)};
    case Directory2:
        return {sizeof(CDirectoryData2), alignof(CDirectoryData2)};
    case Timestamp:
        return {sizeof(CTimestamp), alignof(CTimestamp)};
    case FilePath:
        return {sizeof(CFilePath), alignof(CFilePath)};
    case Properties:
        return {sizeof(CProperties), alignof(CProperties)};
    case Identity:
        return {sizeof(CIdentity), alignof(CIdentity)};
    case Integrations:
        return {sizeof(TIntegrations), alignof(TIntegrations)};
    default:
        return {0, 1};
    }
}

} // namespace

int FirstDifference(const TFieldDef* defs, const TRecordBase& a, const TRecordBase& b)
{
    for (int i = 0; defs[i].m_pszName; ++i)
        if (!SameField(defs[i].m_eType, a.GetFieldAddress(i), b.GetFieldAddress(i)))
            return i;
    return -1;
}

void CopyField(const TFieldDef* defs, int i, const TRecordBase& from, TRecordBase& to)
{
    const void* a = from.GetFieldAddress(i);
    void* b = to.GetFieldAddress(i);
    switch (defs[i].m_eType)
    {
    case Int8:
    case UInt8:
        *static_cast<unsigned char*>(b) = *static_cast<const unsigned char*>(a);
        break;
    case UInt16:
        *static_cast<unsigned short*>(b) = *static_cast<const unsigned short*>(a);
        break;
    case UInt32:
        *static_cast<unsigned int*>(b) = *static_cast<const unsigned int*>(a);
        break;
    case String1:
    case String2:
    case String4:
        *static_cast<CString*>(b) = *static_cast<const CString*>(a);
        break;
    case UInt32Array:
        *static_cast<CArray<unsigned int>*>(b) = *static_cast<const CArray<unsigned int>*>(a);
        break;
    case Binary:
        *static_cast<CBinaryData*>(b) = *static_cast<const CBinaryData*>(a);
        break;
    case SHA1:
        std::memcpy(b, a, 20);
        break;
    case Directory:
        *static_cast<CDirectoryData*>(b) = *static_cast<const CDirectoryData*>(a);
        break;
    case Directory2:
        *static_cast<CDirectoryData2*>(b) = *static_cast<const CDirectoryData2*>(a);
        break;
    case Timestamp:
        *static_cast<CTimestamp*>(b) = *static_cast<const CTimestamp*>(a);
        break;
    case FilePath:
        *static_cast<CFilePath*>(b) = *static_cast<const CFilePath*>(a);
        break;
    case Properties:
        *static_cast<CProperties*>(b) = *static_cast<const CProperties*>(a);
        break;
    case Identity:
        *static_cast<CIdentity*>(b) = *static_cast<const CIdentity*>(a);
        break;
    case Integrations:
        *static_cast<TIntegrations*>(b) = *static_cast<const TIntegrations*>(a);
        break;
    default:
        break;
    }
}

void ExpectRecordClass(const CTable& table, TRecordBase& fresh,
                       const std::vector<int>& nonEmptyDefaults)
{
    const TFieldDef* defs = table.GetFieldDefs();
    const int count = CTable::CountFields(defs);
    const char* base = reinterpret_cast<const char*>(&fresh);
    std::set<const void*> seen;
    for (int i = 0; i < count; ++i)
    {
        const char* p = static_cast<const char*>(fresh.GetFieldAddress(i));
        ASSERT_NE(p, nullptr) << "field " << i;
        EXPECT_TRUE(seen.insert(p).second) << "field " << i << " shares an address";
        // Each value lies inside the record object and the fields come in definition order.
        EXPECT_GE(p, base);
        if (i > 0)
        {
            EXPECT_GT(p, static_cast<const char*>(fresh.GetFieldAddress(i - 1))) << i;
        }
        // The address is that of a member of the field type's member type: aligned as it,
        // and the member ends before the next field begins.
        const std::pair<size_t, size_t> layout = MemberLayout(defs[i].m_eType);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % layout.second, 0u)
            << "field " << i << " (" << defs[i].m_pszName << ") is misaligned for its type";
        if (i + 1 < count)
        {
            const char* following = static_cast<const char*>(fresh.GetFieldAddress(i + 1));
            EXPECT_LE(p + layout.first, following) << "field " << i << " (" << defs[i].m_pszName
                                                   << ") is smaller than its type's member";
        }
    }
    EXPECT_EQ(fresh.GetFieldAddress(count), nullptr);

    // Defaults: a filled clone cleared field by field equals the fresh record, save the
    // fields that start non-empty.
    std::unique_ptr<TRecordBase> cleared(fresh.Clone());
    FillRecord(defs, *cleared, 3);
    CTable::ClearRecord(defs, cleared.get());
    for (int i = 0; i < count; ++i)
    {
        const bool same =
            SameField(defs[i].m_eType, fresh.GetFieldAddress(i), cleared->GetFieldAddress(i));
        const bool listed = std::find(nonEmptyDefaults.begin(), nonEmptyDefaults.end(), i) !=
                            nonEmptyDefaults.end();
        EXPECT_EQ(same, !listed) << "default of field " << i << " (" << defs[i].m_pszName << ")";
    }

    std::unique_ptr<TRecordBase> a(fresh.Clone());
    std::unique_ptr<TRecordBase> b(fresh.Clone());
    FillRecord(defs, *a, 1);
    FillRecord(defs, *b, 2);
    for (int i = 0; i < count; ++i)
        EXPECT_FALSE(SameField(defs[i].m_eType, a->GetFieldAddress(i), b->GetFieldAddress(i)))
            << "field " << i << " keeps no value of its own";
    std::unique_ptr<TRecordBase> clone(a->Clone());
    EXPECT_EQ(FirstDifference(defs, *a, *clone), -1);
    b->CopyFrom(a.get());
    EXPECT_EQ(FirstDifference(defs, *a, *b), -1);
    // The copy is deep: changing the source afterwards leaves the copy alone.
    FillRecord(defs, *a, 5);
    EXPECT_EQ(FirstDifference(defs, *clone, *b), -1);
    EXPECT_EQ(FirstDifference(defs, *a, *b), 0);
}

} // namespace TARNIX::VDB::TEST
