// The report list of the stateful test server (view call 47, object type 33): the request (0)
// is answered with every entry of the model (0) and the end (1); call 2 {id} deletes an entry
// with the model's answer; call 5 answers the user's rights at the top as a bare u32.
//
// Message 8 asks for a report's stylesheet (u32 id, u8 for generation, u8 names given, name,
// parameters, u8 intermediary, then the generation's dates and item): the list answers its
// length in characters (3), the text in pieces (4) and the end (5), or 6 when none is stored.
// Message 9 {u32 id, u32 length, u8 intermediary} starts a store, messages 10 bring its pieces
// and call 11 ends it with the model's answer.
//
// View call 48 makes the generator of a report's data (object type 34): message 0 brings the
// generation's parameters, 1 starts it, and the generator answers the model's XML in pieces
// (0) and the end (2), or 1 when the model has none (the sample's is made of its issues,
// changesets and tasks); 2 from the client stops it.
//
// An entry goes to the client as u32 id, u8 folder, u32 parent, name, description, u32 issue
// view, u32 components, file filter, parameters, u16 parameter type, u32 parameter flags, u32
// the user's rights, u8 export type and the report properties as a 16-bit length block.

#include "peer/PeerSampleReports.h"
#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace TARNIX::TEST
{

std::string PeerReportRecord(const TModelReport& report)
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

namespace
{
size_t Characters(const std::string& utf8)
{
    size_t count = 0;
    for (unsigned char byte : utf8)
        count += (byte & 0xc0) != 0x80;
    return count;
}
} // namespace

void CPeerServer::SendReportXSLT(TSession& session, const TPeerFrame& frame)
{
    CPeerReader in(frame.m_strBody);
    const uint32_t id = in.U32();
    in.U8();
    in.U8();
    in.Text();
    in.Text();
    const bool intermediary = in.U8() != 0;
    const std::optional<std::string> text = m_oModel.Reports().GetXSLT(id, intermediary);
    if (!text)
        return session.Send(frame.m_nHandle, 6, "");
    session.Send(frame.m_nHandle, 3, CPeerWriter().U32(uint32_t(Characters(*text))).Get());
    // Pieces of at most 1,000 bytes, never splitting a character.
    for (size_t at = 0; at < text->size();)
    {
        size_t end = std::min(text->size(), at + 1000);
        while (end < text->size() && (static_cast<unsigned char>((*text)[end]) & 0xc0) == 0x80)
            --end;
        session.Send(frame.m_nHandle, 4, CPeerWriter().Text(text->substr(at, end - at)).Get());
        at = end;
    }
    session.Send(frame.m_nHandle, 5, "");
}

void CPeerServer::BeginXMLGenerator(TSession& session, const TPeerFrame& frame)
{
    const uint32_t repos = session.m_mObjects[frame.m_nHandle].m_nRepos;
    const uint16_t handle = NewObject(session, kTypeXMLGenerator, repos);
    Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
}

void CPeerServer::OnXMLGenerator(TSession& session, const TPeerFrame& frame)
{
    switch (frame.m_nCode)
    {
    case 0: // the parameters: nothing of them shapes the model's XML
    case 2: // the client stopped
        return;
    case 1:
    {
        std::optional<std::string> xml = m_oModel.Reports().GetGeneratedXML();
        if (!xml && m_oModel.Reports().IsDataFromModel())
            xml = ModelReportXML(m_oModel);
        if (!xml)
            return session.Send(frame.m_nHandle, 1, "");
        for (size_t at = 0; at < xml->size(); at += 1000)
            session.Send(frame.m_nHandle, 0, xml->substr(at, 1000));
        session.Send(frame.m_nHandle, 2, "");
        return;
    }
    default:
        Unhandled(session, frame, "report data");
    }
}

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
            session.Send(frame.m_nHandle, 0, PeerReportRecord(report));
        session.Send(frame.m_nHandle, 1, "");
        return;
    case 2:
        return Reply(session, frame, reports.Delete(CPeerReader(frame.m_strBody).U32()));
    case 8:
        return SendReportXSLT(session, frame);
    case 9:
    {
        CPeerReader in(frame.m_strBody);
        auto upload = std::make_unique<TReportUpload>();
        upload->m_nReport = in.U32();
        in.U32(); // the announced length
        upload->m_bIntermediary = in.U8() != 0;
        session.m_mObjects[frame.m_nHandle].m_pReportUpload = std::move(upload);
        return;
    }
    case 10:
        if (TReportUpload* upload = session.m_mObjects[frame.m_nHandle].m_pReportUpload.get())
        {
            upload->m_strText += CPeerReader(frame.m_strBody).Text();
            ++upload->m_nPieces;
        }
        return;
    case 11:
    {
        std::unique_ptr<TReportUpload> upload =
            std::move(session.m_mObjects[frame.m_nHandle].m_pReportUpload);
        if (!upload)
            return Reply(session, frame, 1);
        return Reply(session, frame,
                     reports.StoreXSLT(upload->m_nReport, upload->m_bIntermediary,
                                       upload->m_strText, upload->m_nPieces));
    }
    case 5:
        session.Queue(EncodePeerFrame(frame.m_nField, frame.m_nHandle,
                                      static_cast<uint16_t>(frame.m_nCode | 0x8000),
                                      CPeerWriter().U32(reports.GetRootRights()).Get()));
        return;
    case 6: // the root's permissions (PeerServerRepos.cpp)
    case 7:
        OnReportRootPermissions(session, frame);
        return;
    default:
        if (!OnReportListWrite(session, frame))
            Unhandled(session, frame, "report list");
    }
}

} // namespace TARNIX::TEST
