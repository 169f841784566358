// The server's answer to the out-of-date question of a real temporary workspace: lists of file
// IDs with their value and the end with its change reference, in any order and of any length,
// over a real loopback connection. The IDs the workspace does not hold are skipped; whatever
// the answer holds, the question ends found, failed or timed out, never in a crash, and every
// row it leaves marked out of date is a file of the workspace.
//
// Input: messages split at every "\n\n", each its kind (first byte: odd the end, even a list)
// and its body, sent in order once the client has asked; a client left waiting meets its
// silence limit.
#include "FuzzOpsWorkspace.h"
#include "FuzzReplyPeer.h"
#include "peer/PeerScript.h"
#include "vrm/VRMObjectTypes.h"
#include "vroops/VROChangeItemSyncEnum.h"

#include <cstdint>
#include <set>
#include <string>

using namespace TARNIX;

namespace
{

constexpr unsigned short kHandle = 90;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ::StartClientOnce();
    FUZZ::TOpsWorkspace& ws = FUZZ::OpsWorkspace();
    FUZZ::TSettledOpsWorkspace settle; // the workspace stays open
    if (size > 16 * 1024)
        return 0;
    TEST::CPeerScript peer;
    peer.PresentVersion(2016, 1, 1).ExpectHello("127.0.0.1");
    peer.ExpectOneWay(kHandle, VRO::CChangeItemSyncEnum::MSG_FIND_OUT_OF_DATE);
    const std::string input(reinterpret_cast<const char*>(data), size);
    for (size_t start = 0; start < input.size();)
    {
        const size_t end = input.find("\n\n", start);
        const std::string part =
            input.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!part.empty())
            peer.Send(kHandle,
                      (static_cast<uint8_t>(part[0]) & 1)
                          ? VRO::CChangeItemSyncEnum::RX_END_OUT_OF_DATE
                          : VRO::CChangeItemSyncEnum::RX_OUT_OF_DATE_FILES,
                      part.substr(1));
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    peer.StaySilent(100).AdvanceClock(31000000);
    FUZZ::RunConnected(
        peer, 2016, 1, 1,
        [&](VRM::CConnectionImpl* connection, VRM::IConnectionProxyBase* proxy, FUZZ::THolds& holds)
        {
            VRO::CChangeItemSyncEnum* sync =
                FUZZ::MapObject(connection, new VRO::CChangeItemSyncEnum(proxy, kHandle),
                                VRM::OBJECT_CHANGE_ITEM_SYNC_ENUM, holds);
            VDB::CTransaction txn(ws.DB().GetDB(), 60000);
            bool changed = false;
            sync->FindOutOfDateFiles(*ws.m_pAttached, &txn, changed);
            txn.Commit();
        });
    // Only files of the workspace are marked; the marks go again for the next input.
    std::set<unsigned int> files;
    {
        VDB::CIterator<VDB::TFileRecord> it(&ws.DB().GetFileTable(), 0, nullptr);
        VDB::TFileRecord file;
        for (bool more = it.GetFirst(&file); more; more = it.GetNext(&file))
            files.insert(file.ID);
    }
    VDB::CTransaction txn(ws.DB().GetDB(), 60000);
    VDB::CIterator<VDB::TClientLocksRecord> locks(&ws.DB().GetClientLocksTable(), 0, &txn);
    VDB::TClientLocksRecord row;
    while (locks.GetFirst(&row, true))
    {
        FUZZ::Check(files.count(row.FileID) != 0, "a file the workspace does not hold is marked");
        locks.Delete(&row);
    }
    locks.Close();
    txn.Commit();
    return 0;
}
