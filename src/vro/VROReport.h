#pragma once

// Report definitions and report templates as the report objects and the GUI pass them, and
// their forms on the wire (integers big-endian; strings and property lists in the message
// buffer's forms, vcm/VCMBuffer.h).
//
// Report record (body of every record message of the report list, of the reply to an add or
// update, and of the request of an add or update):
//
// | # | field            | written by the client             | read by the client              |
// |---|------------------|-----------------------------------|---------------------------------|
// | 1 | ID               | u32                               | u32                             |
// | 2 | IsFolder         | u8, 0 or 1                        | u8, non-zero is true            |
// | 3 | ParentID         | u32                               | u32                             |
// | 4 | Name             | string                            | string                          |
// | 5 | Description      | string                            | string                          |
// | 6 | old stream id    | u32 0, only to servers < 2005.4   | u32, only from servers < 2005.4,|
// |   |                  |                                   | discarded                       |
// | 7 | IssueViewID      | u32                               | u32                             |
// | 8 | Flags            | u32                               | u32                             |
// | 9 | FileExtension    | string                            | string                          |
// |10 | Params           | string                            | string                          |
// |11 | ParamType        | u16                               | u16                             |
// |12 | ParamFlags       | u32                               | u32                             |
// |13 | UserPermissions  | never written                     | u32                             |
// |14 | ExportType       | u8                                | u8 from servers >= 2005.1, else |
// |   |                  |                                   | absent and 0                    |
// |15 | Props            | property list                     | property list from servers      |
// |   |                  |                                   | >= 2005.4, else absent (default)|
//
// Template record (incoming message 1 of the template list):
//
// | # | field         | encoding                                                            |
// |---|---------------|---------------------------------------------------------------------|
// | 1 | ID            | u32                                                                 |
// | 2 | Type          | u8                                                                  |
// | 3 | Name          | string                                                              |
// | 4 | Description   | string                                                              |
// | 5 | Flags         | u32                                                                 |
// | 6 | ParamType     | u32 from servers >= 2005.1, else u8                                 |
// | 7 | ParamFlags    | u32                                                                 |
// | 8 | FileExtension | string                                                              |
// | 9 | ExportType    | u8 from servers >= 2005.1; absent from older ones and then 0        |
//
// A record shorter than its fields throws the message buffer's EBufferCorruption.

#include "vcm/VCMString.h"
#include "vdb/VDBException.h"
#include "vdb/VDBReportProperties.h"
#include "vdb/VDBServerTables.h"

namespace TARNIX::VCM
{
class CBuffer;
}

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VRO
{

// Rights in UserPermissions with a fixed meaning.
constexpr unsigned int kReportRightModify = 0x4;
constexpr unsigned int kReportRightDelete = 0x10;
constexpr unsigned int kReportRightPermissions = 0x20;

// One report or report folder of a repository's report tree.
struct TReport
{
    unsigned int ID = 0;                 // assigned by the server; the record key
    bool IsFolder = false;               // a folder of reports
    unsigned int ParentID = 0;           // containing folder; 0 is the top level
    VCM::CString Name;                   // display name; sort key and path component
    VCM::CString Description;            // free text
    unsigned int IssueViewID = 0;        // issue view of the data; 0 when none is fixed
    unsigned int Flags = 0;              // XML components the server puts in the data
    VCM::CString FileExtension;          // file-dialog filter offered when saving
    VCM::CString Params;                 // parameter text, opaque
    VDB::CReportProperties Props;        // parameters (VDBReportProperties.h)
    VDB::TReportParamType ParamType = 1; // parameter kind (fits 16 bits); 1: none
    unsigned int ParamFlags = 0;         // parameter details used
    unsigned int UserPermissions = 0;    // the user's rights, from the server only
    VDB::TReportRecord::ExportType ExportType = VDB::TReportRecord::EXPORT_STANDARD;
};

// The blueprint of reports.
struct TReportTemplate
{
    unsigned int ID = 0;                            // assigned by the server; sort key
    VDB::TReportType Type = VDB::REPORT_TYPE_ISSUE; // category
    VCM::CString Name;                              // display name
    VCM::CString Description;                       // free text
    unsigned int Flags = 0;                         // XML components, as TReport::Flags
    VDB::TReportParamType ParamType = 1;            // parameter kind; 1: none
    unsigned int ParamFlags = 0;                    // parameter details
    VCM::CString FileExtension;                     // output file-dialog filter
    VDB::TReportRecord::ExportType ExportType = VDB::TReportRecord::EXPORT_STANDARD;
};

// The wire forms above; the proxy tells the server's version (none known: the oldest form).
void WriteReport(VCM::CBuffer& msg, const TReport& report, VRM::IConnectionProxyBase* proxy);
void ReadReport(TReport& report, VCM::CBuffer& msg, VRM::IConnectionProxyBase* proxy);
void ReadReportTemplate(TReportTemplate& report, VCM::CBuffer& msg,
                        VRM::IConnectionProxyBase* proxy);

// Sort orders of the cached lists: reports by name (character codes, case-sensitive),
// templates by ID ascending. Negative, zero or positive.
int CompareRecs(const TReport* first, const TReport* second);
int CompareTemplates(const TReportTemplate* first, const TReportTemplate* second);

} // namespace TARNIX::VRO
