/*
 * Passes on the records of a file-type enumerator and, when it gives no more, asks IsComplete
 * whether that is the real end, so that a list cut short raises an exception instead of returning
 * false.
 */
#include "vrw/VRWServerFileTypeList.h"

#include "vro/VROMIMEEnum.h"

namespace TARNIX::VRW
{

VCM::CString EServerFileTypesUnavailable::GetErrorMessage() const
{
    return VCM::CString(L"The server's file types could not be fetched.");
}

bool CServerFileTypeList::GetFirstType(VDB::TMIMERecord& record)
{
    if (m_oList.GetFirst(record))
        return true;
    if (!m_oList.IsComplete())
        throw EServerFileTypesUnavailable();
    return false;
}

bool CServerFileTypeList::GetNextType(VDB::TMIMERecord& record)
{
    if (m_oList.GetNext(record))
        return true;
    if (!m_oList.IsComplete())
        throw EServerFileTypesUnavailable();
    return false;
}

} // namespace TARNIX::VRW
