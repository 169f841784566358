/*
 * Serves issue forms and their controls from client-side caches and passes changes to the server
 * as calls. Forms come as one pushed list, so lookups wait for all of it; controls are requested
 * form by form on first use. A change reaches the cache after the server answers 0. Each object
 * keeps one walk position, so a new GetFirst ends the walk before it.
 */
#include "vro/VROIssueFormEnum.h"

namespace TARNIX::VRO
{

// The wx parent named is CListTarget because the CIssueListBase template in between declares no wx
// class information of its own.
wxIMPLEMENT_ABSTRACT_CLASS(CIssueFormEnum, CListTarget);
wxIMPLEMENT_ABSTRACT_CLASS(CIssueFormCtrlEnum, CListTarget);

CIssueFormEnum::CIssueFormEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : CIssueListBase<TIssueForm>(proxy, handle)
{
}

bool CIssueFormEnum::GetFirst(unsigned int typeID, TIssueForm& form)
{
    WaitForRecords();
    m_nType = typeID;
    m_nPos = 0;
    return GetNext(form);
}

bool CIssueFormEnum::GetNext(TIssueForm& form)
{
    const unsigned int type = m_nType;
    // Next leaves m_nPos just past the record it returns. With cached types 5, 7, 5 and a walk for
    // 5, the calls give index 0, then index 2, then false with form.ID 0.
    return Next(form, m_nPos, [type](const TIssueForm& f) { return f.TypeID == type; });
}

bool CIssueFormEnum::GetByID(unsigned int formID, TIssueForm& form)
{
    return Lookup(form, [formID](const TIssueForm& f) { return f.ID == formID; });
}

bool CIssueFormEnum::GetByTitle(unsigned int typeID, const VCM::CString& title, TIssueForm& form)
{
    return Lookup(form,
                  [&](const TIssueForm& f) { return f.TypeID == typeID && f.Title == title; });
}

unsigned char CIssueFormEnum::AddIssueForm(unsigned int typeID, const VCM::CString& title,
                                           unsigned short order, bool newIssuePage)
{
    // The record is built from the values sent, because the reply brings only the new ID and
    // CacheAdded stores this record under it.
    TIssueForm form;
    form.TypeID = typeID;
    form.Title = title;
    form.Order = order;
    form.NewIssuePage = newIssuePage;
    form.Width = 400;
    form.Height = 300;
    VCM::CBuffer msg;
    msg.Add(typeID);
    msg.Add(title);
    msg.Add(order);
    msg.Add(static_cast<unsigned char>(newIssuePage ? 1 : 0));
    msg.Add(form.Width);
    msg.Add(form.Height);
    msg.Add(0u);
    return CacheAdded(MethodCall(CALL_ADD, msg), form);
}

unsigned char CIssueFormEnum::UpdateIssueForm(const TIssueForm& form)
{
    // Without this wait a form still on its way would be refused as not cached.
    WaitForRecords();
    if (Find([&](const TIssueForm& f) { return f.ID == form.ID; }) < 0)
        return 1;
    VCM::CBuffer msg;
    msg.Add(form.ID);
    msg.Add(form.Title);
    msg.Add(form.Order);
    const unsigned char result = IssueReplyResult(MethodCall(CALL_UPDATE, msg));
    // Searched again because MethodCall can dispatch list messages: the earlier index may have
    // shifted, or the form may be gone.
    const int index = Find([&](const TIssueForm& f) { return f.ID == form.ID; });
    if (result == 0 && index >= 0)
    {
        // The request carries title and order alone, so other fields changed in form stay out of
        // the cache too.
        m_aRecords[index].Title = form.Title;
        m_aRecords[index].Order = form.Order;
    }
    return result;
}

unsigned char CIssueFormEnum::DeleteIssueForm(unsigned int formID)
{
    VCM::CBuffer msg;
    msg.Add(formID);
    const unsigned char result = IssueReplyResult(MethodCall(CALL_DELETE, msg));
    if (result == 0)
        RemoveAll([formID](const TIssueForm& f) { return f.ID == formID; });
    return result;
}

// Controls.

CIssueFormCtrlEnum::CIssueFormCtrlEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : CListTarget(proxy, handle)
{
}

void CIssueFormCtrlEnum::OnListMsg(VCM::CBuffer& msg)
{
    switch (msg.GetMsgCode())
    {
    case RX_CONTROL:
    {
        TIssueFormCtrl ctrl;
        ReadIssueFormCtrl(msg, ctrl, TIssueWireGates::FromProxy(GetConnection()));
        m_aCtrls.Add(ctrl);
        break;
    }
    case RX_FORM_DONE:
    {
        unsigned int form = 0;
        msg.Get(form);
        // A form becomes complete only while its request is open, so a late completion for a form
        // that Reset has forgotten does not make the emptied cache look filled.
        if (m_aRequested.RemoveValue(form))
            m_aComplete.Add(form);
        break;
    }
    default:
        CListTarget::OnListMsg(msg);
    }
}

bool CIssueFormCtrlEnum::GetFormCtrlsFromServer(unsigned int formID)
{
    if (m_aComplete.Find(formID))
        return true;
    // After a failed wait the form stays in m_aRequested, so the next call waits again without a
    // second request, whose controls would be appended as duplicates.
    if (!m_aRequested.Find(formID))
    {
        VCM::CBuffer msg;
        msg.Add(formID);
        SendMsg(MSG_GET, msg);
        m_aRequested.Add(formID);
    }
    return WaitForList([this, formID] { return m_aComplete.Find(formID); });
}

bool CIssueFormCtrlEnum::GetFirst(unsigned int formID, TIssueFormCtrl& ctrl)
{
    m_nForm = formID;
    GetFormCtrlsFromServer(formID);
    m_nPos = 0;
    return GetNext(ctrl);
}

bool CIssueFormCtrlEnum::GetNext(TIssueFormCtrl& ctrl)
{
    ctrl.ID = 0;
    for (; m_nPos < m_aCtrls.GetCount(); ++m_nPos)
        if (m_aCtrls[m_nPos].FormID == m_nForm)
        {
            ctrl = m_aCtrls[m_nPos++];
            return true;
        }
    return false;
}

unsigned char CIssueFormCtrlEnum::AddIssueFormCtrl(TIssueFormCtrl& ctrl)
{
    TIssueFormCtrl copy = ctrl;
    VCM::CBuffer msg;
    WriteIssueFormCtrl(msg, copy, false, TIssueWireGates::FromProxy(GetConnection()));
    // A result of 0 with the ID cut off comes back as kResultClientFailure, so no control lacking
    // its new ID is cached.
    const unsigned char result = IssueReplyValue(MethodCall(CALL_ADD, msg), copy.ID);
    if (result == 0)
        m_aCtrls.Add(copy);
    return result;
}

unsigned char CIssueFormCtrlEnum::UpdateIssueFormCtrl(const TIssueFormCtrl& ctrl)
{
    VCM::CBuffer msg;
    WriteIssueFormCtrl(msg, ctrl, true, TIssueWireGates::FromProxy(GetConnection()));
    const unsigned char result = IssueReplyResult(MethodCall(CALL_UPDATE, msg));
    if (result == 0)
        for (int i = 0; i < m_aCtrls.GetCount(); ++i)
            if (m_aCtrls[i].ID == ctrl.ID)
                m_aCtrls[i] = ctrl;
    return result;
}

unsigned char CIssueFormCtrlEnum::DeleteIssueFormCtrl(unsigned int ctrlID)
{
    VCM::CBuffer msg;
    msg.Add(ctrlID);
    const unsigned char result = IssueReplyResult(MethodCall(CALL_DELETE, msg));
    if (result == 0)
        for (int i = m_aCtrls.GetCount() - 1; i >= 0; --i)
            if (m_aCtrls[i].ID == ctrlID)
                m_aCtrls.RemoveAt(i);
    return result;
}

void CIssueFormCtrlEnum::Reset()
{
    // The three arrays are cleared together: a form left in m_aComplete would answer true with no
    // controls, and one left in m_aRequested would be waited for without being asked for.
    m_aCtrls.RemoveAll();
    m_aRequested.RemoveAll();
    m_aComplete.RemoveAll();
    m_nPos = 0;
    m_nForm = 0;
}

} // namespace TARNIX::VRO
