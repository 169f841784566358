// The writes of the report list and the report templates of the stateful test server.
//
// Report list calls: 1 adds an entry (the record as the client writes it; the answer is the
// result and, on 0, the stored entry), 3 updates one, 6 {u32 id} answers its permissions (u8
// result, u8 inherit, u16 n, n times u32 id and u32 rights), 7 {u32 id, u16 n, pairs} stores
// them (u8 result, u32 the user's new rights). Each write is noted in the model's transcript.
//
// View call 49 makes the template list (object type 35), which sends itself at once: 0 (a
// new list), one 1 per template by ID (u32 id, u8 category, name, description, u32 components,
// u32 parameter type, u32 parameter flags, file filter, u8 export type) and 2 (the end); 0 from
// the client asks for it again. Call 1 adds a template (u8 category, name, description, u32
// components, u32 parameter type, u32 parameter flags, file filter, stylesheet, intermediary
// stylesheet, u8 export type); call 2 {u32 id, name, parameters, u8 intermediary} answers 0 and
// the template's own stylesheet, or without one the text the model builds from them, or 1.

#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"

namespace TARNIX::TEST
{

namespace
{

TModelReport ReadClientReport(CPeerReader& in)
{
    TModelReport report;
    report.m_nID = in.U32();
    report.m_bFolder = in.U8() != 0;
    report.m_nParent = in.U32();
    report.m_strName = in.Text();
    report.m_strDescription = in.Text();
    report.m_nIssueView = in.U32();
    report.m_nFlags = in.U32();
    report.m_strFileExtension = in.Text();
    report.m_strParams = in.Text();
    report.m_nParamType = in.U16();
    report.m_nParamFlags = in.U32();
    report.m_nExportType = in.U8();
    const uint16_t length = in.U16();
    report.m_strProperties = in.Bytes(length);
    return report;
}

std::string TemplateRecord(const TModelTemplate& entry)
{
    CPeerWriter out;
    out.U32(entry.m_nID).U8(entry.m_nType).Text(entry.m_strName).Text(entry.m_strDescription);
    out.U32(entry.m_nFlags).U32(entry.m_nParamType).U32(entry.m_nParamFlags);
    out.Text(entry.m_strFileExtension).U8(entry.m_nExportType);
    return out.Get();
}

// The list's messages in order: code and body.
std::vector<std::pair<uint16_t, std::string>> TemplateList(const CPeerReportDefs& defs)
{
    std::vector<std::pair<uint16_t, std::string>> list{{0, ""}};
    for (const TModelTemplate& entry : defs.Templates())
        list.emplace_back(1, TemplateRecord(entry));
    list.emplace_back(2, "");
    return list;
}

} // namespace

bool CPeerServer::OnReportListWrite(TSession& session, const TPeerFrame& frame)
{
    CPeerReports& reports = m_oModel.Reports();
    CPeerReportDefs& defs = reports.Defs();
    CPeerReader in(frame.m_strBody);
    switch (frame.m_nCode)
    {
    case 1:
    {
        TModelReport report = ReadClientReport(in);
        defs.Note("add " + report.m_strName);
        if (const uint8_t result = defs.GetAddResult())
        {
            Reply(session, frame, result);
            return true;
        }
        report.m_nRights = 0xff;
        report.m_nID = reports.Add(report);
        Reply(session, frame, 0, PeerReportRecord(report));
        return true;
    }
    case 3:
    {
        TModelReport report = ReadClientReport(in);
        defs.Note("update " + std::to_string(report.m_nID) + " " + report.m_strName);
        uint8_t result = defs.GetUpdateResult();
        if (result == 0)
        {
            const std::optional<TModelReport> stored = reports.Find(report.m_nID);
            if (stored)
            {
                report.m_nRights = stored->m_nRights;
                reports.Replace(report);
            }
            else
                result = 1;
        }
        Reply(session, frame, result);
        return true;
    }
    case 6:
    {
        const uint32_t id = in.U32();
        if (const uint8_t result = defs.GetGetPermissionsResult(id))
        {
            Reply(session, frame, result);
            return true;
        }
        const TModelPermissions permissions = defs.GetPermissions(id);
        CPeerWriter out;
        out.U8(permissions.m_bInherit ? 1 : 0);
        out.U16(static_cast<uint16_t>(permissions.m_aEntries.size()));
        for (const auto& [who, rights] : permissions.m_aEntries)
            out.U32(who).U32(rights);
        Reply(session, frame, 0, out.Get());
        return true;
    }
    case 7:
    {
        const uint32_t id = in.U32();
        TModelPermissions permissions;
        const uint16_t count = in.U16();
        for (uint16_t i = 0; i < count; ++i)
        {
            const uint32_t who = in.U32();
            const uint32_t rights = in.U32();
            permissions.m_aEntries.emplace_back(who, rights);
        }
        permissions.m_bInherit = count == 0;
        defs.Note("permissions " + std::to_string(id) + " " + std::to_string(count));
        if (const uint8_t result = defs.GetSetPermissionsResult())
        {
            Reply(session, frame, result);
            return true;
        }
        defs.SetPermissions(id, permissions);
        Reply(session, frame, 0, CPeerWriter().U32(defs.GetNewRights()).Get());
        return true;
    }
    default:
        return false;
    }
}

void CPeerServer::BeginReportTemplates(TSession& session, const TPeerFrame& frame)
{
    const uint32_t repos = session.m_mObjects[frame.m_nHandle].m_nRepos;
    const uint16_t handle = NewObject(session, kTypeReportTemplates, repos);
    Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
    for (const auto& [code, body] : TemplateList(m_oModel.Reports().Defs()))
        session.Send(handle, code, body);
}

void CPeerServer::OnReportTemplates(TSession& session, const TPeerFrame& frame)
{
    CPeerReportDefs& defs = m_oModel.Reports().Defs();
    CPeerReader in(frame.m_strBody);
    switch (frame.m_nCode)
    {
    case 0:
        for (const auto& [code, body] : TemplateList(defs))
            session.Send(frame.m_nHandle, code, body);
        return;
    case 1:
    {
        TModelTemplate entry;
        entry.m_nType = in.U8();
        entry.m_strName = in.Text();
        entry.m_strDescription = in.Text();
        entry.m_nFlags = in.U32();
        entry.m_nParamType = in.U32();
        entry.m_nParamFlags = in.U32();
        entry.m_strFileExtension = in.Text();
        entry.m_strXSLT = in.Text();
        entry.m_strIntermediaryXSLT = in.Text();
        entry.m_nExportType = in.U8();
        defs.Note("template " + entry.m_strName);
        if (const uint8_t result = defs.GetAddTemplateResult())
            return Reply(session, frame, result);
        defs.AddTemplate(entry);
        return Reply(session, frame, 0);
    }
    case 2:
    {
        const uint32_t id = in.U32();
        const std::string name = in.Text();
        const std::string params = in.Text();
        const bool intermediary = in.U8() != 0;
        bool known = id == 0;
        std::string own; // the template's own stylesheet, when it carries one
        for (const TModelTemplate& entry : defs.Templates())
            if (entry.m_nID == id)
            {
                known = true;
                own = intermediary ? entry.m_strIntermediaryXSLT : entry.m_strXSLT;
            }
        const uint8_t result = known ? defs.GetTemplateXSLTResult(intermediary) : 1;
        if (result != 0)
            return Reply(session, frame, result);
        return Reply(session, frame, 0,
                     CPeerWriter()
                         .Text(own.empty()
                                   ? CPeerReportDefs::BuiltXSLT(id, name, params, intermediary)
                                   : own)
                         .Get());
    }
    default:
        Unhandled(session, frame, "report templates");
    }
}

} // namespace TARNIX::TEST
