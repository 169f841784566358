#pragma once

// Prepares a file or revision for the program's text views. GenerateBinaryHexFile writes the
// hexadecimal dump of a stream (format in VRMHexDump.h) in text mode, so with the platform's
// line ends, in the internal wide form (UTF-32), which the views read back the same way.

#include "vcm/VCMString.h"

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

    // False when the output file cannot be written; an empty input gives an empty file.
    bool GenerateBinaryHexFile(VFH::CReadStream* input, const VCM::CString& path);

private:
    IConnectionProxyBase* m_pProxy; // not owned
};

} // namespace TARNIX::VRM
