// The fault switch of the stateful test server (PeerServerFaults.h): the hook the dispatch
// calls before it serves a client's message, the one the session calls before it queues a
// message of the server's, and the version the hello presents.

#include "peer/PeerScript.h"
#include "peer/PeerServerSession.h"

namespace TARNIX::TEST
{

namespace
{

const char* ActionName(TPeerFault::TAction action)
{
    switch (action)
    {
    case TPeerFault::REFUSE:
        return "refused";
    case TPeerFault::DROP:
        return "dropped at";
    case TPeerFault::DROP_AFTER:
        return "dropped after";
    case TPeerFault::HOLD:
        return "held";
    case TPeerFault::ALTER:
        return "altered";
    }
    return "?";
}

// The type of the object the handle names on the session; 0 for handle 0 and unknown ones.
uint8_t TypeOf(const std::map<uint16_t, TServerObject>& objects, uint16_t handle)
{
    const auto it = handle == 0 ? objects.end() : objects.find(handle);
    return it == objects.end() ? 0 : it->second.m_nType;
}

bool IsCall(const TPeerFrame& frame)
{
    return frame.m_nField == 0 || frame.m_nField >= 100;
}

} // namespace

std::string TPeerFault::Describe() const
{
    return std::string("fault: ") + ActionName(m_eAction) +
           (m_bSent ? " server's " : " client's ") + std::to_string(m_nNth) + ". code " +
           std::to_string(m_nCode) + " of type " + std::to_string(m_nType) +
           (m_eAction == REFUSE ? " with " + std::to_string(m_nResult) : std::string());
}

void CPeerServer::AddFault(const TPeerFault& fault)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_aFaults.push_back(fault);
    m_aFaults.back().m_nSeen = 0;
}

std::vector<TPeerFault> CPeerServer::GetArmedFaults() const
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    return m_aFaults;
}

void CPeerServer::ClearFaults()
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_aFaults.clear();
}

void CPeerServer::ReleaseHeld()
{
    m_bReleaseHeld = true;
}

void CPeerServer::ServeReleased()
{
    if (!m_bReleaseHeld.exchange(false))
        return;
    for (const auto& session : m_aSessions)
    {
        std::vector<TPeerFrame> held;
        held.swap(session->m_aHeld);
        m_nHeld -= static_cast<int>(held.size());
        // Served as the client sent them, no fault firing on them again.
        struct TServing
        {
            bool& m_bFlag;
            ~TServing() { m_bFlag = false; }
        };
        m_bServingFaulted = true;
        const TServing serving{m_bServingFaulted};
        for (const TPeerFrame& frame : held)
            Serve(*session, frame);
    }
}

void CPeerServer::PresentVersion(unsigned int major, unsigned int minor, unsigned int letter)
{
    std::lock_guard<std::mutex> lock(m_oMutex);
    m_aVersion[0] = major;
    m_aVersion[1] = minor;
    m_aVersion[2] = letter;
}

int CPeerServer::SendFault(TSession& session, uint16_t handle, uint16_t code)
{
    const uint8_t type = TypeOf(session.m_mObjects, handle);
    std::lock_guard<std::mutex> lock(m_oMutex);
    for (auto it = m_aFaults.begin(); it != m_aFaults.end(); ++it)
    {
        if (!it->m_bSent || it->m_nAfterCode >= 0 || it->m_nType != type || it->m_nCode != code ||
            ++it->m_nSeen < it->m_nNth)
            continue;
        const TSession::TSendFault fault =
            it->m_eAction == TPeerFault::DROP_AFTER ? TSession::SEND_AND_DROP
            : it->m_eAction == TPeerFault::ALTER    ? TSession::SEND_ALTERED
                                                    : TSession::SEND_NOT_AND_DROP;
        m_aRefusals.push_back(it->Describe());
        m_aFaults.erase(it);
        return fault;
    }
    return TSession::SEND_AS_ALWAYS;
}

bool CPeerServer::MaySendFault(TSession& session, uint16_t handle, uint16_t code)
{
    const uint8_t type = TypeOf(session.m_mObjects, handle);
    std::lock_guard<std::mutex> lock(m_oMutex);
    for (const TPeerFault& fault : m_aFaults)
        if (fault.m_bSent && fault.m_nType == type && fault.m_nCode == code)
            return true;
    return false;
}

bool CPeerServer::Faulted(TSession& session, const TPeerFrame& frame)
{
    // A connection on its way out serves nothing more.
    if (session.m_bDropping)
        return true;
    if (m_bServingFaulted)
        return false;
    if (!session.m_fnSendFault)
    {
        session.m_fnSendFault = [this, &session](uint16_t handle, uint16_t code)
        { return static_cast<TSession::TSendFault>(SendFault(session, handle, code)); };
        session.m_fnMaySendFault = [this, &session](uint16_t handle, uint16_t code)
        { return MaySendFault(session, handle, code); };
    }
    const uint8_t type = TypeOf(session.m_mObjects, frame.m_nHandle);
    TPeerFault fired;
    bool found = false;
    TPeerDetails details;
    bool ownVersion = false;
    {
        std::lock_guard<std::mutex> lock(m_oMutex);
        for (auto it = m_aFaults.begin(); it != m_aFaults.end() && !found; ++it)
            if (it->m_nAfterCode >= 0)
            {
                // Waiting for its message: this one opens the count from the next on.
                if (it->m_nAfterType == type && it->m_nAfterCode == frame.m_nCode)
                    it->m_nAfterCode = -1;
            }
            else if (!it->m_bSent && it->m_nType == type && it->m_nCode == frame.m_nCode &&
                     ++it->m_nSeen >= it->m_nNth)
            {
                fired = *it;
                found = true;
                m_aRefusals.push_back(it->Describe());
                m_aFaults.erase(it);
                break;
            }
        ownVersion = m_aVersion[0] != 0;
        if (ownVersion)
        {
            details.m_nMajor = m_aVersion[0];
            details.m_nMinor = m_aVersion[1];
            details.m_nLetter = m_aVersion[2];
        }
    }
    if (!found)
    {
        if (frame.m_nHandle != 0 || frame.m_nCode != 7 || !ownVersion)
            return false;
        // The hello of a server of the version asked for.
        session.Send(0, 0, CPeerScript::DetailsBody(details));
        return true;
    }
    switch (fired.m_eAction)
    {
    case TPeerFault::REFUSE:
        if (IsCall(frame))
            Reply(session, frame, fired.m_nResult);
        return true;
    case TPeerFault::DROP:
        session.m_bDropping = true;
        return true;
    case TPeerFault::HOLD:
        session.m_aHeld.push_back(frame);
        ++m_nHeld;
        return true;
    case TPeerFault::DROP_AFTER:
    case TPeerFault::ALTER: // of the server's messages only: the client's is served
        break;
    }
    if (fired.m_eAction == TPeerFault::ALTER)
        return false;
    // Served as always, then the connection goes: the answers are queued before the mark.
    struct TServing
    {
        bool& m_bFlag;
        ~TServing() { m_bFlag = false; }
    };
    m_bServingFaulted = true;
    const TServing serving{m_bServingFaulted};
    Serve(session, frame);
    session.m_bDropping = true;
    return true;
}

} // namespace TARNIX::TEST
