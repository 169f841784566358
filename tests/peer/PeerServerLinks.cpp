// The shared-folder links of a stream and the custom actions of the stateful test server, as
// generic lists: the client's request (message 0) carries a filter set, a property list of
// (u16 id, u16 length, value) entries; the server answers every matching record (message 0),
// then the end (message 1). Filter ids: 4 the repository, 5 the stream, 6 actions (1) or
// properties (0); of the link lists also 8 and 9 a link and its reversed flag (the links below
// it), 10 a folder of stream 5 (the links at it), and stream 0 alone asks for every link.

#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"

#include <map>
#include <vector>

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

// The filter's raw values by id.
std::map<uint16_t, std::string> FilterBytes(const std::string& body)
{
    std::map<uint16_t, std::string> values;
    CPeerReader in(body);
    const uint16_t length = in.U16();
    const std::string list = in.Bytes(length); // the reader keeps a reference
    CPeerReader entries(list);
    while (!entries.AtEnd())
    {
        const uint16_t id = entries.U16();
        values[id] = entries.Bytes(entries.U16());
    }
    return values;
}

// One link as the list sends it, seen from its stored end or, reversed, from its linked end.
std::string LinkRecord(const TModelSharedFolder& link, bool reversed)
{
    CPeerWriter record;
    record.U32(link.m_nID);
    record.U32(reversed ? link.m_nLinkedStream : link.m_nStream);
    record.Bytes(WirePeerPath(reversed ? link.m_strLinkedPath : link.m_strPath));
    record.U32(reversed ? link.m_nStream : link.m_nLinkedStream);
    record.Bytes(WirePeerPath(reversed ? link.m_strPath : link.m_strLinkedPath));
    record.U32(0).U32(reversed ? 1 : 0);
    return record.Get();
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
    case 200:
        Note(m_aLinkQueries, "released");
        return;
    default:
        return;
    }
    const std::map<uint16_t, std::string> raw = FilterBytes(frame.m_strBody);
    const std::map<uint16_t, uint32_t> filter = FilterValues(frame.m_strBody);
    auto value = [&filter](uint16_t id)
    {
        const auto it = filter.find(id);
        return it == filter.end() ? 0u : it->second;
    };
    std::vector<std::string> records;
    if (raw.count(8))
    {
        // Below a link: the other links at the stream whose folder it shows, each seen from
        // its far end (the end in that stream is the linked side).
        const uint32_t parentID = value(8);
        const bool parentReversed = value(9) != 0;
        Note(m_aLinkQueries, "component " + std::to_string(parentID) + " " +
                                 std::to_string(parentReversed ? 1 : 0));
        uint32_t shown = 0;
        for (const TModelSharedFolder& link : m_oModel.GetAllSharedFolders())
            if (link.m_nID == parentID)
                shown = parentReversed ? link.m_nStream : link.m_nLinkedStream;
        if (shown != 0)
            for (const TModelSharedFolder& link : m_oModel.GetAllSharedFolders())
                if (link.m_nID != parentID &&
                    (link.m_nStream == shown || link.m_nLinkedStream == shown))
                    records.push_back(LinkRecord(link, link.m_nStream == shown));
    }
    else if (raw.count(10))
    {
        // One folder: the links with an end at it, seen from their other end.
        const uint32_t stream = value(5);
        std::string path = raw.at(10);
        if (!path.empty() && path.back() == '\0')
            path.pop_back();
        if (path.empty())
            path = "/";
        Note(m_aLinkQueries, "folder " + std::to_string(stream) + " " + path);
        for (const TModelSharedFolder& link : m_oModel.GetSharedFolders(stream))
        {
            if (link.m_nStream == stream && link.m_strPath == path)
                records.push_back(LinkRecord(link, true));
            else if (link.m_nLinkedStream == stream && link.m_strLinkedPath == path)
                records.push_back(LinkRecord(link, false));
        }
    }
    else
    {
        // A stream's links seen from it; stream 0: every link, as stored.
        const uint32_t stream = value(5);
        Note(m_aLinkQueries, "stream " + std::to_string(stream));
        for (const TModelSharedFolder& link :
             stream == 0 ? m_oModel.GetAllSharedFolders() : m_oModel.GetSharedFolders(stream))
            records.push_back(LinkRecord(link, stream != 0 && link.m_nStream != stream));
    }
    for (const std::string& record : records)
        session.Send(frame.m_nHandle, 0, record);
    session.Send(frame.m_nHandle, 1, "");
}

std::vector<std::string> CPeerServer::GetLinkQueries() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_aLinkQueries;
}

std::vector<TModelSharedFolder> CPeerModel::GetAllSharedFolders() const
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    std::vector<TModelSharedFolder> links;
    for (const TModelSharedFolder& link : m_aSharedFolders)
        if (m_mStreams.count(link.m_nStream) && m_mStreams.count(link.m_nLinkedStream))
            links.push_back(link);
    return links;
}

void CPeerServer::OnCustomActions(TSession& session, const TPeerFrame& frame)
{
    if (frame.m_nCode != 0)
    {
        OnCustomActionWrite(session, frame);
        return;
    }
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
