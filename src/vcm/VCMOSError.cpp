#include "vcm/VCMOSError.h"

#include <cerrno>
#include <cstring>

namespace TARNIX::VCM
{

namespace
{

// strerror_r comes in two forms: the POSIX one returns a status and fills the buffer, the GNU
// one returns the text (which need not be the buffer). Both resolve here; null means no text.
[[maybe_unused]] const char* PickMessage(int status, const char* buffer)
{
    return status == 0 ? buffer : nullptr;
}

[[maybe_unused]] const char* PickMessage(const char* text, const char*)
{
    return text;
}

} // namespace

CFormattedOSError::CFormattedOSError() : CFormattedOSError(static_cast<unsigned int>(errno)) {}

CFormattedOSError::CFormattedOSError(unsigned int error)
{
    // strerror_r rather than strerror: the text must not be overwritten by another thread
    // between the call and the conversion.
    char buffer[512];
    buffer[0] = '\0';
    const char* message =
        PickMessage(strerror_r(static_cast<int>(error), buffer, sizeof(buffer)), buffer);
    CString text;
    if (message != nullptr && *message != '\0')
        text = CString(message, wxConvLibc);
    if (text.empty())
        Format(L"%d", static_cast<int>(error));
    else
        Format(L"%d: %s", static_cast<int>(error), text);
}

} // namespace TARNIX::VCM
