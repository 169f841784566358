// The unshelve operation's receive handler on a real temporary workspace: item messages in
// any order and of any length. A failed unshelve has told the server once and commits nothing
// (no changeset, the unshelve number unchanged); a complete one commits its changeset.
//
// Input: messages split at every "\n\n", each its code (first byte, 0 to 16) and body.
#include "FuzzOpsWorkspace.h"

#include "vdb/VDBReposConfig.h"
#include "vroops/VROUnshelveState.h"

using namespace TARNIX;

namespace
{
unsigned int NextUnshelve(VRW::CWSDatabase& db)
{
    VDB::CIterator<VDB::TReposConfigRecord> it(&db.GetConfigTable(), 0, nullptr);
    VDB::TReposConfigRecord config;
    unsigned int next = 1;
    if (it.GetFirst(&config))
        config.Props.GetProperty(14, next);
    return next;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ::TOpsWorkspace& ws = FUZZ::OpsWorkspace();
    FUZZ::TSettledOpsWorkspace settle; // the workspace stays open
    ws.m_oProxy->m_aMessages.clear();
    const int changes = FUZZ::CountRows<VDB::TChangeRecord>(ws.DB().GetChangeTable());
    const unsigned int next = NextUnshelve(ws.DB());
    VCM::TObjectInvokeRef<VRO::CUnshelveState> state(
        new VRO::CUnshelveState(ws.m_oProxy.GetObject(), 70));
    if (!state->Prepare(*ws.m_pAttached, 9, false))
        std::abort();
    FUZZ::ForEachMessage(data, size, 17, 70, [&](VCM::CBuffer& msg) { state->OnRxMsg(msg); });
    const int status = state->GetStatus();
    if (status == VRO::CUnshelveState::STATUS_RECEIVED)
        state->Finalise();
    else
        state->Cleanup();
    state = VCM::TObjectInvokeRef<VRO::CUnshelveState>();
    if (status != VRO::CUnshelveState::STATUS_RECEIVED)
    {
        if (FUZZ::CountRows<VDB::TChangeRecord>(ws.DB().GetChangeTable()) != changes ||
            NextUnshelve(ws.DB()) != next)
            std::abort();
        if (status == VRO::CUnshelveState::STATUS_FAILED && ws.m_oProxy->Count(L"E0694") != 1)
            std::abort();
    }
    else if (NextUnshelve(ws.DB()) != next + 1)
        std::abort();
    return 0;
}
