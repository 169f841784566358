#pragma once

// The byte-order mark of text written from its characters into a workspace file or a stored
// revision.
//
// A stored revision never begins with a mark: the read streams remove it (it decided the
// encoding the text was read in), so a revision's bytes and digest are those of the text
// alone. A workspace file takes the mark its type gives: the write streams put the type's
// encoding's mark (UTF-8, UTF-16) in front unless the type disables marks. Text that was
// decoded into characters (a merge, a merge add, the new content of a merged edit) is written
// back the same way, and keeps a mark the text it comes from had:
//
//   target        mark written
//   file          unless the type disables marks, and always when the source had one
//   stored form   never
//
// A type that detects its encoding is the exception: its files are stored as they were found,
// so the text takes the mark its source had, in both targets.
//
// So a merge never drops a mark a side had on disk, and a stored form never carries one.

#include <cstddef>

namespace TARNIX::VCM
{
class CString;
}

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
// yet written to, in blocks of the size given; the mark follows the rule above, the source
// counting as marked when in began with a mark or keepMark is set (the file the text
// replaces has one), and a type that detects its encoding writes the one the text was found
// in. Raises what the streams raise (EConversionException for text the encoding cannot hold).
void CopyDecodedText(VFH::CReadStream& in, VFH::CWriteStream& out, const VDB::TMIMERecord& type,
                     size_t block, bool keepMark = false);

// Whether the file begins with a byte-order mark (UTF-8, UTF-16 or UTF-32); false when it
// cannot be read.
bool FileBeginsWithMark(const VCM::CString& path);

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
