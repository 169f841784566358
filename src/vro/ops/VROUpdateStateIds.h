#pragma once

// Message identifiers of the update (their texts are in the client message table). The
// arguments each carries follow the identifier; "exception" marks one reported with the
// exception that ended the step.

#include "vcm/VCMMessageTable.h"

namespace TARNIX::VRO::UPDATE
{

constexpr TMsgID MSG_FINALISED = 4;                       //
constexpr TMsgID MSG_REEDITED = 33;                       // path
constexpr TMsgID MSG_SERVER_TEXT = 34;                    // text
constexpr TMsgID MSG_READDED = 35;                        // path
constexpr TMsgID MSG_REDELETED = 37;                      // path
constexpr TMsgID MSG_READDED_FOLDER = 38;                 // path
constexpr TMsgID MSG_REDELETED_FOLDER = 39;               // path
constexpr TMsgID MSG_TRANSFER = 49;                       // size, seconds, rate
constexpr TMsgID MSG_SERVER_NUMBERS = 58;                 // first, second
constexpr TMsgID MSG_CANCELLED = 0x40000002;              //
constexpr TMsgID MSG_REJECTED_CHANGESET = 0x40000060;     // changeset name
constexpr TMsgID MSG_REFUSED = 0x80000002;                // the server's answer was not 0
constexpr TMsgID MSG_RUN_FAILED = 0x80000008;             // (exception)
constexpr TMsgID MSG_FINALISE_FAILED = 0x80000009;        // (exception)
constexpr TMsgID MSG_CLEANUP_FAILED = 0x8000004C;         // (exception)
constexpr TMsgID MSG_FAILED = 0x8000004D;                 // a failed update cleaned up
constexpr TMsgID MSG_USER_FOLDERS_FAILED = 0x800001EC;    // an initial update's user folders
constexpr TMsgID MSG_MISSING_ITEMS_FAILED = 0x80000235;   // (exception)
constexpr TMsgID MSG_REEDIT_FAILED = 0x8000025D;          // path
constexpr TMsgID MSG_READD_FAILED = 0x8000025E;           // result, path
constexpr TMsgID MSG_REDELETE_FAILED = 0x80000276;        // result, path
constexpr TMsgID MSG_READD_FOLDER_FAILED = 0x80000277;    // result, path
constexpr TMsgID MSG_REDELETE_FOLDER_FAILED = 0x80000278; // result, path
constexpr TMsgID MSG_PROTOCOL = 0x80000279;               // the server broke the message order
constexpr TMsgID MSG_NO_WORKSPACE = 0x8000027E;           //
constexpr TMsgID MSG_STREAM_CHECKS_FAILED = 0x8000028A;   //

} // namespace TARNIX::VRO::UPDATE
