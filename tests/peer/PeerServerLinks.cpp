// The shared-folder links of a stream and the custom actions of the stateful test server, as
// generic lists: the client's request (message 0) carries a filter set, a property list of
// (u16 id, u16 length, value) entries; the server answers every matching record (message 0),
// then the end (message 1). Filter ids: 4 the repository, 5 the stream, 6 actions (1) or
// properties (0).

#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"

#include <map>

namespace TARNIX::TEST
{

namespace
{

// The filter's integer values by id (big-endian, up to four bytes).
std::map<uint16_t, uint32_t> FilterValues(const std::string& body)
{
    std::map<uint16_t, uint32_t> values;
    CPeerReader in(body);
    const uint16_t length = in.U16();
    const std::string list = in.Bytes(length);
    CPeerReader entries(list);
    while (!entries.AtEnd())
    {
        const uint16_t id = entries.U16();
        const std::string value = entries.Bytes(entries.U16());
        uint32_t number = 0;
        for (size_t i = 0; i < value.size() && i < 4; ++i)
            number = (number << 8) | static_cast<unsigned char>(value[i]);
        values[id] = number;
    }
    return values;
}

} // namespace

void CPeerServer::OnSharedFolders(TSession& session, const TPeerFrame& frame)
{
    CPeerReader in(frame.m_strBody);
    switch (frame.m_nCode)
    {
    case 0:
        break;
    case 5: // create: the link's end in a stream and the folder it shows
    {
        const uint32_t stream = in.U32();
        const std::string path = ReadPeerPath(in);
        const uint32_t linked = in.U32();
        const std::string linkedPath = ReadPeerPath(in);
        Note(m_aLinkWrites, "create " + std::to_string(stream) + " " + path + " " +
                                std::to_string(linked) + " " + linkedPath);
        m_oModel.AddSharedFolder(stream, path, linked, linkedPath);
        Reply(session, frame, 0);
        return;
    }
    case 6: // delete: ID, reversed, delete the files too
    {
        const uint32_t id = in.U32();
        const uint8_t reversed = in.U8();
        const uint8_t files = in.U8();
        Note(m_aLinkWrites, "delete " + std::to_string(id) + " " + std::to_string(reversed) + " " +
                                std::to_string(files));
        Reply(session, frame, m_oModel.DeleteSharedFolder(id) ? 0 : 1);
        return;
    }
    case 7: // update: ID, reversed, the new linked end
    {
        const uint32_t id = in.U32();
        const uint8_t reversed = in.U8();
        const uint32_t linked = in.U32();
        const std::string linkedPath = ReadPeerPath(in);
        Note(m_aLinkWrites, "update " + std::to_string(id) + " " + std::to_string(reversed) + " " +
                                std::to_string(linked) + " " + linkedPath);
        Reply(session, frame, m_oModel.UpdateSharedFolder(id, linked, linkedPath) ? 0 : 1);
        return;
    }
    case 8: // may the stream's links be changed
        Reply(session, frame, session.m_bLoggedIn ? 0 : 4);
        return;
    default:
        return; // the release: nothing kept per list
    }
    const std::map<uint16_t, uint32_t> filter = FilterValues(frame.m_strBody);
    const auto stream = filter.find(5);
    if (stream != filter.end())
        for (const TModelSharedFolder& link : m_oModel.GetSharedFolders(stream->second))
        {
            // Seen from the linked end the record is reversed.
            const bool reversed = link.m_nStream != stream->second;
            CPeerWriter record;
            record.U32(link.m_nID);
            record.U32(reversed ? link.m_nLinkedStream : link.m_nStream);
            record.Bytes(WirePeerPath(reversed ? link.m_strLinkedPath : link.m_strPath));
            record.U32(reversed ? link.m_nStream : link.m_nLinkedStream);
            record.Bytes(WirePeerPath(reversed ? link.m_strPath : link.m_strLinkedPath));
            record.U32(0).U32(reversed ? 1 : 0);
            session.Send(frame.m_nHandle, 0, record.Get());
        }
    session.Send(frame.m_nHandle, 1, "");
}

void CPeerServer::OnCustomActions(TSession& session, const TPeerFrame& frame)
{
    if (frame.m_nCode != 0)
        return;
    std::map<uint16_t, uint32_t> filter = FilterValues(frame.m_strBody);
    for (const TModelCustomAction& action :
         m_oModel.GetCustomActions(filter[4], filter[5], filter.count(6) == 0 || filter[6] != 0))
    {
        CPeerWriter record;
        record.U8(action.m_bAction ? 1 : 0).U32(action.m_nID).U32(action.m_nRepos);
        record.U32(action.m_nStream).Text(action.m_strName).Text(action.m_strValue);
        record.U32(action.m_nAvailability);
        session.Send(frame.m_nHandle, 0, record.Get());
    }
    session.Send(frame.m_nHandle, 1, "");
}

} // namespace TARNIX::TEST
