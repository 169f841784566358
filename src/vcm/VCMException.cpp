#include "vcm/VCMException.h"

#include "vcm/VCMArray.h"
#include "vcm/VCMList.h"
#include "vcm/VCMMap.h"

namespace TARNIX
{

EBaseException::~EBaseException() {}

VCM::CString EArrayIndexOutOfRange::GetErrorMessage() const
{
    return VCM::CString().Format(L"Array index (%d) out of range", m_nIndex);
}

VCM::CString EMapIndexOutOfRange::GetErrorMessage() const
{
    return VCM::CString().Format(L"Map index (%d) out of range", m_nIndex);
}

VCM::CString EListPositionInvalid::GetErrorMessage() const
{
    return L"List position is not valid";
}

VCM::CString VCM::EBufferEncodingError::GetErrorMessage() const
{
    return L"Message buffer encoding error detected";
}

void ThrowArrayIndexOutOfRange(int index)
{
    throw EArrayIndexOutOfRange(index);
}

void ThrowMapIndexOutOfRange(int index)
{
    throw EMapIndexOutOfRange(index);
}

void ThrowListPositionInvalid()
{
    throw EListPositionInvalid();
}

} // namespace TARNIX
