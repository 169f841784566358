// The file-type list of the stateful test server, on the connection (call 29, from 2006.2.1 on)
// and on a repository view (view call 13): one-way 3 asks for the list again; calls 0 add and
// 2 update with the five fields (type, description, filters, flags, property list), 1 deletes
// by type. Adding a type that exists, or changing or deleting one that does not, answers 1.

#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"

namespace TARNIX::TEST
{

namespace
{

TModelFileType ReadFileType(CPeerReader& in)
{
    TModelFileType type;
    type.m_strType = in.Text();
    type.m_strDescription = in.Text();
    type.m_strFilters = in.Text();
    type.m_strFlags = in.Text();
    type.m_strProperties = in.Bytes(in.U16());
    return type;
}

} // namespace

void CPeerServer::BeginFileTypeList(TSession& session, const TPeerFrame& frame)
{
    const unsigned int* v = m_aVersion;
    const bool listed =
        v[0] == 0 || v[0] > 2006 || (v[0] == 2006 && (v[1] > 2 || (v[1] == 2 && v[2] >= 1)));
    if (!session.m_bLoggedIn || !listed)
    {
        Reply(session, frame, !session.m_bLoggedIn ? 4 : 1);
        return;
    }
    const uint16_t handle = NewObject(session, kTypeFileTypes, 0);
    Reply(session, frame, 0, CPeerWriter().U16(handle).Get());
    SendFileTypes(session, handle);
}

void CPeerServer::OnFileTypeList(TSession& session, const TPeerFrame& frame)
{
    CPeerReader in(frame.m_strBody);
    switch (frame.m_nCode)
    {
    case 3: // the list asked for again
        SendFileTypes(session, frame.m_nHandle);
        return;
    case 0:
    case 2:
    {
        const TModelFileType type = ReadFileType(in);
        const bool stored = m_oModel.StoreFileType(type, frame.m_nCode == 0);
        if (stored && frame.m_nCode == 0)
            LogEvent(session, "FILE_TYPE_ADDED", "File type '" + type.m_strType + "' was added.");
        Reply(session, frame, stored ? 0 : 1);
        return;
    }
    case 1:
        Reply(session, frame, m_oModel.DeleteFileType(in.Text()) ? 0 : 1);
        return;
    default:
        break;
    }
    Unhandled(session, frame, "file-type list");
}

} // namespace TARNIX::TEST
