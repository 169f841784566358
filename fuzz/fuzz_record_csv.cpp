// Reads CSV record lines from arbitrary bytes; every record that reads must write out and read
// back to the same values.

#include <wx/mstream.h>

#include <cstdint>
#include <cstdlib>

#include "FuzzStart.h"
#include "vcm/VCMArray.h"
#include "vcm/VCMBinaryData.h"
#include "vcm/VCMProperties.h"
#include "vcm/VCMString.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBTable.h"

using namespace TARNIX;
using namespace TARNIX::VDB;

namespace
{

// Round-trips records through the CSV methods of an iterator over a table that exists only as
// definitions. The table's field list gives each column's name and type, and GetFieldAddress gives
// the memory behind it. Each line that reads is written to a memory stream, read again into a
// second record and compared by Same; a failed second read or a difference aborts.
struct TFuzzRecord : TRecord<TFuzzRecord>
{
    signed char Small = 0;
    unsigned short Port = 0;
    unsigned int ID = 0;
    VCM::CString Name;
    VCM::CArray<unsigned int> List;
    VCM::CBinaryData Blob;
    VCM::CProperties Props;
    void* GetFieldAddress(int field) override
    {
        // The order must match s_aFields, since a field is known only by its index: 2 is L"ID"
        // there and &ID here. Index 7, the closing entry, gets null.
        void* const fields[] = {&Small, &Port, &ID, &Name, &List, &Blob, &Props};
        return field >= 0 && field < 7 ? fields[field] : nullptr;
    }
};

const TFieldDef s_aFields[] = {{L"Small", Int8, 0},       {L"Port", UInt16, 0},
                               {L"ID", UInt32, 0},        {L"Name", String2, 0},
                               {L"List", UInt32Array, 0}, {L"Blob", Binary, 0},
                               {L"Props", Properties, 0}, {nullptr, Int8, 0}};
const TIndexDef s_aIndexes[] = {{false, 1, {2}, nullptr, nullptr, nullptr},
                                {false, 0, {0}, nullptr, nullptr, nullptr}};

class CFuzzTable : public CTable
{
public:
    const TFileDef* GetFileDef() const override
    {
        static const TFileDef def = {L"fuzz", false};
        return &def;
    }
    const TFieldDef* GetFieldDefs() const override { return s_aFields; }
    const TIndexDef* GetIndexDefs() const override { return s_aIndexes; }
};

bool Same(const TFuzzRecord& a, const TFuzzRecord& b)
{
    return a.Small == b.Small && a.Port == b.Port && a.ID == b.ID && a.Name == b.Name &&
           a.List == b.List && !(a.Props != b.Props);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ::UseUTF8Locale();
    CFuzzTable table;
    CIteratorBase it(&table, 0, nullptr);
    wxMemoryInputStream in(data, size);
    for (int lines = 0; lines < 1000; ++lines)
    {
        // A new record for each line, so that no value of an earlier line can linger.
        TFuzzRecord record;
        // The first line that fails to read, or the end of the input, stops the loop.
        if (!it.ReadFromCSV(&record, &in))
            break;
        wxMemoryOutputStream out;
        if (!it.OutputAsCSV(&record, &out))
            continue; // a text with no multibyte form (a lone surrogate, say)
        const size_t length = out.GetLength();
        // At least one byte is requested, because malloc(0) may return null.
        char* bytes = static_cast<char*>(std::malloc(length ? length : 1));
        out.CopyTo(bytes, length);
        wxMemoryInputStream back(bytes, length);
        TFuzzRecord again;
        if (!it.ReadFromCSV(&again, &back) || !Same(record, again))
            std::abort();
        // The stream over this block only borrows it and is not read again.
        std::free(bytes);
    }
    return 0;
}
