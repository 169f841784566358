#include "vro/VROMIMEEnum.h"

#include "vcm/VCMBuffer.h"

namespace TARNIX::VRO
{

wxIMPLEMENT_ABSTRACT_CLASS(CMIMEEnum, CListTarget);
wxIMPLEMENT_ABSTRACT_CLASS(CPolicySetEnum, CListTarget);
wxIMPLEMENT_ABSTRACT_CLASS(CScriptEnum, CListTarget);

namespace
{

// Characters of one uploaded piece.
constexpr size_t kScriptPiece = 2048;
// Bytes a string of a message can carry.
constexpr size_t kMaxStringBytes = 65535;

// The fields of a policy set between its id and its policies.
void AddSetFields(VCM::CBuffer& msg, const TPolicySet& set)
{
    msg.Add(set.m_nReposID);
    msg.Add(set.m_nStreamID);
    msg.Add(set.m_nUserID);
    msg.Add(set.m_strPath);
    msg.Add(set.m_strName);
    msg.Add(set.m_strDescription);
}

unsigned char ResultOf(VCM::CBuffer& reply)
{
    unsigned char result = VRM::kResultClientFailure;
    reply.Get(result);
    return result;
}

} // namespace

// File types --------------------------------------------------------------------------------------

CMIMEEnum::CMIMEEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : CListTarget(proxy, handle)
{
}

bool CMIMEEnum::GetFirst(VDB::TMIMERecord& rec)
{
    if (!m_bHeard && !m_bComplete)
        Reset();
    if (!WaitForList([this] { return m_bComplete; }))
        return false;
    m_nPos = 0;
    return GetNext(rec);
}

bool CMIMEEnum::GetNext(VDB::TMIMERecord& rec)
{
    rec.Type = VCM::CString();
    if (m_nPos < 0 || m_nPos >= m_aTypes.GetCount())
        return false;
    rec = m_aTypes[m_nPos++];
    return true;
}

bool CMIMEEnum::GetByType(const VCM::CString& type, VDB::TMIMERecord& rec)
{
    for (bool more = GetFirst(rec); more; more = GetNext(rec))
        if (rec.Type == type)
            return true;
    return false;
}

bool CMIMEEnum::GetFirst(VDB::TMimeRecordHelper& rec)
{
    VDB::TMIMERecord plain;
    if (!GetFirst(plain))
        return false;
    rec = plain;
    return true;
}

bool CMIMEEnum::GetNext(VDB::TMimeRecordHelper& rec)
{
    VDB::TMIMERecord plain;
    if (!GetNext(plain))
    {
        rec.Type = VCM::CString();
        return false;
    }
    rec = plain;
    return true;
}

bool CMIMEEnum::GetByType(const VCM::CString& type, VDB::TMimeRecordHelper& rec)
{
    VDB::TMIMERecord plain;
    if (!GetByType(type, plain))
        return false;
    rec = plain;
    return true;
}

void CMIMEEnum::AddFields(VCM::CBuffer& msg, const VDB::TMIMERecord& rec)
{
    msg.Add(rec.Type);
    msg.Add(rec.Description);
    msg.Add(rec.Filters);
    msg.Add(rec.Flags);
    msg.Add(rec.Properties);
}

unsigned char CMIMEEnum::Add(const VDB::TMIMERecord& rec)
{
    VCM::CBuffer msg;
    AddFields(msg, rec);
    const unsigned char result = ResultOf(MethodCall(CALL_ADD, msg));
    if (result == 0)
        m_aTypes.Add(rec);
    return result;
}

unsigned char CMIMEEnum::Delete(const VDB::TMIMERecord& rec)
{
    VCM::CBuffer msg;
    msg.Add(rec.Type);
    const VCM::CString type = rec.Type;
    const unsigned char result = ResultOf(MethodCall(CALL_DELETE, msg));
    if (result == 0)
        for (int i = m_aTypes.GetCount() - 1; i >= 0; --i)
            if (m_aTypes[i].Type == type)
                m_aTypes.RemoveAt(i, 1);
    return result;
}

unsigned char CMIMEEnum::Update(const VDB::TMIMERecord& rec)
{
    VCM::CBuffer msg;
    AddFields(msg, rec);
    const unsigned char result = ResultOf(MethodCall(CALL_UPDATE, msg));
    if (result == 0)
        for (int i = 0; i < m_aTypes.GetCount(); ++i)
            if (m_aTypes[i].Type == rec.Type)
            {
                m_aTypes[i] = rec;
                break;
            }
    return result;
}

void CMIMEEnum::Reset()
{
    m_bComplete = false;
    m_bHeard = true;
    VCM::CBuffer msg;
    msg.Add(m_bGetServerMIMEs);
    SendMsg(MSG_REFRESH, msg);
}

void CMIMEEnum::SetGetServerMIMEs(bool value, bool refresh)
{
    if (value == m_bGetServerMIMEs)
        return;
    m_bGetServerMIMEs = value;
    if (refresh)
        Reset();
}

void CMIMEEnum::OnListMsg(VCM::CBuffer& msg)
{
    switch (msg.GetMsgCode())
    {
    case RX_EMPTIED:
        m_bHeard = true;
        m_bComplete = false;
        m_aTypes.RemoveAll();
        m_nPos = 0;
        break;
    case RX_RECORD:
    {
        VDB::TMIMERecord rec;
        msg.Get(rec.Type);
        msg.Get(rec.Description);
        msg.Get(rec.Filters);
        msg.Get(rec.Flags);
        msg.Get(rec.Properties);
        m_bHeard = true;
        m_aTypes.Add(rec);
        break;
    }
    case RX_COMPLETE:
        m_bHeard = true;
        m_bComplete = true;
        break;
    default:
        CListTarget::OnListMsg(msg);
        break;
    }
}

// Policy sets -------------------------------------------------------------------------------------

void TPolicySet::IncludeAllPolicies()
{
    for (const VDB::TPolicyTypeInfo* info = VDB::s_atPolicyTypeInfos;
         info->m_eType != VDB::POLICY_END; ++info)
    {
        if (info->m_eValueType == VDB::POLICY_VALUE_STRING)
        {
            VCM::CString held;
            if (!m_oPolicies.GetPolicy(info->m_eType, held))
                m_oPolicies.SetPolicy(info->m_eType,
                                      VCM::CString(info->m_pszDefault ? info->m_pszDefault : L""));
        }
        else if (info->m_eValueType == VDB::POLICY_VALUE_BOOL)
        {
            bool held = false;
            if (!m_oPolicies.GetPolicy(info->m_eType, held))
                m_oPolicies.SetPolicy(info->m_eType, info->m_bDefault);
        }
    }
}

CPolicySetEnum::CPolicySetEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : CListTarget(proxy, handle)
{
}

bool CPolicySetEnum::GetDataFromServer()
{
    return WaitForList([this] { return m_bComplete; });
}

bool CPolicySetEnum::GetFirst(TPolicySet& rec)
{
    if (!GetDataFromServer())
        return false;
    m_nPos = 0;
    return GetNext(rec);
}

bool CPolicySetEnum::GetNext(TPolicySet& rec)
{
    rec.m_nID = 0;
    if (m_nPos < 0 || m_nPos >= m_aSets.GetCount())
        return false;
    rec = m_aSets[m_nPos++];
    return true;
}

int CPolicySetEnum::IndexOf(unsigned int id) const
{
    for (int i = 0; i < m_aSets.GetCount(); ++i)
        if (m_aSets[i].m_nID == id)
            return i;
    return -1;
}

bool CPolicySetEnum::GetByID(unsigned int id, TPolicySet& rec)
{
    if (!GetDataFromServer())
        return false;
    rec.m_nID = 0;
    const int index = IndexOf(id);
    if (index < 0)
        return false;
    rec = m_aSets[index];
    // A walk goes on behind the set found.
    m_nPos = index + 1;
    return true;
}

unsigned char CPolicySetEnum::Add(TPolicySet& set, unsigned int second)
{
    VCM::CBuffer msg;
    AddSetFields(msg, set);
    if (IsServerAtLeast(2006, 4))
        msg.Add(second);
    VCM::CBuffer& reply = MethodCall(CALL_ADD, msg);
    const unsigned char result = ResultOf(reply);
    if (result == 0)
    {
        reply.Get(set.m_nID);
        m_aSets.Add(set);
    }
    return result;
}

unsigned char CPolicySetEnum::Update(const TPolicySet& set)
{
    VCM::CBuffer msg;
    msg.Add(set.m_nID);
    AddSetFields(msg, set);
    msg.Add(set.m_oPolicies.GetProperties());
    const unsigned char result = ResultOf(MethodCall(CALL_UPDATE, msg));
    if (result == 0)
    {
        const int index = IndexOf(set.m_nID);
        if (index >= 0)
            m_aSets[index] = set;
    }
    return result;
}

unsigned char CPolicySetEnum::Delete(unsigned int id)
{
    VCM::CBuffer msg;
    msg.Add(id);
    const unsigned char result = ResultOf(MethodCall(CALL_DELETE, msg));
    if (result == 0)
    {
        const int index = IndexOf(id);
        if (index >= 0)
            m_aSets.RemoveAt(index, 1);
    }
    return result;
}

void CPolicySetEnum::Reset()
{
    m_bComplete = false;
    VCM::CBuffer msg;
    SendMsg(MSG_REFRESH, msg);
}

void CPolicySetEnum::OnListMsg(VCM::CBuffer& msg)
{
    switch (msg.GetMsgCode())
    {
    case RX_EMPTIED:
        m_bComplete = false;
        m_aSets.RemoveAll();
        m_nPos = 0;
        break;
    case RX_RECORD:
    {
        TPolicySet set;
        msg.Get(set.m_nID);
        msg.Get(set.m_nReposID);
        msg.Get(set.m_nStreamID);
        msg.Get(set.m_nUserID);
        msg.Get(set.m_strPath);
        msg.Get(set.m_strName);
        msg.Get(set.m_strDescription);
        msg.Get(set.m_oPolicies.GetProperties());
        m_aSets.Add(set);
        break;
    }
    case RX_COMPLETE:
        m_bComplete = true;
        break;
    default:
        CListTarget::OnListMsg(msg);
        break;
    }
}

// Scripts -----------------------------------------------------------------------------------------

CScriptEnum::CScriptEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : CListTarget(proxy, handle)
{
}

const wchar_t* CScriptEnum::GetKindName(unsigned short kind)
{
    switch (kind)
    {
    case SCRIPT_TRIGGERS:
        return L"Triggers";
    case SCRIPT_SERVER:
        return L"Server";
    default:
        return L"Unknown";
    }
}

POSITION CScriptEnum::GetStartPosition() const
{
    return reinterpret_cast<POSITION>(static_cast<uintptr_t>(1));
}

void CScriptEnum::GetNext(POSITION& pos, unsigned short& kind, VCM::CString& name, bool& flag)
{
    const uintptr_t number = reinterpret_cast<uintptr_t>(pos);
    const uintptr_t count = static_cast<uintptr_t>(m_aKinds.GetCount());
    if (number == 0 || number > count)
    {
        pos = nullptr;
        return;
    }
    kind = m_aKinds[static_cast<int>(number - 1)];
    flag = m_aFlags[static_cast<int>(number - 1)];
    name = VCM::CString(GetKindName(kind));
    pos = number < count ? reinterpret_cast<POSITION>(number + 1) : nullptr;
}

bool CScriptEnum::GetDataFromServer()
{
    return WaitForList([this] { return m_bComplete; });
}

VCM::CString CScriptEnum::GetScriptText(unsigned short kind)
{
    VCM::CString text;
    GetScriptText(kind, text);
    return text;
}

bool CScriptEnum::GetScriptText(unsigned short kind, VCM::CString& text)
{
    m_strText = VCM::CString();
    text = VCM::CString();
    VCM::CBuffer msg;
    msg.Add(kind);
    if (ResultOf(MethodCall(CALL_GET, msg)) != 0)
        return false;
    text = m_strText;
    return true;
}

bool CScriptEnum::SetScriptText(unsigned short kind, const VCM::CString& text, VCM::CString& error)
{
    // The whole text goes out once more as one string: refuse what it cannot carry before the
    // upload starts, so that the server never gets half a script.
    if (VCM::BufferUtf8Length(text.wc_str(), text.length()) > kMaxStringBytes)
    {
        error = VCM::CString(L"The script is too long: at most 65535 bytes of text can be stored.");
        return false;
    }
    VCM::CBuffer start;
    SendMsg(MSG_UPLOAD_START, start);
    for (size_t from = 0; from < text.length(); from += kScriptPiece)
    {
        VCM::CBuffer piece;
        piece.Add(VCM::CString(text.substr(from, kScriptPiece)));
        SendMsg(MSG_UPLOAD_PIECE, piece);
    }
    VCM::CBuffer msg;
    msg.Add(kind);
    msg.Add(text);
    VCM::CBuffer& reply = MethodCall(CALL_SET, msg);
    const unsigned char result = ResultOf(reply);
    if (result == 0)
        return true;
    if (VRM::CMsgTarget::IsServerReply(reply) && !reply.IsEndOfBuffer())
        reply.Get(error);
    return false;
}

void CScriptEnum::OnListMsg(VCM::CBuffer& msg)
{
    switch (msg.GetMsgCode())
    {
    case RX_EMPTIED:
        m_bComplete = false;
        m_aKinds.RemoveAll();
        m_aFlags.RemoveAll();
        break;
    case RX_RECORD:
    {
        unsigned short kind = 0;
        unsigned char flag = 0;
        msg.Get(kind);
        msg.Get(flag);
        m_aKinds.Add(kind);
        m_aFlags.Add(flag != 0);
        break;
    }
    case RX_COMPLETE:
        m_bComplete = true;
        break;
    case RX_TEXT:
    {
        VCM::CString piece;
        msg.Get(piece);
        m_strText += piece;
        break;
    }
    default:
        CListTarget::OnListMsg(msg);
        break;
    }
}

} // namespace TARNIX::VRO
