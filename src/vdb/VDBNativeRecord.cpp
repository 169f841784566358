#include "vdb/VDBNativeRecord.h"

#include <cstring>

#include "vcm/VCMBinaryData.h"
#include "vcm/VCMBuffer.h"
#include "vcm/VCMDigest.h"
#include "vcm/VCMDirectoryData.h"
#include "vcm/VCMDirectoryData2.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMIntegration.h"
#include "vcm/VCMInvariant.h"
#include "vcm/VCMProperties.h"
#include "vcm/VCMTimestamp.h"
#include "vdb/VDBException.h"

namespace TARNIX::VDB
{

using VCM::CDataBuffer;
using VCM::CString;

CNativeSchema::CNativeSchema(const CTable& table) : m_strTable(table.GetFileDef()->m_pszName)
{
    const TFieldDef* fields = table.GetFieldDefs();
    for (int i = 0; fields && fields[i].m_pszName; ++i)
        m_aFields.push_back(
            {CString(fields[i].m_pszName), fields[i].m_eType, fields[i].m_nOptions});
    const TIndexDef* indexes = table.GetIndexDefs();
    int count = CTable::CountIndexes(indexes);
    for (int i = 0; i < count; ++i)
    {
        TIndex index;
        index.m_bDuplicates = indexes[i].m_bDuplicates;
        // A declared index has 1 to 10 key fields (a revision store's name parts of its key,
        // not fields).
        TARNIX_INVARIANT(indexes[i].m_nFieldCount >= 1 &&
                         indexes[i].m_nFieldCount <= INDEX_MAX_FIELDS);
        for (int k = 0; k < indexes[i].m_nFieldCount && k < INDEX_MAX_FIELDS; ++k)
            index.m_anFields.push_back(indexes[i].m_anFields[k]);
        m_aIndexes.push_back(index);
    }
}

CNativeSchema::CNativeSchema(const CString& tableName, const VCM::CArray<TFieldDetails>& fields,
                             const VCM::CArray<TIndexDetails>& indexes)
    : m_strTable(tableName)
{
    for (int i = 0; i < fields.GetSize(); ++i)
        m_aFields.push_back(
            {fields.GetAt(i).m_strName, fields.GetAt(i).m_eType, fields.GetAt(i).m_nOptions});
    for (int i = 0; i < indexes.GetSize(); ++i)
    {
        TIndex index;
        index.m_bDuplicates = indexes.GetAt(i).m_bDuplicates;
        for (int k = 0; k < indexes.GetAt(i).m_anFields.GetSize(); ++k)
        {
            short field = indexes.GetAt(i).m_anFields.GetAt(k);
            if (field < 0 || field >= GetFieldCount())
            {
                CString text;
                text.DoFormatUnicode(L"Index %d names field %d, but the table has %d fields", i,
                                     static_cast<int>(field), GetFieldCount());
                throw EDatabaseError(tableName, text);
            }
            index.m_anFields.push_back(field);
        }
        m_aIndexes.push_back(index);
    }
}

void CNativeSchema::EncodeRecord(const TRecordBase& record, CDataBuffer& data) const
{
    data.Reset();
    // The record holds one value per field of the schema (none for codes that encode as
    // nothing) and none past the last.
    TARNIX_INVARIANT(record.GetFieldAddress(GetFieldCount()) == nullptr);
    for (int i = 0; i < GetFieldCount(); ++i)
    {
        const void* p = record.GetFieldAddress(i);
        TARNIX_INVARIANT(p || m_aFields[static_cast<size_t>(i)].m_eType > FieldTypeLastDeclarable);
        if (!p)
            continue;
        switch (m_aFields[static_cast<size_t>(i)].m_eType)
        {
        case Int8:
            data.Add(*static_cast<const char*>(p));
            break;
        case UInt8:
            data.Add(*static_cast<const unsigned char*>(p));
            break;
        case UInt16:
            data.Add(*static_cast<const unsigned short*>(p));
            break;
        case UInt32:
            data.Add(*static_cast<const unsigned int*>(p));
            break;
        case String1:
        case String2:
        case String4:
        {
            const CString& text = *static_cast<const CString*>(p);
            TFieldType type = m_aFields[static_cast<size_t>(i)].m_eType;
            try
            {
                if (type == String1)
                    data.AddString1(text);
                else if (type == String2)
                    data.AddString2(text);
                else
                    data.AddString4(text);
            }
            catch (const VCM::EBufferSizeError&)
            {
                int maximum = type == String1 ? 0xFF : 0xFFFF;
                throw EStringFieldTooLong(
                    m_strTable, m_aFields[static_cast<size_t>(i)].m_strName, maximum,
                    static_cast<int>(VCM::BufferUtf8Length(text.wc_str(), text.length())));
            }
            break;
        }
        case UInt32Array:
            data.Add(*static_cast<const VCM::CArray<unsigned int>*>(p));
            break;
        case Binary:
            data.Add(*static_cast<const VCM::CBinaryData*>(p));
            break;
        case SHA1:
            data.AddSHA1(static_cast<const unsigned char*>(p));
            break;
        case Directory:
        case Directory2:
            // The listing saves its pending item changes before it hands out its bytes.
            data.Add(*const_cast<VCM::CDirectoryDataCmn*>(
                m_aFields[static_cast<size_t>(i)].m_eType == Directory
                    ? static_cast<const VCM::CDirectoryDataCmn*>(
                          static_cast<const VCM::CDirectoryData*>(p))
                    : static_cast<const VCM::CDirectoryDataCmn*>(
                          static_cast<const VCM::CDirectoryData2*>(p))));
            break;
        case Timestamp:
            data.Add(*static_cast<const VCM::CTimestamp*>(p));
            break;
        case FilePath:
            data.Add(*static_cast<const VCM::CFilePath*>(p));
            break;
        case Properties:
            data.Add(*static_cast<const VCM::CProperties*>(p));
            break;
        case Identity:
            data.Add(*static_cast<const VCM::CIdentity*>(p));
            break;
        case Integrations:
        {
            const VCM::TIntegrations& list = *static_cast<const VCM::TIntegrations*>(p);
            data.Add(static_cast<unsigned int>(list.GetSize()));
            for (int k = 0; k < list.GetSize(); ++k)
            {
                const VCM::TIntegration& one = list.GetAt(k);
                data.Add(one.m_nStreamID);
                data.Add(one.m_nFileID);
                data.Add(one.m_nRevision);
                data.Add(one.m_arrExtraRevisions);
            }
            break;
        }
        default:
            break;
        }
    }
}

void CNativeSchema::DecodeRecord(CDataBuffer& data, TRecordBase& record) const
{
    data.Rewind();
    TARNIX_INVARIANT(record.GetFieldAddress(GetFieldCount()) == nullptr);
    for (int i = 0; i < GetFieldCount(); ++i)
    {
        void* p = record.GetFieldAddress(i);
        TARNIX_INVARIANT(p || m_aFields[static_cast<size_t>(i)].m_eType > FieldTypeLastDeclarable);
        if (!p)
            continue;
        switch (m_aFields[static_cast<size_t>(i)].m_eType)
        {
        case Int8:
            data.Get(*static_cast<char*>(p));
            break;
        case UInt8:
            data.Get(*static_cast<unsigned char*>(p));
            break;
        case UInt16:
            data.Get(*static_cast<unsigned short*>(p));
            break;
        case UInt32:
            data.Get(*static_cast<unsigned int*>(p));
            break;
        case String1:
            data.GetString1(*static_cast<CString*>(p));
            break;
        case String2:
            data.GetString2(*static_cast<CString*>(p));
            break;
        case String4:
            data.GetString4(*static_cast<CString*>(p));
            break;
        case UInt32Array:
            data.Get(*static_cast<VCM::CArray<unsigned int>*>(p));
            break;
        case Binary:
            data.Get(*static_cast<VCM::CBinaryData*>(p));
            break;
        case SHA1:
            data.GetSHA1(static_cast<unsigned char*>(p));
            break;
        case Directory:
            data.Get(*static_cast<VCM::CDirectoryData*>(p));
            break;
        case Directory2:
            data.Get(*static_cast<VCM::CDirectoryData2*>(p));
            break;
        case Timestamp:
            data.Get(*static_cast<VCM::CTimestamp*>(p));
            break;
        case FilePath:
            data.Get(*static_cast<VCM::CFilePath*>(p));
            break;
        case Properties:
            data.Get(*static_cast<VCM::CProperties*>(p));
            break;
        case Identity:
            data.Get(*static_cast<VCM::CIdentity*>(p));
            break;
        case Integrations:
            data.Get(*static_cast<VCM::TIntegrations*>(p));
            break;
        default:
            break;
        }
    }
}

bool CNativeSchema::AddKeyField(const TField& field, const void* p, CDataBuffer& key) const
{
    bool sparse = (field.m_nOptions & FIELD_SPARSE) != 0;
    switch (field.m_eType)
    {
    case Int8:
    case UInt8:
    {
        unsigned char v = *static_cast<const unsigned char*>(p);
        key.Add(v);
        return !(sparse && v == 0);
    }
    case UInt16:
    {
        unsigned short v = *static_cast<const unsigned short*>(p);
        key.Add(v);
        return !(sparse && v == 0);
    }
    case UInt32:
    {
        unsigned int v = *static_cast<const unsigned int*>(p);
        key.Add(v);
        return !(sparse && v == 0);
    }
    case String1:
    {
        CString text = *static_cast<const CString*>(p);
        if (field.m_nOptions & FIELD_CASE_INSENSITIVE)
            text = CString(text.Lower());
        size_t n = VCM::BufferUtf8Length(text.wc_str(), text.length());
        if (n > CDataBuffer::kMaxKeyText)
            throw EStringFieldTooLong(m_strTable, field.m_strName,
                                      static_cast<int>(CDataBuffer::kMaxKeyText),
                                      static_cast<int>(n));
        key.AddStringKey(text);
        return !(sparse && text.empty());
    }
    case Binary:
    {
        const VCM::CBinaryData& block = *static_cast<const VCM::CBinaryData*>(p);
        key.Add(block);
        return !(sparse && block.GetSize() == 0);
    }
    case SHA1:
        key.AddSHA1(static_cast<const unsigned char*>(p));
        return true;
    case Identity:
    {
        const VCM::CIdentity& id = *static_cast<const VCM::CIdentity*>(p);
        key.Add(id);
        return !(sparse && id.IsEmpty());
    }
    case Timestamp:
    {
        const VCM::CTimestamp& time = *static_cast<const VCM::CTimestamp*>(p);
        key.Add(time);
        return !(sparse && time.IsZero());
    }
    default:
        return true;
    }
}

bool CNativeSchema::BuildKey(int index, const TRecordBase& record, CDataBuffer& key, int fieldCount,
                             bool sparse) const
{
    key.Reset();
    const TIndex& def = GetIndex(index);
    size_t count = def.m_anFields.size();
    if (fieldCount >= 0 && static_cast<size_t>(fieldCount) < count)
        count = static_cast<size_t>(fieldCount);
    bool has = true;
    for (size_t k = 0; k < count; ++k)
    {
        int field = def.m_anFields[k];
        const void* p = record.GetFieldAddress(field);
        if (!p || field >= GetFieldCount())
            continue;
        if (!AddKeyField(m_aFields[static_cast<size_t>(field)], p, key))
            has = false;
    }
    return has || !sparse || index == 0;
}

void CNativeSchema::CheckKeyLength(int index, const CDataBuffer& key) const
{
    size_t limit = NATIVE_MAX_KEY - (GetIndex(index).m_bDuplicates ? NATIVE_DUP_SUFFIX : 0);
    if (key.GetLength() <= limit)
        return;
    CString text;
    text.DoFormatUnicode(L"The key of index %d is %d bytes long; at most %d bytes can be stored",
                         index, static_cast<int>(key.GetLength()), static_cast<int>(limit));
    throw EDatabaseError(m_strTable, text);
}

CSchemaRecord::CSchemaRecord(const CNativeSchema& schema)
{
    for (int i = 0; i < schema.GetFieldCount(); ++i)
    {
        TValue value;
        switch (schema.GetField(i).m_eType)
        {
        case Int8:
            value.emplace<char>(0);
            break;
        case UInt8:
            value.emplace<unsigned char>(0);
            break;
        case UInt16:
            value.emplace<unsigned short>(0);
            break;
        case UInt32:
            value.emplace<unsigned int>(0);
            break;
        case String1:
        case String2:
        case String4:
            value.emplace<CString>();
            break;
        case UInt32Array:
            value.emplace<VCM::CArray<unsigned int>>();
            break;
        case Binary:
            value.emplace<VCM::CBinaryData>();
            break;
        case SHA1:
            value.emplace<std::array<unsigned char, 20>>().fill(0);
            break;
        case Directory:
            value.emplace<VCM::CDirectoryData>();
            break;
        case Timestamp:
            value.emplace<VCM::CTimestamp>().SetZero();
            break;
        case FilePath:
            value.emplace<VCM::CFilePath>();
            break;
        case Properties:
            value.emplace<VCM::CProperties>();
            break;
        case Identity:
            value.emplace<VCM::CIdentity>();
            break;
        case Integrations:
            value.emplace<VCM::TIntegrations>();
            break;
        case Directory2:
            value.emplace<VCM::CDirectoryData2>();
            break;
        default:
            break;
        }
        m_aValues.push_back(std::move(value));
    }
}

void* CSchemaRecord::GetFieldAddress(int field)
{
    if (field < 0 || static_cast<size_t>(field) >= m_aValues.size())
        return nullptr;
    TValue& value = m_aValues[static_cast<size_t>(field)];
    if (std::holds_alternative<std::monostate>(value))
        return nullptr;
    if (auto* digest = std::get_if<std::array<unsigned char, 20>>(&value))
        return digest->data();
    return std::visit([](auto& v) -> void* { return &v; }, value);
}

} // namespace TARNIX::VDB
