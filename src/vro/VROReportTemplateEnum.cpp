/*
 * Keeps a client-side cache of the server's report templates and sends the calls that add a
 * template or fetch a stylesheet. Incoming messages fill the array through OnListMsg, while
 * GetFirst and GetByID go through GetDataFromServer, which waits for the end of the list and sorts
 * it. All lookups share one cursor, so a GetByID or a newly arriving list moves a walk in
 * progress.
 */
#include "vro/VROReportTemplateEnum.h"

#include "vcm/VCMBuffer.h"
#include "vrm/VRMConnectionProxyBase.h"

namespace TARNIX::VRO
{

wxIMPLEMENT_CLASS(CReportTemplateEnum, CListTarget);

namespace
{

bool FitsString(const VCM::CString& text)
{
    // Counts UTF-8 bytes, not characters: 40000 two-byte characters make 80000 bytes and are
    // refused.
    return text.utf8_str().length() <= 0xFFFF;
}
} // namespace

CReportTemplateEnum::CReportTemplateEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : CListTarget(proxy, handle)
{
}

CReportTemplateEnum::~CReportTemplateEnum()
{
    m_aTemplates.RemoveAll();
}

bool CReportTemplateEnum::GetDataFromServer()
{
    if (!m_bLoaded)
        WaitForList([this] { return m_bLoaded; });
    if (!m_bLoaded)
        return false;
    // Records are appended in arrival order, so the order is established here, before the callers
    // index the array.
    m_aTemplates.FlagSortRequired(true);
    m_aTemplates.Sort(CompareTemplates);
    return true;
}

bool CReportTemplateEnum::GetFirst(TReportTemplate& report)
{
    GetDataFromServer();
    m_nCursor = 0;
    return GetNext(report);
}

bool CReportTemplateEnum::GetNext(TReportTemplate& report)
{
    // Never waits for the list; it delivers only what the cache holds now.
    if (m_nCursor < 0 || m_nCursor >= m_aTemplates.GetCount())
        return false;
    report = m_aTemplates[m_nCursor++];
    return true;
}

bool CReportTemplateEnum::GetByID(unsigned int id, TReportTemplate& report)
{
    GetDataFromServer();
    // The cursor moves past each element as it is tested: a match at index 2 leaves it at 3, so
    // GetNext continues behind the match. Without a match it ends at the count and GetNext returns
    // false.
    for (m_nCursor = 0; m_nCursor < m_aTemplates.GetCount();)
        if (m_aTemplates[m_nCursor++].ID == id)
        {
            report = m_aTemplates[m_nCursor - 1];
            return true;
        }
    return false;
}

void CReportTemplateEnum::Reset()
{
    // Cleared before the request goes out, so the next GetDataFromServer waits for the new list.
    // The old records stay until RX_NEW_LIST arrives.
    m_bLoaded = false;
    VCM::CBuffer msg;
    SendMsg(MSG_RESEND, msg);
}

void CReportTemplateEnum::Empty()
{
    // Leaves m_bLoaded alone; OnListMsg clears it separately.
    m_aTemplates.RemoveAll();
    m_nCursor = 0;
}

unsigned char CReportTemplateEnum::AddTemplate(const TReportTemplate& report,
                                               const VCM::CString& mainXSLT,
                                               const VCM::CString& intermediaryXSLT)
{
    // All five texts are checked before the message is built, so a refusal sends nothing.
    for (const VCM::CString* text :
         {&report.Name, &report.Description, &report.FileExtension, &mainXSLT, &intermediaryXSLT})
        if (!FitsString(*text))
        {
            if (GetConnection())
                GetConnection()->ReportMessage(kMsgReportTextTooLong,
                                               VCM::CSmartString(report.Name));
            return 1;
        }
    VCM::CBuffer msg;
    msg.Add(static_cast<unsigned char>(report.Type));
    msg.Add(report.Name);
    msg.Add(report.Description);
    msg.Add(report.Flags);
    VRM::IConnectionProxyBase* proxy = GetConnection();
    // The field's width depends on the server version; with no connection the one-byte form is
    // chosen.
    if (proxy && proxy->IsServerVersionAtLeast(2005, 1, false))
        msg.Add(static_cast<unsigned int>(report.ParamType));
    else
        msg.Add(static_cast<unsigned char>(report.ParamType));
    msg.Add(report.ParamFlags);
    msg.Add(report.FileExtension);
    msg.Add(mainXSLT);
    msg.Add(intermediaryXSLT);
    msg.Add(static_cast<unsigned char>(report.ExportType));
    VCM::CBuffer& reply = MethodCall(CALL_ADD, msg);
    unsigned char result = 0;
    reply.Get(result);
    if (result == 0)
        Reset();
    return result;
}

unsigned char CReportTemplateEnum::GetReportXSLT(unsigned int id, const VCM::CString& name,
                                                 const VCM::CString& params, bool intermediary,
                                                 VCM::CString& text)
{
    if (!FitsString(name) || !FitsString(params))
    {
        if (GetConnection())
            GetConnection()->ReportMessage(kMsgReportTextTooLong, VCM::CSmartString(name));
        return 1;
    }
    VCM::CBuffer msg;
    msg.Add(id);
    msg.Add(name);
    msg.Add(params);
    msg.Add(static_cast<unsigned char>(intermediary ? 1 : 0));
    VCM::CBuffer& reply = MethodCall(CALL_GET_XSLT, msg);
    unsigned char result = 0;
    reply.Get(result);
    // On any other result the caller's text is left unchanged.
    if (result == 0)
        reply.Get(text);
    return result;
}

void CReportTemplateEnum::OnListMsg(VCM::CBuffer& msg)
{
    switch (msg.GetMsgCode())
    {
    case RX_NEW_LIST:
        // A wait in GetDataFromServer tests this flag, so it must stay false until RX_COMPLETE.
        m_bLoaded = false;
        Empty();
        return;
    case RX_RECORD:
    {
        TReportTemplate report;
        msg.Rewind();
        ReadReportTemplate(report, msg, GetConnection());
        m_aTemplates.Add(report);
        return;
    }
    case RX_COMPLETE:
        m_bLoaded = true;
        return;
    default:
        CListTarget::OnListMsg(msg);
        return;
    }
}

} // namespace TARNIX::VRO
