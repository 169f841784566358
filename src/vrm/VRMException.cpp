/*
 * Returns a fixed text for each exception class, with no detail of the failure at hand, such as
 * the password or the database's own error.
 */
#include "vrm/VRMException.h"

namespace TARNIX::VRM
{

VCM::CString EProgressCancel::GetErrorMessage() const
{
    return L"Connection to Server lost";
}

VCM::CString EConnectDBNotInitialised::GetErrorMessage() const
{
    return L"The Connection Database is not initialised";
}

VCM::CString EPasswordNotStorable::GetErrorMessage() const
{
    return L"The password cannot be stored for plain-password authentication: it must be at "
           L"most 20 characters without characters beyond Latin-1";
}

} // namespace TARNIX::VRM
