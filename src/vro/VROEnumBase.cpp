#include "vro/VROEnumBase.h"

#include "vdb/VDBFilterSet.h"
#include "vrm/VRMConnection.h"

namespace TARNIX::VRO
{

wxIMPLEMENT_ABSTRACT_CLASS(CEnumBaseCore, CListTarget);

CEnumBaseCore::CEnumBaseCore(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : CListTarget(proxy, handle)
{
}

bool CEnumBaseCore::GetDataFromServer()
{
    if (IsComplete())
        return !m_bError;
    if (!m_bRequested)
    {
        // Without its connection the list cannot be answered: nothing is asked (rule 4).
        if (!HasOwnConnection())
        {
            Reset();
            return false;
        }
        // The answer is exactly what the server sends for this request.
        Reset();
        VDB::CFilterSet filter;
        GetFilterSet(filter);
        VCM::CBuffer msg;
        msg.Add(filter.GetProperties());
        SendMsg(ENUM_MSG_GET, msg);
        m_bRequested = true;
    }
    bool ended = false;
    try
    {
        ended = WaitForList([this] { return m_bComplete || !m_bRequested; });
    }
    catch (...)
    {
        Reset();
        throw;
    }
    if (!ended || !m_bRequested || !m_bComplete)
    {
        Reset();
        return false;
    }
    OnNotifyGotData();
    SortCache();
    return !m_bError;
}

void CEnumBaseCore::Reset()
{
    m_bRequested = false;
    m_bComplete = false;
    m_bError = false;
    m_strError = VCM::CString();
    ClearCache();
}

void CEnumBaseCore::Release()
{
    VCM::CBuffer msg;
    SendMsg(ENUM_MSG_RELEASE, msg);
}

void CEnumBaseCore::ReleaseEnumBaseRef()
{
    const int before = m_nEnumBaseRefs--;
    if (before <= 1)
        Release();
}

void CEnumBaseCore::GetFilterSet(VDB::CFilterSet&) {}

void CEnumBaseCore::OnNotifyDeleteAll(unsigned char) {}

void CEnumBaseCore::OnListMsg(VCM::CBuffer& msg)
{
    switch (msg.GetMsgCode())
    {
    case ENUM_MSG_RECORD:
        OnRecordMsg(msg);
        break;
    case ENUM_MSG_END:
        m_bComplete = true;
        m_bError = false;
        break;
    case ENUM_MSG_END_ERROR:
        m_bComplete = true;
        m_bError = true;
        break;
    case ENUM_MSG_ERROR_TEXT:
    {
        VCM::CString text;
        msg.Get(text);
        m_strError = text;
        break;
    }
    default:
        CListTarget::OnListMsg(msg);
        break;
    }
}

unsigned char CEnumBaseCore::ReadResult(VCM::CBuffer& reply)
{
    if (reply.IsEndOfBuffer())
        return VRM::kResultClientFailure;
    unsigned char result = 0;
    reply.Get(result);
    return result;
}

unsigned char CEnumBaseCore::DeleteAllRecords()
{
    VCM::CBuffer msg;
    const unsigned char result = ReadResult(MethodCall(ENUM_MSG_DELETE_ALL, msg));
    OnNotifyDeleteAll(result);
    if (result == 0)
        Reset();
    return result;
}

} // namespace TARNIX::VRO
