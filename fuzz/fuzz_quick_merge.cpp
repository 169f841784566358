// The quick merge's incoming messages at any server version: every report, the end messages
// and anything else. A message that does not decode may only be reported; nothing may crash.
// Input format: FuzzMergeInput.h.
#include "FuzzMergeInput.h"
#include "FuzzStart.h"
#include "vroops/VROQuickMergeState.h"

using namespace TARNIX;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ::StartToolkit();
    if (size < 1)
        return 0;
    VCM::TObjectInvokeRef<FUZZ::CVersionProxy> proxy(
        new FUZZ::CVersionProxy(FUZZ::PickVersion(data[0])));
    VCM::TObjectInvokeRef<VRO::CQuickMergeState> merge(
        new VRO::CQuickMergeState(proxy.GetObject(), 9));
    FUZZ::ForEachMessage(data, size, 9, [&](VCM::CBuffer& msg) { merge->OnRxMsg(msg); });
    const int state = merge->GetState();
    if (state < 0 || state > 2)
        std::abort();
    return 0;
}
