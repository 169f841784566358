#pragma once

// The byte-order mark of text written from its characters into a workspace file or a stored
// revision.
//
// A text type stores its revisions in its storage encoding. Where that is the file's own
// encoding, the stored bytes are the file's bytes, mark included, and an update writes them
// unchanged; where the two differ, the stored form never has a mark and the update writes the
// one the type asks for. Text that was decoded into characters (a merge, a merge add, the
// new content of a merged edit) has lost that distinction; written back it takes the form an
// update would give it:
//
//   target        type's encodings     mark written
//   file          storage = file's     when the text it comes from had one
//   file          storage != file's    unless the type disables marks (and only for the
//                                      encodings that have one: UTF-8, UTF-16)
//   stored form   storage = file's     when the text it comes from had one
//   stored form   storage != file's    never
//
// So a merge never adds bytes the sides did not have, and never drops a mark they had.

#include <cstddef>

namespace TARNIX::VDB
{
class TMIMERecord;
}

namespace TARNIX::VFH
{
class CReadStream;
class CWriteStream;
} // namespace TARNIX::VFH

namespace TARNIX::VRW
{

enum class TTextTarget
{
    File,   // a workspace file, in the type's encoding
    Stored, // a stored revision, in the type's storage encoding
};

// Whether the text, decoded from content that began with a mark (sourceHadMark) or not,
// begins with one when written to the target.
bool WritesByteOrderMark(const VDB::TMIMERecord& type, bool sourceHadMark, TTextTarget target);

// Copies the text of in, decoded into UTF-32, into out, open for the type's encoding and not
// yet written to, in blocks of the size given; the mark follows the rule above, and a type
// that detects its encoding writes the one the text was found in. Raises what the streams
// raise (EConversionException for text the encoding cannot hold).
void CopyDecodedText(VFH::CReadStream& in, VFH::CWriteStream& out, const VDB::TMIMERecord& type,
                     size_t block);

// Copies a user's text, read from the file's encoding into another form (or back), into out,
// not yet written to: what is written begins with a byte-order mark exactly when what was read
// did, whatever the encodings. For rewrites of the user's own file.
void CopyKeepingMark(VFH::CReadStream& in, VFH::CWriteStream& out, size_t block);

// The mark of a three-way merge's result: the incoming side's when it differs from the base's
// (the change brought it or took it away), else the local side's.
inline bool MergedByteOrderMark(bool base, bool local, bool incoming)
{
    return incoming != base ? incoming : local;
}

} // namespace TARNIX::VRW
