// The form and form-control lists of the stateful test server (PeerIssueForms.h), connection
// calls 25 and 26; an issue's field values are changed in PeerServerIssueForms.cpp.

#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"

namespace TARNIX::TEST
{

namespace
{

// Stores issue forms and their controls and serves them through two kinds of list object. A form
// list is sent in full as soon as it is made, while a control list waits for a request naming a
// form. The store methods lock for themselves and return copies, so records are sent without
// holding the lock.
constexpr uint8_t kTypeIssueForms = 19;
constexpr uint8_t kTypeIssueFormCtrls = 20;

// The three colour bytes are written even when the background flag is off, so the layout does not
// depend on it.
std::string FormRecord(const TModelIssueForm& form)
{
    CPeerWriter out;
    out.U32(form.m_nID).U32(form.m_nType).Text(form.m_strTitle).U16(form.m_nOrder);
    out.U8(form.m_bNewIssue ? 1 : 0).U16(form.m_nWidth).U16(form.m_nHeight);
    out.U8(form.m_bBackground ? 1 : 0);
    out.U8(form.m_aBackground[0]).U8(form.m_aBackground[1]).U8(form.m_aBackground[2]);
    return out.Get();
}

// Zeros and empty texts hold the places of values the model does not keep; dropping one would
// shift the fields after it. The last byte is present only if tenths is set.
std::string CtrlRecord(const TModelIssueFormCtrl& ctrl, bool tenths)
{
    CPeerWriter out;
    out.U32(ctrl.m_nID).U32(ctrl.m_nForm).U16(0).U32(ctrl.m_nField).Text("").Text(ctrl.m_strText);
    out.U16(ctrl.m_nX).U16(ctrl.m_nY).U16(ctrl.m_nWidth).U16(ctrl.m_nHeight).U8(ctrl.m_nKind);
    for (int i = 0; i < 2; ++i)
        out.U8(0).U8(0).U8(0).U8(0);      // no text or background colour
    out.U8(0).U8(0).Text("").U8(0).U8(0); // no font
    out.U32(ctrl.m_nStyle);
    if (tenths)
        out.U8(ctrl.m_bTenths ? 1 : 0);
    return out.Get();
}

} // namespace

// Forms and controls share one ID counter: if a form gets 5 and a control is added next, the
// control gets 6.
uint32_t CPeerIssueForms::AddForm(TModelIssueForm form)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    form.m_nID = ++m_nNextID;
    m_aForms.push_back(form);
    return form.m_nID;
}

uint32_t CPeerIssueForms::AddCtrl(TModelIssueFormCtrl ctrl)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    ctrl.m_nID = ++m_nNextID;
    m_aCtrls.push_back(ctrl);
    return ctrl.m_nID;
}

std::vector<TModelIssueForm> CPeerIssueForms::GetForms() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_aForms;
}

// Gives controls in the order they were added, and an empty list for an unknown form.
std::vector<TModelIssueFormCtrl> CPeerIssueForms::GetCtrls(uint32_t form) const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    std::vector<TModelIssueFormCtrl> ctrls;
    for (const TModelIssueFormCtrl& ctrl : m_aCtrls)
        if (ctrl.m_nForm == form)
            ctrls.push_back(ctrl);
    return ctrls;
}

bool CPeerServer::OnIssueFormLists(TSession& session, const TPeerFrame& frame, uint8_t type)
{
    CPeerIssueForms& forms = m_oModel.IssueForms();
    if (frame.m_nHandle == 0)
    {
        if (frame.m_nCode != 25 && frame.m_nCode != 26)
            return false;
        if (!session.m_bLoggedIn)
        {
            Reply(session, frame, 4);
            return true;
        }
        const bool formList = frame.m_nCode == 25;
        const uint16_t handle =
            NewObject(session, formList ? kTypeIssueForms : kTypeIssueFormCtrls, 0);
        // The reply goes first, so the client knows the handle before messages arrive on it.
        Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
        if (formList)
        {
            session.Send(handle, 0, "");
            for (const TModelIssueForm& form : forms.GetForms())
                session.Send(handle, 1, FormRecord(form));
            session.Send(handle, 2, "");
        }
        return true;
    }
    // Other calls on these two list types count as handled but get no answer; other object types
    // are left to the caller.
    if (type != kTypeIssueFormCtrls || frame.m_nCode != 0)
        return type == kTypeIssueForms || type == kTypeIssueFormCtrls;
    CPeerReader in(frame.m_strBody);
    const uint32_t form = in.U32();
    const unsigned int* v = m_aVersion;
    // A first number of 0 counts as new enough. {2006, 0} leaves the extra byte out, {2006, 1}
    // sends it.
    const bool tenths = v[0] == 0 || v[0] > 2006 || (v[0] == 2006 && v[1] >= 1);
    for (const TModelIssueFormCtrl& ctrl : forms.GetCtrls(form))
        session.Send(frame.m_nHandle, 0, CtrlRecord(ctrl, tenths));
    // Sent even when the form has no controls, with the form ID telling which request has ended.
    session.Send(frame.m_nHandle, 1, CPeerWriter().U32(form).Get());
    return true;
}

} // namespace TARNIX::TEST
