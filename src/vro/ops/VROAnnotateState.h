#pragma once

// The annotate request (object type 39, kept by the repository view): asks the server for the
// revision comparison records of one file revision and collects them as they arrive, newest
// first. The annotation is then built from them locally (VWA::CFileData).
//
// Sent: 0 (u32 file, u32 stream, u32 revision, u8 follow other streams, u8 ignore whitespace,
// u8 ignore case).
// Received:
// | code | fields                                  | accepted | effect                      |
// |------|-----------------------------------------|----------|-----------------------------|
// | 0    | u32 stream, u32 revision, u32 change ref | between  | a record begins             |
// | 1    | u16 start, u16 start in previous, u16 n | in one   | one run of the record       |
// | 2    | -                                       | in one   | the record ends             |
// | 3    | -                                       | any      | the server failed           |
// | 4    | -                                       | between  | every record was sent       |
// Anything out of order, cut short, or a run that does not follow the one before in both
// texts fails the request. Runs travel as 16-bit values: a run that reaches past line 65535
// cannot be told apart from a wrong one, so it fails the request too, and the caller says that
// no server annotation data is available instead of showing a wrong annotation. A server that
// falls silent for the method-call limit fails it as well. Inside a cancellable wait of the
// thread (VRMCancellableWait.h) a cancel ends the request with EProgressCancel. Whatever the
// server still sends of an answer given up on before its end (timed out or cancelled) is
// dropped, up to that answer's code 3 or 4, so it never mixes into the next request's.

#include "vcm/VCMArray.h"
#include "vrm/VRMMsgTarget.h"
#include "vwa/VWAFileData.h"

#include <cstdint>

namespace TARNIX::VRO
{

class CReposView;

class CAnnotateState : public VRM::CMsgTarget
{
    wxDECLARE_ABSTRACT_CLASS(CAnnotateState);

public:
    // Codes of the messages sent and received (the table above); higher received codes go to
    // the method-call machinery.
    enum TTxCode : unsigned short
    {
        TX_REQUEST = 0,
    };
    enum TRxCode : unsigned short
    {
        RX_RECORD_BEGINS = 0,
        RX_RUN = 1,
        RX_RECORD_ENDS = 2,
        RX_FAILED = 3,
        RX_ALL_SENT = 4,
        RX_LAST = RX_ALL_SENT,
    };
    enum TState : int
    {
        STATE_BETWEEN = 0,
        STATE_IN_RECORD = 1,
        STATE_FINISHED = 2,
        STATE_FAILED = 3,
    };

    CAnnotateState(VRM::IConnectionProxyBase* proxy, unsigned short handle);
    ~CAnnotateState() override;

    // The view's request object; null when it cannot be had.
    static CAnnotateState* FromView(CReposView& view);

    // False when every record arrived; true when the request failed. Throws EProgressCancel
    // when the thread's cancellable wait ends it.
    bool Initialise(unsigned int fileID, unsigned int streamID, unsigned int revision,
                    bool followStreams, bool ignoreWhitespace, bool ignoreCase);
    const VCM::CArray<VWA::TRevLCS>& GetLCSList() const { return m_aResult; }
    // Initialise's step after the request: the result emptied, records awaited. Replaying
    // received messages needs it apart.
    void ExpectRecords();
    int GetState() const { return m_nState; }

    void OnRxMsg(VCM::CBuffer& msg) override;

private:
    void HandleMsg(VCM::CBuffer& msg);

    int m_nState = STATE_FINISHED;
    VCM::CArray<VWA::TRevLCS> m_aResult;
    VWA::TRevLCS m_oRecord;
    VCM::TLCSSequence m_oRun;
    uint64_t m_nLastReceive = 0;
    unsigned m_nAbandoned = 0;   // answers given up on whose end has not arrived yet
    bool m_bAnswerEnded = false; // the current answer's code 3 or 4 arrived
};

} // namespace TARNIX::VRO
