#pragma once

// Small value types of the issue tracking that stored records and server records share.

#include "vcm/VCMString.h"

#include <cstddef>
#include <cstdint>

namespace TARNIX::VDB
{

// Value type of an issue field; one byte on the wire. The fixed underlying type lets any
// received byte be held.
enum TIssueValueType : uint32_t
{
    kIssueValueText = 0,
    kIssueValueNumber = 1,
    kIssueValueBool = 2,
    kIssueValueCustom = 3, // one of the field's custom values, separated by ";"
    kIssueValueDate = 4,
    kIssueValueUsers = 5,
    kIssueValueNone = 6, // a field without a type
};

// Image code of an issue state: 1 to 3 and 4 to 15 choose an image, every other code shows
// the default one. One byte on the wire and in the user issue table.
enum TIssueImage : uint32_t
{
    kIssueImageDefault = 0,
};

// The longest start of text whose UTF-8 form fits in maxBytes, cut only between characters
// (a string column with a 1-byte length holds 255 bytes). A character without a UTF-8 form
// ends the text there.
VCM::CString CutToUtf8Bytes(const VCM::CString& text, size_t maxBytes = 255);
// The characters of that start (what CutToUtf8Bytes keeps), without making it.
size_t Utf8BytesKeptLength(const VCM::CString& text, size_t maxBytes = 255);
// Whether two texts are the same once each is cut so (CutToUtf8Bytes(a) == CutToUtf8Bytes(b)),
// without making either: a comparison of every row of a table with a server's list.
bool SameWithinUtf8Bytes(const VCM::CString& a, const VCM::CString& b, size_t maxBytes = 255);

} // namespace TARNIX::VDB
