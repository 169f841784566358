#pragma once

// The abstract face of one live connection to one server, as message targets see it: queueing
// messages, pumping, flow control, the handle map, asynchronous calls, system events, the data
// lockers and the server's version. The transport (VRMConnectBase.h) and the protocol
// (VRMConnectionImpl.h) implement it.

#include "vcm/VCMMutex.h"
#include "vcm/VCMProperties.h"
#include "vrm/VRMMsgTarget.h"

#include <atomic>
#include <cstdint>

namespace TARNIX::VCM
{
class CEvent;
}

namespace TARNIX::VRM
{

class CServerInfo;

// Told the outcome of a custom action the user started; the custom-action dialog implements it
// and calls OnCloseListener of its connection when it goes away first.
class CListener
{
public:
    virtual ~CListener() {}
    virtual void OnComplete(const VCM::CString& message, bool handled, bool success) = 0;
};

// Plug-in requests of SetPluginRequest (u16 on the wire).
enum TTNXPluginRequest : unsigned short
{
    PLUGIN_STOP = 0,
    PLUGIN_START = 1,
};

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
    // The blocking login (VRMConnectionImpl.h); empty overrides take the registration's values.
    virtual bool Authenticate(const wchar_t* host, const wchar_t* user,
                              const wchar_t* password) = 0;
    // Sends the opening message of the login and returns; false when the kind can't be used.
    virtual bool AsyncAuthenticate(const VCM::CString& host, const VCM::CString& user,
                                   const VCM::CString& password) = 0;
    // True until the server's details have arrived.
    virtual bool WaitingForCapabilities() const = 0;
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

    // Repository requests (method calls on the connection's own handle); each answers the
    // reply's result byte or what the request makes of it.
    virtual unsigned char AddRepository(const VCM::CString& name, const VCM::CString& streamName,
                                        bool a, bool b, bool c, const VCM::CString& changeFormat,
                                        const VCM::CArray<unsigned int>& users1,
                                        const VCM::CArray<unsigned int>& perms1,
                                        const VCM::CArray<unsigned int>& users2,
                                        const VCM::CArray<unsigned int>& perms2) = 0;
    virtual unsigned char DeleteRepository(unsigned int reposID, const VCM::CString& name) = 0;
    // The repository view the server made (object type 1), held by the caller's reference;
    // false, with view untouched, when the server refused or named no repository view.
    virtual bool CreateReposViewOnline(unsigned int reposID, const VCM::CString& name,
                                       VCM::TObjectInvokeRef<CMsgTarget>& view) = 0;
    virtual unsigned int BeginAsyncCreateReposView(unsigned int reposID,
                                                   const VCM::CString& name) = 0;
    virtual VCM::TObjectInvokeRef<CMsgTarget> CompleteAsyncCreateReposView(VCM::CBuffer& reply) = 0;

    // The user and group lists the server announced at login (object types 4 and 5); empty
    // before.
    virtual VCM::TObjectInvokeRef<CMsgTarget> GetUserEnum() const = 0;
    virtual VCM::TObjectInvokeRef<CMsgTarget> GetGroupEnum() const = 0;
    virtual unsigned int GetUserID() const = 0;
    virtual VCM::CArray<unsigned int> GetUserGroupMap() const = 0;

    // Connection-wide lists: the object the server made for the request, checked to be of the
    // list's object type; empty when refused, too old a server or no connection.
    virtual VCM::TObjectInvokeRef<CMsgTarget> GetEventEnum() = 0;
    virtual VCM::TObjectInvokeRef<CMsgTarget> GetPolicySetEnum() = 0;
    virtual VCM::TObjectInvokeRef<CMsgTarget> GetScriptEnum() = 0;
    virtual VCM::TObjectInvokeRef<CMsgTarget> GetConnectionEnum() = 0;
    virtual VCM::TObjectInvokeRef<CMsgTarget> GetPluginEnum() = 0;
    virtual VCM::TObjectInvokeRef<CMsgTarget> GetIssueTypeEnum() = 0;
    virtual VCM::TObjectInvokeRef<CMsgTarget> GetIssueStateEnum() = 0;
    virtual VCM::TObjectInvokeRef<CMsgTarget> GetIssueActionEnum() = 0;
    virtual VCM::TObjectInvokeRef<CMsgTarget> GetIssueFormEnum() = 0;
    virtual VCM::TObjectInvokeRef<CMsgTarget> GetIssueFormCtrlEnum() = 0;
    virtual VCM::TObjectInvokeRef<CMsgTarget> GetIssueFieldEnum() = 0;
    virtual VCM::TObjectInvokeRef<CMsgTarget> GetIssueTemplateEnum() = 0;
    virtual VCM::TObjectInvokeRef<CMsgTarget> GetMIMEEnum() = 0;
    // The custom-action list; its filter is then set to the arguments.
    virtual VCM::TObjectInvokeRef<CMsgTarget>
    GetCustomActionEnum(unsigned int reposID, unsigned int streamID, bool isAction) = 0;
    // Makes the cached lists fetch again on next use.
    virtual void Refresh() = 0;

    // Administration requests; the reply's result byte.
    virtual unsigned char SetPluginRequest(unsigned int pluginID, TTNXPluginRequest request) = 0;
    virtual unsigned char TruncateLog() = 0;
    virtual unsigned char BeginBackup() = 0;
    virtual unsigned char EndBackup() = 0;
    virtual unsigned char MakeSnapshots() = 0;
    virtual unsigned char WriteDBStats() = 0;
    virtual unsigned char ClearDBStats() = 0;

    // Global permissions: parallel lists of user or group IDs (0: everyone) and masks.
    virtual const VCM::CArray<unsigned int>& GetAccessUsers() const = 0;
    virtual const VCM::CArray<unsigned int>& GetAccessPermissions() const = 0;
    virtual const VCM::CArray<unsigned int>& GetStreamAccessUsers() const = 0;
    virtual const VCM::CArray<unsigned int>& GetStreamAccessPermissions() const = 0;
    virtual unsigned char SetFilePermissions(const VCM::CArray<unsigned int>& users,
                                             const VCM::CArray<unsigned int>& permissions) = 0;
    virtual unsigned char SetStreamPermissions(const VCM::CArray<unsigned int>& users,
                                               const VCM::CArray<unsigned int>& permissions) = 0;
    // Whether an entry for everyone, the user or one of the user's groups grants a bit of
    // permission; asks nothing of the server.
    virtual bool HaveFolderPermission(unsigned int permission) = 0;
    virtual bool HaveStreamPermission(unsigned int permission) = 0;

    // Custom actions: starts one (result byte; 1 for a server too old); the outcome arrives
    // later and goes to the listener.
    virtual unsigned char PerformCustomAction(unsigned int actionID, unsigned int reposID,
                                              unsigned int streamID, unsigned int changeID,
                                              CListener* listener) = 0;
    virtual void OnCloseListener() = 0;
    // A plug-in host's answer to a custom-action request it received as a system event.
    virtual void CustomActionReply(const VCM::CString& message, unsigned short requestID,
                                   bool handled, bool success) = 0;
    // Switches the server's notification messages on or off.
    virtual void EnableNotifications(bool on) = 0;

    // One pump: flush, read what the socket holds, dispatch.
    virtual void ProcessMsgs() = 0;
    // The pump of a synchronous call that has queued its message and waits for the reply:
    // once everything queued has gone out, it waits for the answer without a read first.
    virtual void ProcessMsgsForReply() { ProcessMsgs(); }
    virtual void ProcessEvents(VCM::CEvent* wakeUp, bool* flag, unsigned int waitMs) = 0;
    virtual void ProcessEventsNoLock(VCM::CEvent* wakeUp, bool* flag, unsigned int waitMs) = 0;
    virtual void ProcessEventsAndIdle() = 0;
    virtual bool IsConnected() const = 0;
    virtual bool IsSecured() const { return false; }
    virtual bool HasAdequateDataQueued() const = 0;
    virtual void SetBulkTransferObject(CMsgTarget* target) = 0;
    // While on, the connection receives and cuts frames on a thread of its own and the pumps
    // take them whole; the order and the handling of what arrives are the same either way.
    // For long runs of incoming data. A connection without such a thread ignores it.
    virtual void SetReadAhead(bool) {}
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
    // Up to most data messages in a row, each as QueueDataMsg builds one, ending at the
    // stream's end or once the queue holds enough; queued: the messages queued. Returns the
    // stream bytes taken (0 exactly when the stream gave none).
    virtual uint64_t QueueDataMsgs(unsigned short handle, unsigned short code,
                                   VFH::CReadStream* stream, unsigned long size, bool compress,
                                   unsigned int most, unsigned int& queued)
    {
        uint64_t taken = 0;
        for (queued = 0; queued < most; ++queued)
        {
            const unsigned long n = QueueDataMsg(handle, code, stream, size, compress);
            if (n == 0)
                break;
            taken += n;
            if (HasAdequateDataQueued())
            {
                ++queued;
                break;
            }
        }
        return taken;
    }
    virtual void DispatchQueuedMsgs() = 0;
    virtual bool DispatchMsg(VCM::CBuffer& msg, bool fromDelayedQueue) = 0;
    virtual bool DispatchDelayedMsgs() = 0;

    // Take and give back the connection's mutex around buffer reads and writes.
    virtual void LockForDataRead() { GetMutex().Lock(); }
    virtual void UnlockForDataRead() { GetMutex().Unlock(); }
    virtual void LockForDataWrite() { GetMutex().Lock(); }
    virtual void UnlockForDataWrite() { GetMutex().Unlock(); }

    // Counts a method call that waits for its reply on this connection, on the calling thread,
    // for the length of a scope (CMsgTarget::MethodCall). Such a call pumps the connection
    // itself, so that the plain pumps of other threads give way to it.
    class CCallWaiting
    {
    public:
        explicit CCallWaiting(CConnection& connection);
        ~CCallWaiting();
        CCallWaiting(const CCallWaiting&) = delete;
        CCallWaiting& operator=(const CCallWaiting&) = delete;

    private:
        CConnection& m_rConnection;
    };
    // Whether a method call of another thread waits on this connection while this thread is
    // neither inside a call of its own nor inside a pump.
    bool IsCallWaitingElsewhere() const;

protected:
    // Counts a pump of this thread for its length, so that a pump inside a handler never gives
    // way (the lock it would leave to the waiting call is held further out on this thread).
    class CPumping
    {
    public:
        CPumping();
        ~CPumping();
        CPumping(const CPumping&) = delete;
        CPumping& operator=(const CPumping&) = delete;
    };
    // Called when the last waiting method call of the connection has its reply.
    virtual void OnCallsWaitingEnded() {}

private:
    uint64_t m_nSerial;                  // unique within the process, never 0
    std::atomic<int> m_nCallsWaiting{0}; // method calls waiting for replies, on any thread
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
