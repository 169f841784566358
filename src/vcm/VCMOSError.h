#pragma once

#include "vcm/VCMString.h"

namespace TARNIX::VCM
{

// The text of a C library error number, "%d: %s" (number, then the system's own message in
// the current multibyte encoding), or "%d" alone when the library has no message for it.
// Used in the messages of failed file and system operations.
class CFormattedOSError : public CString
{
public:
    // For the current errno, read before anything else can change it.
    CFormattedOSError();
    explicit CFormattedOSError(unsigned int error);
};

} // namespace TARNIX::VCM
