#include "vdb/VDBReportProperties.h"

#include "vcm/VCMByteOrder.h"
#include "vcm/VCMTimestamp.h"

namespace TARNIX::VDB
{

void CReportProperties::SetU32(unsigned short tag, unsigned int value)
{
    m_oProperties.SetProperty(tag, value);
}

unsigned int CReportProperties::GetU32(unsigned short tag) const
{
    unsigned int value = 0;
    return m_oProperties.GetProperty(tag, value) ? value : 0;
}

void CReportProperties::SetU16(unsigned short tag, unsigned short value)
{
    unsigned char bytes[2];
    VCM::PutBE16(bytes, value);
    if (!m_oProperties.ChangeProperty(tag, bytes, 2))
        m_oProperties.AddProperty(tag, bytes, 2);
}

unsigned short CReportProperties::GetU16(unsigned short tag) const
{
    unsigned char bytes[2];
    if (!m_oProperties.FindProperty(tag, bytes, 2))
        return 0;
    return VCM::GetBE16(bytes);
}

void CReportProperties::SetStartTime(const VCM::CTimestamp& time)
{
    SetU32(102, static_cast<unsigned int>(time.GetUTC()));
}

VCM::CTimestamp CReportProperties::GetStartTime() const
{
    return VCM::CTimestamp(static_cast<long>(GetU32(102)), 0);
}

void CReportProperties::SetEndTime(const VCM::CTimestamp& time)
{
    SetU32(103, static_cast<unsigned int>(time.GetUTC()));
}

VCM::CTimestamp CReportProperties::GetEndTime() const
{
    return VCM::CTimestamp(static_cast<long>(GetU32(103)), 0);
}

} // namespace TARNIX::VDB
