// Column values of the SQLite storage come from files on disk that anyone with access to the
// workspace can change. Reading any blob or text as any field type must stay inside the value
// and report damage only by EDatabaseError.
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "vcm/VCMArray.h"
#include "vcm/VCMBinaryData.h"
#include "vcm/VCMDigest.h"
#include "vcm/VCMDirectoryData.h"
#include "vcm/VCMDirectoryData2.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMIntegration.h"
#include "vcm/VCMProperties.h"
#include "vcm/VCMTimestamp.h"
#include "vdb/VDBException.h"
#include "vdb/VDBSQLiteQuery.h"

using namespace TARNIX;
using namespace TARNIX::VDB;

namespace
{

void ReadAs(CQuery& q, TFieldType type)
{
    VCM::CArray<unsigned int> array;
    VCM::CBinaryData binary;
    VCM::CDirectoryData dir;
    VCM::CDirectoryData2 dir2;
    VCM::CTimestamp stamp;
    VCM::CFilePath path;
    VCM::CProperties props;
    VCM::CIdentity identity;
    VCM::TIntegrations integrations;
    VCM::CString text;
    unsigned char digest[32] = {};
    long long number = 0;
    void* target = &number;
    switch (type)
    {
    case String1:
    case String2:
    case String4:
        target = &text;
        break;
    case UInt32Array:
        target = &array;
        break;
    case Binary:
        target = &binary;
        break;
    case SHA1:
    case SHA256:
        target = digest;
        break;
    case Directory:
        target = &dir;
        break;
    case Directory2:
        target = &dir2;
        break;
    case Timestamp:
        target = &stamp;
        break;
    case FilePath:
        target = &path;
        break;
    case Properties:
        target = &props;
        break;
    case Identity:
        target = &identity;
        break;
    case Integrations:
        target = &integrations;
        break;
    default:
        break;
    }
    try
    {
        q.GetColumnData(0, type, target);
        q.GetColumnData(1, type, target);
        if (type == Directory)
            dir.GetItemCount();
        if (type == Directory2)
        {
            dir2.GetData();
            dir2.GetStartPosition();
        }
    }
    catch (const EDatabaseError&)
    {
    }
    catch (const VCM::EDirectoryDataError&)
    {
        // A listing taken in whole is checked when its items are read.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static sqlite3* db = []
    {
        sqlite3* opened = nullptr;
        sqlite3_open_v2(":memory:", &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        return opened;
    }();
    CQuery q;
    q.Prepare(nullptr, db, L"SELECT CAST(?1 AS BLOB), CAST(?1 AS TEXT)");
    VCM::CBinaryData input;
    input.SetData(data, size);
    q.SetParameterData(1, Binary, &input);
    if (!q.MoveNext())
        return 0;
    for (unsigned int type = 0; type <= static_cast<unsigned int>(SHA256); ++type)
        ReadAs(q, static_cast<TFieldType>(type));

    // A timestamp text of plain ASCII reads as the general parser reads it.
    bool ascii = size > 0;
    for (size_t i = 0; i < size && ascii; ++i)
        ascii = data[i] > 0 && data[i] < 0x80;
    if (ascii)
    {
        VCM::CTimestamp read;
        q.GetColumnData(1, Timestamp, &read);
        VCM::CTimestamp parsed;
        const VCM::CString text(wxString::FromAscii(reinterpret_cast<const char*>(data), size));
        if (!parsed.ParseXMLDateTime(text, false))
            parsed.SetZero();
        if (!(read == parsed))
            std::abort();
    }
    return 0;
}
