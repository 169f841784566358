// The report list of the stateful test server (view call 47, object type 33): the request (0)
// is answered with every entry of the model (0) and the end (1); call 2 {id} deletes an entry
// with the model's answer; call 5 answers the user's rights at the top as a bare u32.
//
// An entry goes to the client as u32 id, u8 folder, u32 parent, name, description, u32 issue
// view, u32 components, file filter, parameters, u16 parameter type, u32 parameter flags, u32
// the user's rights, u8 export type and the report properties as a 16-bit length block.

#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"

namespace TARNIX::TEST
{

namespace
{
std::string ReportRecord(const TModelReport& report)
{
    CPeerWriter out;
    out.U32(report.m_nID).U8(report.m_bFolder ? 1 : 0).U32(report.m_nParent);
    out.Text(report.m_strName).Text(report.m_strDescription);
    out.U32(report.m_nIssueView).U32(report.m_nFlags);
    out.Text(report.m_strFileExtension).Text(report.m_strParams);
    out.U16(report.m_nParamType).U32(report.m_nParamFlags).U32(report.m_nRights);
    out.U8(report.m_nExportType);
    out.U16(static_cast<uint16_t>(report.m_strProperties.size()));
    return out.Get() + report.m_strProperties;
}
} // namespace

void CPeerServer::BeginReportList(TSession& session, const TPeerFrame& frame)
{
    const uint32_t repos = session.m_mObjects[frame.m_nHandle].m_nRepos;
    const uint16_t handle = NewObject(session, kTypeReportList, repos);
    Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
}

void CPeerServer::OnReportList(TSession& session, const TPeerFrame& frame)
{
    CPeerReports& reports = m_oModel.Reports();
    switch (frame.m_nCode)
    {
    case 0:
        for (const TModelReport& report : reports.All())
            session.Send(frame.m_nHandle, 0, ReportRecord(report));
        session.Send(frame.m_nHandle, 1, "");
        return;
    case 2:
        return Reply(session, frame, reports.Delete(CPeerReader(frame.m_strBody).U32()));
    case 5:
        session.Queue(EncodePeerFrame(frame.m_nField, frame.m_nHandle,
                                      static_cast<uint16_t>(frame.m_nCode | 0x8000),
                                      CPeerWriter().U32(reports.GetRootRights()).Get()));
        return;
    default:
        Unhandled(session, frame, "report list");
    }
}

} // namespace TARNIX::TEST
