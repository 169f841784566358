#pragma once

// What a server connection needs of the program that runs it: a list of open connections that
// idle time pumps, a place to report connect, read and write events, a way to let the
// program's events run while a call waits, and the program's count of waits (busy state).
// The GUI program installs its application object; the SDK and the tests of the core install
// nothing, and every call below is then a no-op.

namespace TARNIX::VRM
{

class CConnection;

// Kinds of a connection event.
enum TConnectionEvent : int
{
    CONNECTION_EVENT_LOST = 0,         // the connection went down
    CONNECTION_EVENT_CONNECTED = 1,    // the socket is up
    CONNECTION_EVENT_CLOSED = 2,       // the connection was closed; treated as lost
    CONNECTION_EVENT_DATA_READ = 3,    // bytes arrived and were dispatched
    CONNECTION_EVENT_DATA_WRITTEN = 4, // queued bytes went out
};

class IAppHooks
{
public:
    virtual void AddConnection(CConnection* connection) = 0;
    // Removes every occurrence.
    virtual void RemoveConnection(CConnection* connection) = 0;
    // Called on the connection's own thread after it connected, read or wrote.
    virtual void HandleConnectionEvent(CConnection* connection, TConnectionEvent type) = 0;
    // Lets the program's pending events run once while a call waits.
    virtual void YieldForProcessEvents() = 0;
    // Any thread; the count never goes below 0.
    virtual void IncrementWaitCount() = 0;
    virtual void DecrementWaitCount() = 0;

protected:
    ~IAppHooks() = default;
};

// The installed hooks, or null.
IAppHooks* GetAppHooks();
// Installs the hooks for the whole process (null: none). They must outlive every connection.
void SetAppHooks(IAppHooks* hooks);

} // namespace TARNIX::VRM
