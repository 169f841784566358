/*
 * Tests the records of a native table by decoding them and throwing the values away: what cannot
 * be read shows itself as an exception, which becomes a report line. CheckTableSchema fills
 * m_fields first, and CheckRecordData then reads a record in that field order, so the list has to
 * belong to the table being walked. Both methods catch EBaseException themselves, so damage in one
 * record does not end the check.
 */
#include "vdb/VDBNativeChecker.h"

#include "vcm/VCMBinaryData.h"
#include "vcm/VCMDataBuffer.h"
#include "vcm/VCMDigest.h"
#include "vcm/VCMDirectoryData.h"
#include "vcm/VCMDirectoryData2.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMIntegration.h"
#include "vcm/VCMProperties.h"
#include "vcm/VCMTimestamp.h"
#include "vdb/VDBNativeDatabase.h"

namespace TARNIX::VDB
{

CNativeDatabaseChecker::CNativeDatabaseChecker() = default;

CNativeDatabaseChecker::~CNativeDatabaseChecker() = default;

void CNativeDatabaseChecker::CheckTableSchema(const VCM::CString&, unsigned int rootPage)
{
    try
    {
        ReadNativeSchema(GetDatabase(), rootPage, m_fields, nullptr);
    }
    catch (const EBaseException& e)
    {
        // The fields read before the damaged record still serve.
        OutputError(L"Handled exception whilst reading the schema: %s", e.GetErrorMessage());
    }
    // Reached after a caught exception too: if reading fails before the first field, both messages
    // are reported.
    if (m_fields.GetCount() == 0)
        OutputError(L"No schema information for table!");
}

// Returns 0 for a good record, 2 when a string holds a forbidden character and 1 when reading
// failed. A failure after a bad string turns 2 into 1, though both are reported. An empty field
// list reads nothing and gives 0.
int CNativeDatabaseChecker::CheckRecordData(VCM::CDataBuffer& record)
{
    int result = 0;
    // The fields are read from the start, wherever an earlier reader left the position.
    record.Rewind();
    try
    {
        for (int f = 0; f < m_fields.GetCount(); ++f)
        {
            VCM::CString text;
            bool isString = false;
            switch (m_fields[f].m_eType)
            {
            case Int8:
            {
                char value;
                record.Get(value);
                break;
            }
            case UInt8:
            {
                unsigned char value;
                record.Get(value);
                break;
            }
            case UInt16:
            {
                unsigned short value;
                record.Get(value);
                break;
            }
            case UInt32:
            {
                unsigned int value;
                record.Get(value);
                break;
            }
            case String1:
                record.GetString1(text);
                isString = true;
                break;
            case String2:
                record.GetString2(text);
                isString = true;
                break;
            case String4:
                record.GetString4(text);
                isString = true;
                break;
            case UInt32Array:
            {
                VCM::CArray<unsigned int> values;
                record.Get(values);
                break;
            }
            case Binary:
            {
                VCM::CBinaryData block;
                record.Get(block);
                break;
            }
            case SHA1:
            {
                unsigned char digest[20];
                record.GetSHA1(digest);
                break;
            }
            case Directory:
            {
                VCM::CDirectoryData listing;
                record.Get(listing);
                break;
            }
            case Timestamp:
            {
                VCM::CTimestamp time;
                record.Get(time);
                break;
            }
            case FilePath:
            {
                VCM::CFilePath path;
                record.Get(path);
                break;
            }
            case Properties:
            {
                VCM::CProperties properties;
                record.Get(properties);
                break;
            }
            case Identity:
            {
                VCM::CIdentity identity;
                record.Get(identity);
                break;
            }
            case Integrations:
            {
                VCM::TIntegrations integrations;
                record.Get(integrations);
                break;
            }
            case Directory2:
            {
                VCM::CDirectoryData2 listing;
                record.Get(listing);
                break;
            }
            default:
                // The position does not move, so the next field is read from the same place.
                break;
            }
            // A bad string has still been read to its end, so the fields after it can be decoded;
            // the 2 stays even if they are fine.
            if (isString && !CheckStringValid(text))
            {
                OutputError(L"Invalid string value");
                result = 2;
            }
        }
    }
    catch (const EBaseException& e)
    {
        // After a failed read the start of the next field is unknown, so the remaining fields are
        // not tried.
        OutputError(L"Handled exception whilst checking record data: %s", e.GetErrorMessage());
        result = 1;
    }
    return result;
}

} // namespace TARNIX::VDB
