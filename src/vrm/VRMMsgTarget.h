#pragma once

// Base of every client object that talks to its peer object on the server: one-way messages,
// blocking and asynchronous method calls, streams sent in chunks under flow control, and data
// messages built by the connection straight from a stream. Messages that carry the object's
// handle reach it through OnRxMsg.
//
// Message header (all fields big-endian; the frame around it is the connection's):
//
// | bytes | field                                                                        |
// |-------|------------------------------------------------------------------------------|
// | 0-3   | one-way message: adler32 (zlib, seeded with 1) of bytes 4 to the end, or 0   |
// |       | when the whole message is shorter than 17 bytes; synchronous call: 0;        |
// |       | asynchronous call: the request id the connection assigns                     |
// | 4-5   | handle of the addressed object (0: the connection itself)                    |
// | 6-7   | message code                                                                 |
// | 8-    | body                                                                         |
//
// A reply to a method call carries the call's code with bit 0x8000 set; its first body byte is
// the result, 0 for success. The client itself produces two results: 2 (no call was made, or it
// failed on the client) and 6 (no reply within the limit).
//
// Reply routing rules:
// 1. Synchronous calls of one target with one code are answered in the order they were sent:
//    a reply completes the oldest call of its code that is not yet complete.
// 2. A call that gave up (time-out, failure on the client) while its connection stayed up owes
//    one reply; the next reply of that code is that late reply and is dropped, so that it never
//    completes a later call.
// 3. A target talks only over the connection it was created on: once the proxy holds another
//    connection, its handle names nothing there, and it sends nothing.

#include "vcm/VCMArray.h"
#include "vcm/VCMBuffer.h"
#include "vcm/VCMRefCounted.h"

#include <cstdint>

namespace TARNIX::VFH
{
class CReadStream;
}

namespace TARNIX::VRM
{

class CConnection;
class CMethodCallAhead;
class IConnectionProxyBase;

// Microseconds a synchronous call waits for its reply.
constexpr uint64_t kMethodCallLimitMicroseconds = 120001000;
// Reported when a call ends without a reply within the limit.
constexpr unsigned int kMsgMethodCallTimedOut = 0x80000376;
// Results the client makes up itself.
constexpr unsigned char kResultClientFailure = 2;
constexpr unsigned char kResultTimedOut = 6;
// Bit of a reply's message code.
constexpr unsigned short kReplyBit = 0x8000;

class CMsgTarget : public VCM::CRefCounted
{
    wxDECLARE_ABSTRACT_CLASS(CMsgTarget);

public:
    // One pending synchronous call.
    struct TMethodCall
    {
        int m_nID = 0;              // taken from the target's next id
        unsigned short m_nCode = 0; // the request's code
        VCM::CBuffer m_oReply;      // the whole reply message once it has arrived
        bool m_bComplete = false;   // set when the reply has arrived

        bool operator==(const TMethodCall& other) const { return m_nID == other.m_nID; }
        bool operator!=(const TMethodCall& other) const { return m_nID != other.m_nID; }
    };

    // Takes a reference on the proxy and remembers the proxy's current connection as the one
    // this target lives on.
    CMsgTarget(IConnectionProxyBase* proxy, unsigned short handle);
    ~CMsgTarget() override;
    CMsgTarget(const CMsgTarget&) = delete;
    CMsgTarget& operator=(const CMsgTarget&) = delete;

    IConnectionProxyBase* GetConnection() const { return m_pProxy; }
    // Replaces the proxy (the new one referenced first); the connection a target lives on stays.
    void SetConnection(IConnectionProxyBase* proxy);
    unsigned short GetHandle() const { return m_nHandle; }

    // One-way message; nothing happens without the target's connection.
    void SendMsg(unsigned short code, VCM::CBuffer& msg);
    // Blocking call: pumps the connection on this thread until the reply comes. Returns the
    // reply with its read position at the result byte. Throws EServerDisconnected when the
    // connection is lost while waiting, and EProgressCancel when the thread's cancellable
    // wait (VRMCancellableWait.h) ends it: the reply is then owed and dropped on arrival.
    VCM::CBuffer& MethodCall(unsigned short code, VCM::CBuffer& msg, bool noTimeLimit = false);
    // Whether a reply that MethodCall returned came from the server, rather than being the
    // client's own result 2 or 6 (a single byte): replies whose values follow no result byte
    // must be read only then.
    static bool IsServerReply(const VCM::CBuffer& reply)
    {
        return (reply.GetMsgCode() & kReplyBit) != 0;
    }
    // Sends a call whose reply the connection keeps under the returned request id. Throws
    // EServerDisconnected without the target's connection.
    unsigned int AsyncMethodCall(unsigned short code, VCM::CBuffer& msg);
    // Sends the stream as messages of up to 1024 bytes each, waiting while enough data is
    // queued; Snappy-compressed for servers from 2012.2 on.
    void SendStreamMsg(const unsigned short& code, VFH::CReadStream* stream);
    // One data message of up to length bytes of the stream; the bytes taken, 0 without the
    // target's connection.
    uint64_t SendDataMsg(unsigned short code, VFH::CReadStream* stream, unsigned long length,
                         bool compress);
    // Data messages as SendDataMsg sends them, up to most of them in a row while the
    // connection's queue wants more; messages: how many went. The bytes taken, 0 exactly at
    // the stream's end or without the target's connection.
    uint64_t SendDataMsgs(unsigned short code, VFH::CReadStream* stream, unsigned long length,
                          bool compress, unsigned int most, unsigned int& messages);

    // Names an outgoing code for traces; the base writes "<not known>(%hu)" into a buffer of
    // the calling thread and returns it.
    virtual const wchar_t* GetTxMsgCodeText(unsigned short code);
    // A message for this target. The base completes pending method calls. A handler may take
    // the message's storage (swapping in other storage): the caller reads nothing of msg after.
    virtual void OnRxMsg(VCM::CBuffer& msg);
    // Asked by the connection while this target is its bulk-transfer object and too little is
    // queued; true when more was queued and the target may be asked again at once.
    virtual bool OnQueueData() { return false; }

    // The process-wide map from target to the connection it was created on.
    static void AddMsgTargetToMap(CMsgTarget* target, CConnection* connection);
    static void RemoveMsgTargetFromMap(CMsgTarget* target);
    static bool IsMsgTargetPresentInMap(CMsgTarget* target, CConnection* connection);

    int AddNewMethodCall(unsigned short code);
    bool IsMethodCallComplete(int id);
    void RemoveMethodCall(int id);
    VCM::CBuffer& GetMethodData(int id);
    TMethodCall* FindMethodCall(unsigned short code);
    // Synchronous calls sent and not yet finished.
    int GetMethodCallCount() const { return m_aMethodCalls.GetCount(); }
    // Completes the pending call that a reply answers (routing rules 1 and 2); false when the
    // message answers no call of this target.
    bool CompleteMethodCall(VCM::CBuffer& reply);
    // Whether a reply with this code would complete (or be owed by) a call of this target.
    bool AnswersMethodCall(unsigned short code);

    // The connection it was made on is gone (the proxy holds another one, or none): the
    // target's handle names nothing on the server now. False for a target never bound to one.
    bool IsOnLostConnection() const;

    // Reads the client option "NoTimeout"; installed by the client configuration.
    using TOptionReader = bool (*)();
    static void SetNoTimeoutOptionReader(TOptionReader reader);

protected:
    // The connection the target lives on, when the proxy still holds it; empty otherwise.
    VCM::TObjectInvokeRef<CConnection> GetOwnConnection(bool online);
    // For the connection object: binds to its proxy without counting it, since the proxy owns
    // the connection, and makes the connection the one this target lives on.
    void BindOwningProxy(IConnectionProxyBase* proxy, CConnection* self);

private:
    friend class CMethodCallAhead;

    void SetResultOnly(unsigned char result);
    // The wait of a synchronous call (MethodCall's): sends msg first when sentID is 0, else
    // waits for the call of that id, sent already.
    VCM::CBuffer& FinishMethodCall(VCM::TObjectInvokeRef<CConnection>& connection,
                                   unsigned short code, VCM::CBuffer* msg, int sentID,
                                   bool noTimeLimit);

    IConnectionProxyBase* m_pProxy;             // referenced unless m_bProxyCounted is false
    bool m_bProxyCounted = true;                // false for the connection itself
    VCM::CBuffer m_oReply;                      // the reply of the last synchronous call
    unsigned short m_nHandle;                   // assigned by the server; 0 is the connection
    VCM::CArray<TMethodCall> m_aMethodCalls;    // sent and not finished, in sending order
    VCM::CArray<unsigned short> m_aOwedReplies; // codes of given-up calls whose reply is due
    int m_nNextMethodCallID = 100;              // taken and incremented by each call
    uint64_t m_nConnectionSerial = 0;           // serial of the connection it lives on; 0: none
};

// A synchronous call sent ahead of the work that does not need its answer: the server answers
// while that work runs, and Wait then finishes the call as MethodCall does (the same limit,
// cancel and routing rules; a pump meanwhile may already have completed it). A call never
// waited for owes its reply, which is dropped on arrival (rule 2). The target must outlive it.
class CMethodCallAhead
{
public:
    CMethodCallAhead(CMsgTarget& target, unsigned short code, VCM::CBuffer& msg);
    ~CMethodCallAhead();
    CMethodCallAhead(const CMethodCallAhead&) = delete;
    CMethodCallAhead& operator=(const CMethodCallAhead&) = delete;

    // The reply as MethodCall returns it (the client's 2 when nothing was sent, or when
    // waited for a second time); throws as MethodCall throws.
    VCM::CBuffer& Wait(bool noTimeLimit = false);

private:
    CMsgTarget& m_rTarget;
    unsigned short m_nCode;
    VCM::TObjectInvokeRef<CConnection> m_oConnection; // the one it went out on
    int m_nID = 0;                                    // the pending call; 0: none left
};

} // namespace TARNIX::VRM
