#pragma once

// A quick merge: one changeset of a source stream merged into a destination stream entirely
// on the server, without a workspace. The repository view asks for it (BeginQuickMerge); the
// server makes its peer and this object (object type 41). Calling order: Start, then Finalise
// only when Start answered true, then Release always.
//
// Outgoing messages:
// | code | kind    | body                                                                    |
// |------|---------|-------------------------------------------------------------------------|
// | 0    | call    | u32 source stream, string changeset name, u32 destination stream,       |
// |      |         | string description, u16 options. Reply: result byte, string reply name  |
// | 1    | call    | none. Reply: result byte (0 merged, 5 nothing to do, else the failure)  |
// | 2    | one-way | none: the server drops its peer                                         |
//
// Incoming messages (every path is reported as its "/"-text; other arguments empty):
// | code  | body                                   | effect                                |
// |-------|----------------------------------------|---------------------------------------|
// | 0     | -                                      | failed: the wait ends                 |
// | 1     | -                                      | finished: the wait ends               |
// | 2     | u32 (unused), path                     | report 0x80000301                     |
// | 3-7   | path                                   | reports 0x400000ce to 0x400000d2      |
// | 8-10  | path                                   | reports 0x80000302 to 0x80000304      |
// | 11    | path; from 2008.1 two strings          | 0x80000305 with path and both strings |
// | 12    | path, u32 (unused), u32 number         | 0x80000306 with path and the number   |
// | 13    | path                                   | report 0x80000307                     |
// | 14    | path                                   | report 0x400000d3                     |
// | 15    | string                                 | report 0x80000308                     |
// | 16    | string                                 | 0x80000309 with it; empty: 0x8000035f |
// | 17    | -                                      | 0xc0000002 with the changeset name    |
// | 18    | -                                      | the message-target base               |
// | 19-25 | path                                   | reports 0x400000d5 to 0x400000db      |
// | 26    | path                                   | report 0x4000010c                     |
// | 27    | -                                      | report 0x4000010d                     |
// | 28-   | -                                      | the message-target base               |
// Replies (code | 0x8000) always go to the base.
//
// The codes by name: the unnamed enumeration of CQuickMergeState (METHOD_..., MSG_...) for the
// messages sent, and for the messages received the table below, from which the enumeration
// CQuickMergeState::TRxCode, the dispatch and the report of each server message come. One row
// per message, in code order: name, code, kind (CONTROL: ends the wait; PATH_REPORT: a path,
// reported with the row's message; REPORT: its own case in HandleMsg; BASE: to the
// message-target base), and the message reported (0: none).
#define TARNIX_QUICK_MERGE_RX_MESSAGES(X)                                                          \
    X(RX_FAILED, 0, CONTROL, 0)                                                                    \
    X(RX_FINISHED, 1, CONTROL, 0)                                                                  \
    X(RX_REPORT_2, 2, REPORT, 0x80000301)                                                          \
    X(RX_PATH_REPORT_3, 3, PATH_REPORT, 0x400000ce)                                                \
    X(RX_PATH_REPORT_4, 4, PATH_REPORT, 0x400000cf)                                                \
    X(RX_PATH_REPORT_5, 5, PATH_REPORT, 0x400000d0)                                                \
    X(RX_PATH_REPORT_6, 6, PATH_REPORT, 0x400000d1)                                                \
    X(RX_PATH_REPORT_7, 7, PATH_REPORT, 0x400000d2)                                                \
    X(RX_PATH_REPORT_8, 8, PATH_REPORT, 0x80000302)                                                \
    X(RX_PATH_REPORT_9, 9, PATH_REPORT, 0x80000303)                                                \
    X(RX_PATH_REPORT_10, 10, PATH_REPORT, 0x80000304)                                              \
    X(RX_REPORT_11, 11, REPORT, 0x80000305)                                                        \
    X(RX_REPORT_12, 12, REPORT, 0x80000306)                                                        \
    X(RX_PATH_REPORT_13, 13, PATH_REPORT, 0x80000307)                                              \
    X(RX_PATH_REPORT_14, 14, PATH_REPORT, 0x400000d3)                                              \
    X(RX_REPORT_15, 15, REPORT, 0x80000308)                                                        \
    X(RX_REPORT_16, 16, REPORT, 0x80000309)                                                        \
    X(RX_REPORT_17, 17, REPORT, kMsgQuickMergeNothingToMerge)                                      \
    X(RX_TO_BASE_18, 18, BASE, 0)                                                                  \
    X(RX_PATH_REPORT_19, 19, PATH_REPORT, 0x400000d5)                                              \
    X(RX_PATH_REPORT_20, 20, PATH_REPORT, 0x400000d6)                                              \
    X(RX_PATH_REPORT_21, 21, PATH_REPORT, 0x400000d7)                                              \
    X(RX_PATH_REPORT_22, 22, PATH_REPORT, 0x400000d8)                                              \
    X(RX_PATH_REPORT_23, 23, PATH_REPORT, 0x400000d9)                                              \
    X(RX_PATH_REPORT_24, 24, PATH_REPORT, 0x400000da)                                              \
    X(RX_PATH_REPORT_25, 25, PATH_REPORT, 0x400000db)                                              \
    X(RX_PATH_REPORT_26, 26, PATH_REPORT, 0x4000010c)                                              \
    X(RX_REPORT_27, 27, REPORT, 0x4000010d)
//
// The wait of Start ends with the state leaving 0: messages 0 and 1, the connection going, an
// exception, or the server staying silent about the merge for the method-call limit (unless
// the option "NoTimeout" lifts it). Handlers may run on any thread that pumps the connection
// (the GUI's idle loop as well as the waiting task), so what the wait reads is atomic and the
// names are guarded.

#include "vcm/VCMMessageTable.h"
#include "vcm/VCMString.h"
#include "vrm/VRMMsgTarget.h"

#include <atomic>
#include <mutex>

namespace TARNIX::VRO
{

// Reported messages.
constexpr TMsgID kMsgQuickMergeRefused = 0x800002fb;
constexpr TMsgID kMsgQuickMergeFailed = 0x800002fc;
constexpr TMsgID kMsgQuickMergeDone = 0xc0000001;
constexpr TMsgID kMsgQuickMergeNothingToMerge = 0xc0000002;
// The server said nothing about the merge within the limit.
constexpr TMsgID kMsgQuickMergeSilent = 0x800003b7;

class CQuickMergeState : public VRM::CMsgTarget
{
    wxDECLARE_ABSTRACT_CLASS(CQuickMergeState);

public:
    // The result byte of the server's reply to Finalise, where it is no failure.
    enum TFinaliseReply : unsigned char
    {
        FINALISE_MERGED = 0,  // merged
        FINALISE_NOTHING = 5, // nothing to merge
    };

    enum TState : int
    {
        STATE_RUNNING = 0,
        STATE_FINISHED = 1,
        STATE_FAILED = 2,
    };
    enum : unsigned short
    {
        METHOD_START = 0,
        METHOD_FINALISE = 1,
        MSG_RELEASE = 2,
    };
    // Codes of the messages received (TARNIX_QUICK_MERGE_RX_MESSAGES); higher ones go to the
    // message-target base.
    enum TRxCode : unsigned short
    {
#define TARNIX_QUICK_MERGE_RX_CODE(name, code, kind, report) name = code,
        TARNIX_QUICK_MERGE_RX_MESSAGES(TARNIX_QUICK_MERGE_RX_CODE)
#undef TARNIX_QUICK_MERGE_RX_CODE
    };
    // The last code of the table.
    static constexpr unsigned short RX_LAST = RX_REPORT_27;
    // A received message's row of TARNIX_QUICK_MERGE_RX_MESSAGES.
    struct TRxMessage
    {
        enum TKind : unsigned char
        {
            CONTROL,     // ends the wait
            PATH_REPORT, // a path, reported with the row's message
            REPORT,      // its own case in HandleMsg
            BASE,        // to the message-target base
        };
        unsigned short code;
        TKind kind;
        TMsgID report;
    };
    // The row of a received code; null above RX_LAST.
    static const TRxMessage* FindRxMessage(unsigned short code);

    // Made by the connection for a create-object message of type 41.
    CQuickMergeState(VRM::IConnectionProxyBase* proxy, unsigned short handle);
    ~CQuickMergeState() override;

    // Starts the merge and waits for its end; true when the server finished it. The user's
    // cancel (VRMCancellableWait.h) ends the wait: false, WasCancelled, nothing finalised.
    bool Start(unsigned int sourceStream, VCM::CString name, unsigned int destinationStream,
               const VCM::CString& description, unsigned short options);
    // Completes a finished merge: 0 on success (and for the server's 5), else the result.
    unsigned char Finalise();
    // The server may drop its peer.
    void Release();

    int GetState() const
    {
        return m_nState.load();
    }
    VCM::CString GetChangesetName() const;
    VCM::CString GetReplyName() const;
    bool WasCancelled() const
    {
        return m_bCancelled;
    }
    // The server answered Start with a refusal: the merge never began (and was reported).
    bool WasRefused() const
    {
        return m_bRefused;
    }

    const wchar_t* GetTxMsgCodeText(unsigned short code) override;
    void OnRxMsg(VCM::CBuffer& msg) override;

private:
    // Pumps until the state leaves 0; false when the connection went or the server stayed
    // silent for the limit.
    bool Wait();
    void HandleMsg(VCM::CBuffer& msg);

    std::atomic<int> m_nState{STATE_RUNNING}; // a TState; only messages 0, 1 and Start set it
    std::atomic<uint64_t> m_nMessages{0};     // messages handled: the wait's sign of life
    mutable std::mutex m_oNamesMutex;         // guards the two names
    VCM::CString m_strChangesetName;          // as given to Start
    VCM::CString m_strReplyName;              // from the reply to Start
    bool m_bCancelled = false;                // the user ended the wait (Start's thread)
    bool m_bRefused = false;                  // Start's reply was not 0 (Start's thread)
};

} // namespace TARNIX::VRO
