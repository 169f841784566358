#pragma once

// The abstract face of one live connection to one server, as message targets see it: queueing
// messages, pumping, flow control, the handle map, asynchronous calls, system events, the data
// lockers and the server's version. The transport (VRMConnectBase.h) and the protocol
// (VRMConnectionImpl.h) implement it.

#include "vcm/VCMMutex.h"
#include "vcm/VCMProperties.h"
#include "vrm/VRMMsgTarget.h"

#include <cstdint>

namespace TARNIX::VCM
{
class CEvent;
}

namespace TARNIX::VRM
{

class CServerInfo;

// Work needed a connection that is gone.
class EServerDisconnected : public EBaseException
{
public:
    // "Connection to server lost".
    VCM::CString GetErrorMessage() const override;
};

// Platform number of the server, carried as the server reports it.
enum TPlatform : unsigned int
{
};

// One server system event: a property list keyed by small numbers. Keys: 0 event kind (u32);
// 1 repository name; 2 stream name; 3 user name; 4 client name; 5 address; 6 date and time
// (u32 seconds); 7 change id; 8 previous change id; 9 issue reference; 10 issue type name;
// 11 issue action name; 13 custom action name; 15 merge stream name. All but 0 and 6 are texts.
struct TEvent
{
    VCM::CProperties m_oProperties; // as the server sent them
};

class CConnection : public CMsgTarget
{
public:
    CConnection();
    ~CConnection() override;

    // A number no other connection of this process has had; targets remember it to tell their
    // own connection from a later one.
    uint64_t GetSerial() const { return m_nSerial; }

    // Pumps until the transport is up (and authenticated, when asked); false on a closed or
    // refused connection or when the login's time has run out.
    virtual bool WaitForConnection(bool authenticated) = 0;
    virtual bool IsAuthenticated() const = 0;
    virtual bool AuthenticationFailure() const = 0;
    virtual void Closedown() = 0;
    virtual void OnClosedown() = 0;
    virtual bool IsClosing() = 0;
    // The proxy that owns the connection (not counted).
    virtual IConnectionProxyBase* GetProxy() const = 0;
    virtual CServerInfo& GetServerInfo() const = 0;
    virtual void SetServerInfo(const CServerInfo& entry) = 0;

    // Maps the target under the handle, replacing what was there; the entry keeps the object
    // type it was created as (kObjectTypeNone when client code mapped it).
    virtual void SetObjectHandleMap(unsigned short handle, CMsgTarget* target) = 0;
    virtual void SetObjectHandleMap(unsigned short handle, CMsgTarget* target,
                                    unsigned char type) = 0;
    virtual bool ReleaseObjectHandle(unsigned short handle) = 0;
    virtual VCM::TObjectInvokeRef<CMsgTarget> ObjectFromHandle(unsigned short handle) = 0;
    // The mapped object only when its entry has this object type (VRMObjectTypes.h).
    virtual VCM::TObjectInvokeRef<CMsgTarget> ObjectFromHandle(unsigned short handle,
                                                               unsigned char type) = 0;

    // One pump: flush, read what the socket holds, dispatch.
    virtual void ProcessMsgs() = 0;
    virtual void ProcessEvents(VCM::CEvent* wakeUp, bool* flag, unsigned int waitMs) = 0;
    virtual void ProcessEventsNoLock(VCM::CEvent* wakeUp, bool* flag, unsigned int waitMs) = 0;
    virtual void ProcessEventsAndIdle() = 0;
    virtual bool IsConnected() const = 0;
    virtual bool IsSecured() const { return false; }
    virtual bool HasAdequateDataQueued() const = 0;
    virtual void SetBulkTransferObject(CMsgTarget* target) = 0;
    virtual void Disconnect() = 0;
    // Recursive; held by every pump, queueing and look-up of the connection, so that threads
    // that make method calls and the thread that pumps at idle time take turns.
    virtual VCM::CMutex& GetMutex() = 0;

    virtual VCM::CString GetServerVersion() const = 0;
    virtual void GetServerVersion(unsigned short& major, unsigned char& minor,
                                  unsigned char& letter) const = 0;
    virtual void GetServerVersion(TPlatform& platform, unsigned short& major, unsigned char& minor,
                                  unsigned char& letter) const = 0;

    virtual unsigned int AsyncMethodCall(unsigned short handle, unsigned short code,
                                         VCM::CBuffer& msg) = 0;
    virtual bool AsyncMethodCallFinished(unsigned int id) = 0;
    virtual void GetAsyncMethodCallResult(unsigned int id, VCM::CBuffer& reply) = 0;
    virtual bool WaitForEvent(TEvent* event, VCM::CEvent* wakeUp) = 0;

    virtual void QueueMsgData(const void* data, unsigned long length) = 0;
    virtual unsigned long QueueDataMsg(unsigned short handle, unsigned short code,
                                       VFH::CReadStream* stream, unsigned long size,
                                       bool compress) = 0;
    virtual void DispatchQueuedMsgs() = 0;
    virtual bool DispatchMsg(VCM::CBuffer& msg, bool fromDelayedQueue) = 0;
    virtual bool DispatchDelayedMsgs() = 0;

    // Take and give back the connection's mutex around buffer reads and writes.
    virtual void LockForDataRead() { GetMutex().Lock(); }
    virtual void UnlockForDataRead() { GetMutex().Unlock(); }
    virtual void LockForDataWrite() { GetMutex().Lock(); }
    virtual void UnlockForDataWrite() { GetMutex().Unlock(); }

private:
    uint64_t m_nSerial; // unique within the process, never 0
};

// Holds the connection's read lock for a scope; Unlock and Lock may give it back and take it
// again, and do nothing when it is already in that state.
class CDataReadLocker
{
public:
    explicit CDataReadLocker(CConnection* connection) : m_pConnection(connection) { Lock(); }
    ~CDataReadLocker() { Unlock(); }
    CDataReadLocker(const CDataReadLocker&) = delete;
    CDataReadLocker& operator=(const CDataReadLocker&) = delete;

    void Lock()
    {
        if (!m_bLocked)
        {
            m_pConnection->LockForDataRead();
            m_bLocked = true;
        }
    }
    void Unlock()
    {
        if (m_bLocked)
        {
            m_bLocked = false;
            m_pConnection->UnlockForDataRead();
        }
    }

private:
    CConnection* m_pConnection; // not counted; outlives the locker
    bool m_bLocked = false;     // this locker holds the read lock once
};

// Holds the connection's write lock for a scope.
class CDataWriteLocker
{
public:
    explicit CDataWriteLocker(CConnection* connection) : m_pConnection(connection)
    {
        m_pConnection->LockForDataWrite();
    }
    ~CDataWriteLocker() { m_pConnection->UnlockForDataWrite(); }
    CDataWriteLocker(const CDataWriteLocker&) = delete;
    CDataWriteLocker& operator=(const CDataWriteLocker&) = delete;

private:
    CConnection* m_pConnection; // not counted; outlives the locker
};

} // namespace TARNIX::VRM
