#pragma once

// The end of a wait for the server. A wait reads the clock and then the connection; a thread
// held up between the two (a loaded machine, a stopped process) finds the limit run out while
// the answer it waits for may already sit in its socket. So the wait gives up only when the
// limit has run out at two looks in a row with a read of the connection between them.

namespace TARNIX::VRM
{

class CLastLook
{
public:
    // Called once per look, before the connection is read; `runOut` tells whether the limit has
    // run out at this look. True: the wait gives up. False: it reads the connection again.
    bool GiveUp(bool runOut)
    {
        if (!runOut)
        {
            m_bTaken = false;
            return false;
        }
        if (m_bTaken)
            return true;
        m_bTaken = true;
        return false;
    }
    // The wait saw the server's progress: its limit counts anew.
    void Reset() { m_bTaken = false; }

private:
    bool m_bTaken = false; // the limit had run out at the look before
};

} // namespace TARNIX::VRM
