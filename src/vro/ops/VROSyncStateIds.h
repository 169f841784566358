#pragma once

// Message identifiers of the sync (their texts are in the client message table) and the small
// helpers the sync's sources share.

#include "vcm/VCMMessageTable.h"
#include "vcm/VCMString.h"

namespace TARNIX::VRO::SYNC
{

constexpr TMsgID MSG_SUMMARY = 6;                  // added, updated, deleted
constexpr TMsgID MSG_NOT_PLACED = 0x800003AE;      // count
constexpr TMsgID MSG_ADDING = 8;                   // path
constexpr TMsgID MSG_UPDATING = 9;                 // path, revision
constexpr TMsgID MSG_STARTED = 11;                 //
constexpr TMsgID MSG_DELETING = 12;                // local path
constexpr TMsgID MSG_FOLDER_ADDING = 13;           // path
constexpr TMsgID MSG_FOLDER_DELETING = 14;         // path
constexpr TMsgID MSG_LIMIT = 22;                   //
constexpr TMsgID MSG_IGNORE_WRITTEN = 60;          //
constexpr TMsgID MSG_CANCELLED = 0x40000003;       //
constexpr TMsgID MSG_CHECKED_OUT = 0x4000000F;     // path, revision
constexpr TMsgID MSG_KEPT_MODIFIED = 0x400000DE;   // path
constexpr TMsgID MSG_KEPT_CHANGED = 0x400000DF;    // path
constexpr TMsgID MSG_DISCONNECTED = 0x8000006C;    // path, revision (exception)
constexpr TMsgID MSG_FINALISE_FAILED = 0x8000006D; // (exception)
constexpr TMsgID MSG_SYNC_FAILED = 0x8000006F;     // (exception)
constexpr TMsgID MSG_NO_PARENT_RECORD = 0x80000070;
constexpr TMsgID MSG_NO_FILE_FOLDER = 0x80000072;
constexpr TMsgID MSG_FILE_NOT_LISTED = 0x80000073;      // file ID
constexpr TMsgID MSG_ALREADY_LISTED = 0x80000074;       // path
constexpr TMsgID MSG_NOT_LISTED = 0x80000075;           // path
constexpr TMsgID MSG_LEVEL_NO_FOLDER = 0x80000076;      // folder ID
constexpr TMsgID MSG_LEVEL_NO_FILE = 0x80000077;        // file ID
constexpr TMsgID MSG_LEVEL_NO_FILE_FOLDER = 0x80000078; // folder ID
constexpr TMsgID MSG_FETCH_FAILED = 0x80000079;         // path, revision (exception)
constexpr TMsgID MSG_NO_ROOT = 0x8000007D;              // revision, path
constexpr TMsgID MSG_CANNOT_OPEN = 0x8000007E;          // revision, path
constexpr TMsgID MSG_CANNOT_GENERATE = 0x8000007F;      // revision, path
constexpr TMsgID MSG_ENCODING = 0x8000028F;             // path, revision
constexpr TMsgID MSG_ADD_FAILED = 0x800002C5;           // path
constexpr TMsgID MSG_UPDATE_FAILED = 0x800002CD;        // revision, path
constexpr TMsgID MSG_NO_CHANGESET = 0x80000331;         // change ID
constexpr TMsgID MSG_DATE_BEFORE_FIRST = 0x800003DF;    // date
constexpr TMsgID MSG_PENDING_KEPT = 0x400003DE;         // path

constexpr unsigned int kPending = 0x80000000u; // top bit of a file entry's revision
constexpr unsigned int kRevisionMask = 0x7FFFFFFFu;

inline VCM::CString Decimal(unsigned int value)
{
    VCM::CString text;
    text.Format(L"%u", value);
    return text;
}

} // namespace TARNIX::VRO::SYNC
