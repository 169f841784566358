#pragma once

// A cancel or a database error raised by a message handler. Thrown up through the
// connection's dispatch it would drop the connection before the server heard of it, leave the
// operation running and show the dispatch's own error instead of the operation's. The
// operation keeps it instead (Hold, inside the handler's catch block), and its pump raises it
// again (Raise) once the connection's dispatch is over, where the operation's own handling
// tells the server and reports it.

#include <exception>

namespace TARNIX::VRO
{

class CHeldFault
{
public:
    // Keeps the exception being handled; the first one held stays until it is raised.
    void Hold()
    {
        if (!m_pHeld)
            m_pHeld = std::current_exception();
    }
    bool IsHeld() const { return m_pHeld != nullptr; }
    // Throws the kept exception once; nothing when none is kept.
    void Raise()
    {
        if (!m_pHeld)
            return;
        const std::exception_ptr held = m_pHeld;
        m_pHeld = nullptr;
        std::rethrow_exception(held);
    }

private:
    std::exception_ptr m_pHeld; // null when nothing is held
};

} // namespace TARNIX::VRO
