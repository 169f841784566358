// The change-item synchronisation object's receive handler during a lock pull on a real
// temporary workspace: locks, client names, ends, re-queues, notices and failures in any order
// and of any length. A pull that fails must have been failed once (one report) and leaves the
// lock table as it was, though its transaction is committed; nothing may crash or leak.
//
// Input: messages split at every "\n\n", each its code (first byte, 0 to 17) and body.
#include "FuzzOpsWorkspace.h"

#include "vroops/VROChangeItemSyncEnum.h"

using namespace TARNIX;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ::TOpsWorkspace& ws = FUZZ::OpsWorkspace();
    FUZZ::TSettledOpsWorkspace settle; // the workspace stays open
    ws.m_oProxy->m_aMessages.clear();
    VCM::TObjectInvokeRef<VRO::CChangeItemSyncEnum> sync(
        new VRO::CChangeItemSyncEnum(ws.m_oProxy.GetObject(), 90));
    const int locks = FUZZ::CountRows<VDB::TClientLocksRecord>(ws.DB().GetClientLocksTable());
    bool failed = true;
    {
        VDB::CTransaction txn(ws.DB().GetDB(), 60000);
        if (!sync->BeginLockPull(*ws.m_pAttached, &txn, 0, false))
            std::abort();
        FUZZ::ForEachMessage(data, size, 18, 90, [&](VCM::CBuffer& msg) { sync->OnRxMsg(msg); });
        failed = sync->FinishLockPull(0);
        sync->EndLockPull();
        if (failed && sync->GetStatus() == VRO::CChangeItemSyncEnum::STATUS_FAILED &&
            ws.m_oProxy->Count(L"E0859") + ws.m_oProxy->Count(L"E0880") != 1)
            std::abort();
        // Committed either way, as callers whose own work shares the transaction do.
        txn.Commit();
    }
    if (failed && FUZZ::CountRows<VDB::TClientLocksRecord>(ws.DB().GetClientLocksTable()) != locks)
        std::abort();
    return 0;
}
