/*
 * Keeps filter settings as numbered entries in the one property set m_oProps. Getters answer for
 * an absent entry with a default or with false, so reading needs no earlier setter call.
 */
#include "vdb/VDBFilterSet.h"

#include "vcm/VCMByteOrder.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMTimestamp.h"

namespace TARNIX::VDB
{

bool CFilterSet::GetIsAction() const
{
    // Preset because the result of GetProperty is ignored: without property 6 the answer stays
    // true.
    bool value = true;
    m_oProps.GetProperty(6, value);
    return value;
}

void CFilterSet::SetComponentInfo(const unsigned int& id, bool flag)
{
    SetU32(8, id);
    m_oProps.SetProperty(9, flag);
}

bool CFilterSet::GetComponentInfo(unsigned int& id, bool& flag) const
{
    // Both properties must be present; id may already be overwritten when a missing property 9
    // makes the result false.
    if (!m_oProps.GetProperty(8, id))
        return false;
    return m_oProps.GetProperty(9, flag);
}

void CFilterSet::SetTime(const VCM::CTimestamp& time)
{
    long seconds = time.GetUTC();
    unsigned int stored = 0xFFFFFFFFu;
    // Unset, negative and too large times all share the marker: 2147483646 is stored as is,
    // 2147483647 becomes 0xFFFFFFFF.
    if (!time.IsZero() && seconds >= 0 && seconds < 2147483647L)
        stored = static_cast<unsigned int>(seconds);
    SetU32(18, stored);
}

bool CFilterSet::GetTime(VCM::CTimestamp& time) const
{
    unsigned int seconds = 0;
    if (!m_oProps.GetProperty(18, seconds))
        return false;
    // All bits set reads back as -1, the unset time.
    time = VCM::CTimestamp(static_cast<long>(static_cast<int>(seconds)), 0);
    return true;
}

unsigned int CFilterSet::GetU32(unsigned short id) const
{
    unsigned int value = 0;
    m_oProps.GetProperty(id, value);
    return value;
}

void CFilterSet::SetU16(unsigned short id, unsigned short value)
{
    unsigned char bytes[2];
    VCM::PutBE16(bytes, value);
    // Adds only when there was no entry to change, so setting an id twice replaces its value.
    if (!m_oProps.ChangeProperty(id, bytes, 2))
        m_oProps.AddProperty(id, bytes, 2);
}

unsigned short CFilterSet::GetU16(unsigned short id, unsigned short absent) const
{
    unsigned short value = absent;
    m_oProps.GetProperty(id, value);
    return value;
}

} // namespace TARNIX::VDB
