/*
 * Requests the comparison records of a file revision and assembles them with a small state
 * machine. Initialise sends the request, resets through ExpectRecords and pumps the connection,
 * and the messages reach OnRxMsg. It drops what belongs to answers counted in m_nAbandoned and
 * hands the rest to HandleMsg, which moves m_nState until the request finishes or fails. A record
 * grows in m_oRecord and enters m_aResult only once its end arrives. The list is usable only after
 * Initialise returned false.
 */
#include "vroops/VROAnnotateState.h"

#include "vrm/VRMCancellableWait.h"
#include "vrm/VRMClock.h"
#include "vrm/VRMConnection.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vrm/VRMLastLook.h"
#include "vrm/VRMObjectTypes.h"
#include "vro/VROReposView.h"

namespace TARNIX::VRO
{

wxIMPLEMENT_ABSTRACT_CLASS(CAnnotateState, VRM::CMsgTarget);

namespace
{
// Highest end a run may have in either text: start 65530 with length 5 ends at 65535 and passes,
// with length 6 it fails.
constexpr int kWireLineLimit = 0xFFFF;
} // namespace

CAnnotateState::CAnnotateState(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : VRM::CMsgTarget(proxy, handle)
{
}

CAnnotateState::~CAnnotateState() = default;

CAnnotateState* CAnnotateState::FromView(CReposView& view)
{
    try
    {
        VRM::CMsgTarget* const target = view.GetAnnotateState();
        // The view hands out a base pointer, so the class is checked before the cast; an object of
        // another class gives null.
        if (target && target->IsKindOf(&ms_classInfo))
            return static_cast<CAnnotateState*>(target);
    }
    catch (EBaseException&)
    {
        // No connection to ask over.
    }
    return nullptr;
}

bool CAnnotateState::Initialise(unsigned int fileID, unsigned int streamID, unsigned int revision,
                                bool followStreams, bool ignoreWhitespace, bool ignoreCase)
{
    VCM::CBuffer msg;
    msg.Add(fileID);
    msg.Add(streamID);
    msg.Add(revision);
    msg.Add(static_cast<unsigned char>(followStreams ? 1 : 0));
    msg.Add(static_cast<unsigned char>(ignoreWhitespace ? 1 : 0));
    msg.Add(static_cast<unsigned char>(ignoreCase ? 1 : 0));
    SendMsg(TX_REQUEST, msg);
    // Has to run before the first pump, since HandleMsg accepts a record only in STATE_BETWEEN.
    ExpectRecords();
    m_bAnswerEnded = false;
    VRM::IConnectionProxyBase* const proxy = GetConnection();
    bool cancelled = false;
    bool givenUp = false; // the answer is still owed: timed out or cancelled
    VRM::CLastLook lastLook;
    while (m_nState == STATE_BETWEEN || m_nState == STATE_IN_RECORD)
    {
        VCM::TObjectInvokeRef<VRM::CConnection> online =
            proxy ? proxy->GetConnectionOnline() : VCM::TObjectInvokeRef<VRM::CConnection>();
        // A lost connection is not marked as given up, so m_nAbandoned stays as it is and the next
        // request's answer is not skipped.
        if (!online.IsOk())
        {
            m_nState = STATE_FAILED;
            break;
        }
        // The limit measures silence, not the whole duration: each message taken for this answer
        // moves m_nLastReceive, so a long answer may run past the limit as long as it keeps
        // coming.
        if (lastLook.GiveUp(VRM::ClockNowMicroseconds() >
                            m_nLastReceive + VRM::kMethodCallLimitMicroseconds))
        {
            m_nState = STATE_FAILED;
            givenUp = true;
            break;
        }
        online->ProcessMsgs();
        // The state is tested again because the pump may just have completed the answer; a
        // finished result wins over a cancel.
        if ((m_nState == STATE_BETWEEN || m_nState == STATE_IN_RECORD) &&
            VRM::CCancellableWait::Cancelled())
        {
            m_nState = STATE_FAILED;
            cancelled = true;
            givenUp = true;
        }
    }
    if (m_nState != STATE_FINISHED)
    {
        // No partial result is ever taken for the annotation; what the server still sends of
        // this answer is dropped, so that it never mixes into the next one.
        m_aResult.RemoveAll(false);
        // Counts the answer as owed so that OnRxMsg skips its remainder during later requests.
        // This has to happen before the throw below.
        if (givenUp && !m_bAnswerEnded)
            ++m_nAbandoned;
        if (cancelled)
            throw VRM::EProgressCancel();
        return true;
    }
    return false;
}

void CAnnotateState::ExpectRecords()
{
    m_aResult.RemoveAll(false);
    m_oRecord = VWA::TRevLCS();
    m_nState = STATE_BETWEEN;
    m_nLastReceive = VRM::ClockNowMicroseconds();
}

void CAnnotateState::OnRxMsg(VCM::CBuffer& msg)
{
    // Passed on before any bookkeeping, so these messages neither extend the silence limit nor
    // count as the end of an answer.
    if (msg.GetMsgCode() > RX_LAST)
    {
        VRM::CMsgTarget::OnRxMsg(msg);
        return;
    }
    const unsigned short code = msg.GetMsgCode();
    const bool ends = code == RX_ALL_SENT || code == RX_FAILED;
    // The count outlives single requests. After two answers given up on it is 2, and two end codes
    // must pass before a message of the third answer is read. Dropped messages do not move
    // m_nLastReceive, so the current request can time out while they arrive.
    if (m_nAbandoned > 0)
    {
        // The rest of an answer given up on.
        if (ends)
            --m_nAbandoned;
        return;
    }
    // Noted before the failed state is tested, so the end is recorded even when the message itself
    // is ignored.
    if (ends)
        m_bAnswerEnded = true;
    if (m_nState == STATE_FAILED)
        return;
    m_nLastReceive = VRM::ClockNowMicroseconds();
    // A handler that throws, as on a body that cannot be read, fails this request instead of
    // sending the exception out through the pump.
    try
    {
        HandleMsg(msg);
    }
    catch (EBaseException&)
    {
        m_nState = STATE_FAILED;
    }
}

void CAnnotateState::HandleMsg(VCM::CBuffer& msg)
{
    switch (msg.GetMsgCode())
    {
    case RX_RECORD_BEGINS:
        if (m_nState != STATE_BETWEEN)
        {
            m_nState = STATE_FAILED;
            return;
        }
        // Starts from an empty record so that no run of the one before is carried over; the reads
        // below follow the order of the fields in the message.
        m_oRecord = VWA::TRevLCS();
        msg.Get(m_oRecord.m_nStreamID);
        msg.Get(m_oRecord.m_nRevision);
        msg.Get(m_oRecord.m_nChangeRef);
        m_nState = STATE_IN_RECORD;
        return;
    case RX_RUN:
    {
        if (m_nState != STATE_IN_RECORD)
        {
            m_nState = STATE_FAILED;
            return;
        }
        unsigned short start1 = 0;
        unsigned short start2 = 0;
        unsigned short length = 0;
        msg.Get(start1);
        msg.Get(start2);
        msg.Get(length);
        const VCM::TLCSSequence run(start1, start2, length);
        // Runs follow each other in both texts and stay inside what 16 bits can name (the
        // comparison's own empty runs mark the texts' starts and ends).
        bool sound = run.m_nStart1 + run.m_nLength <= kWireLineLimit &&
                     run.m_nStart2 + run.m_nLength <= kWireLineLimit;
        const int count = m_oRecord.m_aRuns.GetCount();
        if (sound && count > 0)
        {
            const VCM::TLCSSequence& last = m_oRecord.m_aRuns[count - 1];
            // Touching runs are allowed, overlapping ones are not. After a run at 10 and 12 with
            // length 5, the next must start at 15 or later in the first text and at 17 or later in
            // the second, so 15 and 16 fails.
            sound = run.m_nStart1 >= last.m_nStart1 + last.m_nLength &&
                    run.m_nStart2 >= last.m_nStart2 + last.m_nLength;
        }
        if (!sound)
        {
            m_nState = STATE_FAILED;
            return;
        }
        m_oRecord.m_aRuns.Add(run);
        return;
    }
    case RX_RECORD_ENDS:
        if (m_nState != STATE_IN_RECORD)
        {
            m_nState = STATE_FAILED;
            return;
        }
        // Records keep their order of arrival, and one without any runs is accepted too.
        m_aResult.Add(m_oRecord);
        m_oRecord = VWA::TRevLCS();
        m_nState = STATE_BETWEEN;
        return;
    case RX_FAILED:
        m_nState = STATE_FAILED;
        return;
    case RX_ALL_SENT:
        // Only between records: an end inside one would drop it unseen.
        m_nState = m_nState == STATE_BETWEEN ? STATE_FINISHED : STATE_FAILED;
        return;
    default:
        return;
    }
}

} // namespace TARNIX::VRO
