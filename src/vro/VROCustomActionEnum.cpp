#include "vro/VROCustomActionEnum.h"

#include "vdb/VDBFilterSet.h"
#include "vrm/VRMConnectionProxyBase.h"

namespace TARNIX::VRO
{

wxIMPLEMENT_ABSTRACT_CLASS(CCustomActionEnum, CEnumBaseCore);

namespace
{

// Reported after deletes: by result 4, 0 and any other.
constexpr TMsgID kMsgActionDeleteDenied = 0x400000C8;
constexpr TMsgID kMsgDeleted = 31;
constexpr TMsgID kMsgActionDeleteFailed = 0x400000C9;

} // namespace

bool TCustomAction::operator==(const TCustomAction& other) const
{
    return m_nID == other.m_nID && m_nReposID == other.m_nReposID &&
           m_nStreamID == other.m_nStreamID && m_bIsAction == other.m_bIsAction &&
           m_strName == other.m_strName && m_strValue == other.m_strValue &&
           m_nAvailability == other.m_nAvailability;
}

CCustomActionEnum::CCustomActionEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : CEnumBase<TCustomAction>(proxy, handle)
{
}

void CCustomActionEnum::SetDetails(bool isAction, unsigned int reposID, unsigned int streamID)
{
    if (isAction == m_bIsAction && reposID == m_nReposID && streamID == m_nStreamID)
        return;
    m_bIsAction = isAction;
    m_nReposID = reposID;
    m_nStreamID = streamID;
    Reset();
}

bool CCustomActionEnum::PopulateMsgFromType(VCM::CBuffer& msg, const TCustomAction& rec)
{
    msg.Add(rec.m_bIsAction);
    msg.Add(rec.m_nID);
    msg.Add(rec.m_nReposID);
    msg.Add(rec.m_nStreamID);
    msg.Add(rec.m_strName);
    msg.Add(rec.m_strValue);
    msg.Add(rec.m_nAvailability);
    return true;
}

bool CCustomActionEnum::PopulateTypeFromMsg(TCustomAction& rec, VCM::CBuffer& msg)
{
    msg.Get(rec.m_bIsAction);
    msg.Get(rec.m_nID);
    msg.Get(rec.m_nReposID);
    msg.Get(rec.m_nStreamID);
    msg.Get(rec.m_strName);
    msg.Get(rec.m_strValue);
    msg.Get(rec.m_nAvailability);
    return true;
}

void CCustomActionEnum::GetFilterSet(VDB::CFilterSet& filter)
{
    filter.SetReposID(m_nReposID);
    filter.SetStreamID(m_nStreamID);
    filter.SetIsAction(m_bIsAction);
}

void CCustomActionEnum::ResetIfForeign(const TCustomAction& rec)
{
    if (rec.m_bIsAction != m_bIsAction || rec.m_nReposID != m_nReposID ||
        rec.m_nStreamID != m_nStreamID)
        Reset();
}

unsigned char CCustomActionEnum::Add(TCustomAction& rec)
{
    const unsigned char result = CEnumBase<TCustomAction>::Add(rec);
    if (result == 0)
        ResetIfForeign(rec);
    return result;
}

unsigned char CCustomActionEnum::Update(TCustomAction& rec)
{
    const unsigned char result = CEnumBase<TCustomAction>::Update(rec);
    if (result == 0)
        ResetIfForeign(rec);
    return result;
}

void CCustomActionEnum::OnNotifyDelete(unsigned int id, unsigned char result)
{
    TCustomAction rec;
    const VCM::CString name = GetByID(id, rec) ? rec.m_strName : VCM::CString(L"[Unknown]");
    const TMsgID message = result == kResultAccessDenied ? kMsgActionDeleteDenied
                           : result == 0                 ? kMsgDeleted
                                                         : kMsgActionDeleteFailed;
    if (GetConnection())
        GetConnection()->ReportMessage(message, name);
}

} // namespace TARNIX::VRO
