// The annotate request's receive handler: records, runs and ends in any order and of any
// length. A request that finishes holds only records whose runs follow each other and stay
// within 16-bit line numbers; nothing may crash.
//
// Input: messages split at every "\n\n", each its code (first byte, 0 to 5) and body.
#include "FuzzOpsWorkspace.h"
#include "FuzzStart.h"

#include "vroops/VROAnnotateState.h"

using namespace TARNIX;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ::StartToolkit();
    VCM::TObjectInvokeRef<FUZZ::CCurrentProxy> proxy(new FUZZ::CCurrentProxy);
    VCM::TObjectInvokeRef<VRO::CAnnotateState> state(
        new VRO::CAnnotateState(proxy.GetObject(), 80));
    state->ExpectRecords();
    FUZZ::ForEachMessage(data, size, 6, 80, [&](VCM::CBuffer& msg) { state->OnRxMsg(msg); });
    if (state->GetState() != VRO::CAnnotateState::STATE_FINISHED)
        return 0;
    const VCM::CArray<VWA::TRevLCS>& records = state->GetLCSList();
    for (int i = 0; i < records.GetCount(); ++i)
    {
        const VCM::CArray<VCM::TLCSSequence>& runs = records[i].m_aRuns;
        for (int j = 0; j < runs.GetCount(); ++j)
        {
            if (runs[j].m_nStart1 + runs[j].m_nLength > 0xFFFF ||
                runs[j].m_nStart2 + runs[j].m_nLength > 0xFFFF)
                std::abort();
            if (j > 0 && (runs[j].m_nStart1 < runs[j - 1].m_nStart1 + runs[j - 1].m_nLength ||
                          runs[j].m_nStart2 < runs[j - 1].m_nStart2 + runs[j - 1].m_nLength))
                std::abort();
        }
    }
    return 0;
}
