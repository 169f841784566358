#pragma once

// The parameter texts of the changeset reports, written and read without a window:
//   columns        "[changeid,user,date]"         the keys of the parameter table, in order
//   by user        "<columns>;[user-12,user-40]"  the users covered
//   release notes  "12,15,<columns>"              base stream, target stream, columns
// No character is escaped: keys and numbers hold no separator. Reading drops what no table
// row or user reference stands for, and nothing else.

#include "vcm/VCMString.h"
#include "vdb/VDBException.h"

#include <cstdint>
#include <vector>

namespace TARNIX::VWX
{

// The columns a new report of the type starts with, in table order.
std::vector<uint32_t> DefaultChangesetColumns(VDB::TReportParamType type);
// The columns of the dialog's choice for the type: supported by it, not among `present`.
std::vector<uint32_t> OfferedChangesetColumns(VDB::TReportParamType type,
                                              const std::vector<uint32_t>& present);

VCM::CString WriteChangesetColumns(const std::vector<uint32_t>& columns);
// From the first "[" to the first "]"; keys no row has are skipped, repeats kept.
std::vector<uint32_t> ReadChangesetColumns(const VCM::CString& text);

VCM::CString WriteUserChangesetParams(const std::vector<uint32_t>& columns,
                                      const std::vector<unsigned int>& users);
// The user references after the first ";": "user-<id>" each; other tokens are skipped.
std::vector<unsigned int> ReadChangesetUsers(const VCM::CString& text);

VCM::CString WriteRlsNoteChangesetParams(unsigned int baseStream, unsigned int targetStream,
                                         const std::vector<uint32_t>& columns);

} // namespace TARNIX::VWX
