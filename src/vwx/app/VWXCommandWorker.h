#pragma once

// A command worker gets the connection events and idle time of the application
// (VWXApplication.h). Workers sit in the application's intrusive list: registering one never
// allocates, and a worker may unlink or delete itself from inside any of its callbacks.

namespace TARNIX::VRM
{
class CConnection;
}

namespace TARNIX::VWX
{

class ICommandWorker
{
public:
    virtual ~ICommandWorker() {}

    // True: the connection is to send what was queued.
    virtual bool OnConnected(VRM::CConnection*) { return true; }
    virtual bool OnDisconnected(VRM::CConnection*) { return true; }
    virtual bool OnDataReceived(VRM::CConnection*) { return true; }
    virtual bool OnDataSent(VRM::CConnection*) { return true; }
    // True when the worker wants more idle time; the workers before it wait for the next pass.
    virtual bool OnAppIdle() { return false; }

    // Links of the application's list; both null while not listed.
    ICommandWorker* m_pNextWorker = nullptr;
    ICommandWorker* m_pPrevWorker = nullptr;
};

} // namespace TARNIX::VWX
