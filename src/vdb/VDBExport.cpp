/*
 * Copies a whole database into another, table by table, through the export peers of the source and
 * the import peers of the destination. CopyDatabase drives the walk under one transaction of the
 * destination, which is committed only after the last table. Record tables have their names and
 * schema checked first, then each row is decoded and replayed field by field; revision stores are
 * copied as hashed fragments or as plain streams, depending on what both sides support.
 */
#include "vdb/VDBExport.h"

#include <memory>

#include "vcm/VCMDataBuffer.h"
#include "vdb/VDBDBReadStream.h"
#include "vdb/VDBDBWriteStream.h"
#include "vdb/VDBDatabase.h"
#include "vdb/VDBException.h"
#include "vdb/VDBNativeRecord.h"
#include "vdb/VDBTransaction.h"

namespace TARNIX::VDB
{

using VCM::CDataBuffer;
using VCM::CString;

// Accepts 1 to 128 ASCII characters: letters and underscores anywhere, digits and '$' only after
// the first position. So "a$1" passes, while "1a", "a-b" and a name of 129 characters fail.
bool IsValidStoredName(const CString& name)
{
    if (name.empty() || name.length() > 128)
        return false;
    for (size_t i = 0; i < name.length(); ++i)
    {
        wchar_t c = name[i];
        bool letter = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || c == L'_';
        bool later = (c >= L'0' && c <= L'9') || c == L'$';
        if (!letter && (i == 0 || !later))
            return false;
    }
    return true;
}

void CheckImportSchema(const CString& name, const VCM::CArray<TFieldDetails>& fields,
                       const VCM::CArray<TIndexDetails>& indexes)
{
    CString text;
    // The prefixes are compared in lower case, so "SQLite_x" is refused just like "sqlite_x".
    CString lower = name.Lower();
    // The engines' own tables (schema rows, journals) are never the target of an import.
    if (!IsValidStoredName(name) || lower.StartsWith(L"sqlite_") || lower.StartsWith(L"tarnix_"))
        text.DoFormatUnicode(L"Refused to import a table named '%s'", name);
    // A refused table name leaves text non-empty and skips this loop, and the first bad field ends
    // it, so the error reports the first problem found.
    for (int i = 0; text.empty() && i < fields.GetSize(); ++i)
        if (!IsValidStoredName(fields.GetAt(i).m_strName))
            text.DoFormatUnicode(L"Refused to import field %d named '%s'", i,
                                 fields.GetAt(i).m_strName);
    if (!text.empty())
        throw EDatabaseError(CString(L"<none>"), text);
    // The schema's own check: every index names existing fields.
    CNativeSchema(name, fields, indexes);
}

// Decodes one stored row with the source's schema and hands its values to the peer in schema
// order, between BeginAddRecord and EndAddRecord. The casts rely on GetFieldAddress returning
// storage of the type that the field's m_eType names, so a new field type needs a matching case
// here.
void ImportRecord(const CNativeSchema& schema, CDataBuffer& data, CTableImportPeer& peer)
{
    CSchemaRecord record(schema);
    schema.DecodeRecord(data, record);
    peer.BeginAddRecord();
    for (int i = 0; i < schema.GetFieldCount(); ++i)
    {
        void* p = record.GetFieldAddress(i);
        if (!p)
            continue;
        switch (schema.GetField(i).m_eType)
        {
        case Int8:
            peer.AddInt8Field(*static_cast<char*>(p));
            break;
        case UInt8:
            peer.AddUInt8Field(*static_cast<unsigned char*>(p));
            break;
        case UInt16:
            peer.AddUInt16Field(*static_cast<unsigned short*>(p));
            break;
        case UInt32:
            peer.AddUInt32Field(*static_cast<unsigned int*>(p));
            break;
        case String1:
            peer.AddString1Field(*static_cast<CString*>(p));
            break;
        case String2:
            peer.AddString2Field(*static_cast<CString*>(p));
            break;
        case String4:
            peer.AddString4Field(*static_cast<CString*>(p));
            break;
        case UInt32Array:
            peer.AddUInt32Array(*static_cast<VCM::CArray<unsigned int>*>(p));
            break;
        case Binary:
            peer.AddBinaryField(*static_cast<VCM::CBinaryData*>(p));
            break;
        case SHA1:
            peer.AddSHA1Field(static_cast<unsigned char*>(p));
            break;
        case Directory:
            peer.AddDirectoryField(*static_cast<VCM::CDirectoryData*>(p));
            break;
        case Timestamp:
            peer.AddTimestampField(*static_cast<VCM::CTimestamp*>(p));
            break;
        case FilePath:
            peer.AddFilePathField(*static_cast<VCM::CFilePath*>(p));
            break;
        case Properties:
            peer.AddPropertiesField(*static_cast<VCM::CProperties*>(p));
            break;
        case Identity:
            peer.AddIdentityField(*static_cast<VCM::CIdentity*>(p));
            break;
        case Integrations:
            peer.AddIntegrationsField(*static_cast<VCM::TIntegrations*>(p));
            break;
        case Directory2:
            peer.AddDirectory2Field(*static_cast<VCM::CDirectoryData2*>(p));
            break;
        default:
            break;
        }
    }
    peer.EndAddRecord();
}

namespace
{

void CopyStream(VFH::CDBReadStream& from, VFH::CDBWriteStream& to)
{
    unsigned char buffer[8192];
    for (;;)
    {
        size_t n = from.Read(buffer, sizeof buffer);
        if (n == 0)
            break;
        to.Write(buffer, n);
    }
}

// Returns the number of items copied, whose meaning depends on the path taken: rows for a record
// table, fragment references for a hashed store, revisions otherwise. The schema is used for
// record tables only.
long long CopyTable(const CString& name, TTableType type, CTableExportPeer& from,
                    CTableImportPeer& to, const CNativeSchema& schema)
{
    long long count = 0;
    if (type == TableTypeRecords)
    {
        CDataBuffer data;
        for (bool more = from.GetFirstRecord(data); more; more = from.GetNextRecord(data))
        {
            ImportRecord(schema, data, to);
            ++count;
        }
        return count;
    }
    // Fragments can be passed on as they are only when both peers work with hashes; if just one
    // does, the content goes through the stream path below.
    if (from.UsesDataHashing() && to.UsesDataHashing())
    {
        unsigned int file, stream, revision, fragment, length, references;
        unsigned short kind;
        VCM::TSHA256Digest hash;
        VCM::CBinaryData bytes;
        while (from.GetNextFragRef(file, stream, revision, fragment, hash, length))
        {
            to.ProcessFragRefRecord(file, stream, revision, fragment, hash, length);
            ++count;
        }
        // Runs after all references have been passed on. Fragments are not added to the count, so
        // 5 references sharing 2 fragments count as 5.
        while (from.GetNextFragment(hash, kind, bytes, references))
            to.ProcessFragment(hash, kind, references, bytes);
        return count;
    }
    unsigned int file = 0, stream = 0, revision = 0;
    VFH::CDBReadStream* raw = nullptr;
    for (bool more = from.GetFirstBinRecord(file, stream, revision, raw);;
         more = from.GetNextBinRecord(file, stream, revision, raw))
    {
        // Ownership is taken before the end test, so a stream handed out together with a false
        // result is freed too. Each source stream is also destroyed before the next revision is
        // requested.
        std::unique_ptr<VFH::CDBReadStream> content(raw);
        raw = nullptr;
        if (!more)
            break;
        std::unique_ptr<VFH::CDBWriteStream> out(to.AddBinData(file, stream, revision));
        if (!out)
        {
            CString text;
            text.DoFormatUnicode(L"Cannot store revision %u of file %u in stream %u", revision,
                                 file, stream);
            throw EDatabaseError(name, text);
        }
        CopyStream(*content, *out);
        // Closing explicitly, not just through the destructors, lets an exception thrown by Close
        // reach CopyDatabase before the revision is counted.
        out->Close();
        content->Close();
        ++count;
    }
    return count;
}

} // namespace

TCopyStats CopyDatabase(CDatabase& source, CDatabase& destination)
{
    TCopyStats stats;
    CTransaction txn(&destination, 60000);
    __POSITION* pos = nullptr;
    CString name;
    TTableType type = TableTypeRecords;
    VCM::CArray<TFieldDetails> fields;
    VCM::CArray<TIndexDetails> indexes;
    CTableExportPeer* raw = nullptr;
    try
    {
        while (source.GetNextExportTable(pos, name, type, raw, fields, indexes, true))
        {
            // The peer belongs to this iteration from here on. It is declared before the import
            // peer and so outlives it, as locals are destroyed in reverse order.
            std::unique_ptr<CTableExportPeer> from(raw);
            raw = nullptr;
            // Revision stores carry no records, so their description is the engine's own.
            CNativeSchema schema;
            // A revision store skips the name check and leaves the schema empty, which CopyTable
            // never reads for that type.
            if (type == TableTypeRecords)
            {
                CheckImportSchema(name, fields, indexes);
                schema = CNativeSchema(name, fields, indexes);
            }
            std::unique_ptr<CTableImportPeer> to(destination.BeginImportTable(
                &txn, name, type, fields, indexes, from->UsesAutoIncKey(), from->GetNextAutoInc()));
            if (!to)
                throw EDatabaseError(name, CString(L"The destination cannot import the table"));
            stats.m_nRecords += CopyTable(name, type, *from, *to, schema);
            to->Close();
            ++stats.m_nTables;
        }
    }
    catch (...)
    {
        // The walk is run to its end, so that the source releases its position.
        while (pos)
        {
            // Peers obtained while running out the walk are deleted unused; the walk variables may
            // be overwritten since nothing reads them afterwards.
            CTableExportPeer* rest = nullptr;
            try
            {
                source.GetNextExportTable(pos, name, type, rest, fields, indexes, true);
            }
            catch (const EBaseException&)
            {
                // A source that fails again is left as it is rather than asked forever.
                break;
            }
            delete rest;
        }
        // Rethrows the error that stopped the copy, not one caught while the walk was being
        // finished.
        throw;
    }
    // Reached only when the walk ended without an exception, so the statistics are returned only
    // for a committed copy.
    txn.Commit();
    return stats;
}

} // namespace TARNIX::VDB
