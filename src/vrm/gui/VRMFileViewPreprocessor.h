#pragma once

// Prepares a file or revision for the program's text views. Preprocess answers the stream to
// show: the file itself, a one-line text for a symbolic link, the output of the file type's
// preprocessor command, and for binary content its hexadecimal dump; converted is set for
// command output, a copy made of a stream and a dump (the editor shows those read-only).
//
// Streams: the caller's input stays the caller's (it is closed when replaced, never deleted).
// A stream answered other than the input was made here and belongs to the caller, who
// deletes it; streams made and replaced within the call are deleted here. Temporary files
// read back are deleted when their stream closes.
//
// The preprocessor command gets each path as one argument (blanks, quotes and backslashes
// escaped), runs with its output captured while the program waits with its windows
// disabled, and a command that fails or cannot start is reported through the proxy.
//
// GenerateBinaryHexFile writes the hexadecimal dump of a stream (format in VRMHexDump.h) in
// text mode, so with the platform's line ends, in the internal wide form (UTF-32), which the
// views read back the same way.

#include "vcm/VCMString.h"

namespace TARNIX::VDB
{
class TMIMERecord;
}
namespace TARNIX::VFH
{
class CReadStream;
}

namespace TARNIX::VRM
{

class IConnectionProxyBase;

class CFileViewPreprocessor
{
public:
    // The proxy shows the warnings; not owned, may be null.
    explicit CFileViewPreprocessor(IConnectionProxyBase* proxy) : m_pProxy(proxy) {}

    // input may be null (the file at path is read); false when a step failed, show may still
    // be set then.
    bool Preprocess(VFH::CReadStream* input, const VCM::CString& path, const VDB::TMIMERecord& type,
                    bool binary, const VCM::CString& command, VFH::CReadStream*& show,
                    bool& converted);

    // False when the output file cannot be written; an empty input gives an empty file.
    bool GenerateBinaryHexFile(VFH::CReadStream* input, const VCM::CString& path);

private:
    IConnectionProxyBase* m_pProxy; // not owned
};

} // namespace TARNIX::VRM
