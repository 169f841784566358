// The change-item sync object of the stateful test server (object type 37): the workspaces'
// lock pulls, out-of-date checks and pushes of their queued work. The server keeps no locks
// of files, so a pull finds none and a push is taken and forgotten.
//
// The view's call 55 makes it (6 {h, 37}, the reply {0, h}). On its handle:
//
// | from the client                 | the server answers                                |
// |---------------------------------|---------------------------------------------------|
// | 4 {stream, identity, ...}       | 2 {0, 0, 1}: the end of an empty lock list         |
// | 14 {stream, change, ...}        | 11 {the stream's last change}: nothing out of date |
// | 13 (begin a push), 3 (finalise) | {0}                                                |
// | 0, 1, 2, 6, 7, 8, 11, 16        | nothing: queued work and shelved items are dropped |
// | 5, 10, 12, 15                   | {0}: no changeset or shelveset, no lock to reset   |
// | 9 (update a shelveset)          | {1}: shelvesets are not kept                       |

#include "peer/PeerServerSession.h"

namespace TARNIX::TEST
{

void CPeerServer::OnChangeItemSync(TSession& session, const TPeerFrame& frame)
{
    const uint32_t stream = frame.m_strBody.size() >= 4 ? CPeerReader(frame.m_strBody).U32() : 0;
    switch (frame.m_nCode)
    {
    case 4: // pull the locks
        session.Send(frame.m_nHandle, 2, CPeerWriter().U32(0).U32(0).U32(1).Get());
        return;
    case 14: // find the out-of-date files
        session.Send(frame.m_nHandle, 11, CPeerWriter().U32(m_oModel.GetLastChange(stream)).Get());
        return;
    case 3:
    case 5:
    case 10:
    case 12:
    case 13:
    case 15:
        Reply(session, frame, 0);
        return;
    case 9:
        Reply(session, frame, 1);
        return;
    case 0:
    case 1:
    case 2:
    case 6:
    case 7:
    case 8:
    case 11:
    case 16:
        return;
    default:
        break;
    }
    Note(m_aUnhandled, "change-item sync code " + std::to_string(frame.m_nCode));
    if (frame.m_nField == 0 || frame.m_nField >= 100)
        Reply(session, frame, 1);
}

} // namespace TARNIX::TEST
