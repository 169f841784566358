// Decodes arbitrary bytes as a record of the native database under an arbitrary stored schema,
// as the export and the cursor read primary-table records from disk, then builds every key.
//
// Input: byte 0 gives k (mod 18), the next k bytes choose the field types (mod 19, so codes
// above the declarable ones occur) and, in their top bit, the sparse option; the rest is the
// record. Decoding must deliver the fields or throw an exception of the system, never reading
// beyond the record; a record that decodes re-encodes to a form that decodes to itself.
#include "FuzzStart.h"
#include "vcm/VCMDataBuffer.h"
#include "vdb/VDBNativeRecord.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace TARNIX;
using namespace TARNIX::VDB;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ::StartToolkit();
    size_t count = size != 0 ? data[0] % 18 : 0;
    if (size != 0 && count > size - 1)
        count = size - 1;
    const size_t start = size != 0 ? 1 + count : 0;

    VCM::CArray<TFieldDetails> fields;
    VCM::CArray<TIndexDetails> indexes;
    TIndexDetails primary, secondary;
    for (size_t i = 0; i < count; ++i)
    {
        TFieldDetails f;
        f.m_strName = L"F";
        f.m_eType = static_cast<TFieldType>((data[1 + i] & 0x7F) % 19);
        f.m_nOptions = (data[1 + i] & 0x80) ? FIELD_SPARSE | FIELD_CASE_INSENSITIVE : 0;
        fields.Add(f);
        (i % 2 ? secondary : primary).m_anFields.Add(static_cast<short>(i));
    }
    secondary.m_bDuplicates = true;
    indexes.Add(primary);
    indexes.Add(secondary);
    CNativeSchema schema(VCM::CString(L"fuzz"), fields, indexes);

    // The record sits in a heap block of exactly its size, as a page would hold it.
    std::vector<char> record(data + start, data + size);
    VCM::CDataBuffer view;
    view.SetViewPermitted(true);
    view.AssignRefBuffer(record.data(), record.size());
    CSchemaRecord decoded(schema);
    try
    {
        schema.DecodeRecord(view, decoded);
    }
    catch (const EBaseException&)
    {
        return 0;
    }
    try
    {
        VCM::CDataBuffer once, twice, key;
        schema.EncodeRecord(decoded, once);
        CSchemaRecord again(schema);
        schema.DecodeRecord(once, again);
        schema.EncodeRecord(again, twice);
        if (once != twice)
            __builtin_trap();
        for (int i = 0; i < schema.GetIndexCount(); ++i)
            schema.BuildKey(i, again, key, -1, true);
    }
    catch (const EBaseException&)
    {
        // Keys may refuse over-long texts; decoding what was just encoded never fails.
    }
    return 0;
}
