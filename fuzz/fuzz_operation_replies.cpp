// Replies to the start and finish calls of the long operations: the quick and the slow merge,
// the merge's description, the unshelve's release of a shelveset and the pushes and requests
// of the workspace's change items. One call is made over a real loopback connection and the
// server answers every call with the input's bytes, then falls silent. Whatever a reply holds
// (nothing, a result alone, a name cut short, a count past the body), the operation must end
// in a result or a failure, never in a crash or a read past the reply.
//
// Input: byte 0 picks the server version, byte 1 the call; the rest is split at every "\n\n"
// into the replies of the calls in the order the client makes them (result byte, then body),
// result 1 once they run out. A client left waiting for messages that never come meets its
// time limit as soon as it falls silent.
#include "FuzzReplyPeer.h"
#include "FuzzTempFolder.h"
#include "peer/PeerClientProxy.h"
#include "vrm/VRMObjectTypes.h"
#include "vro/VROObjectTypes.h"
#include "vroops/VROChangeItemSyncEnum.h"
#include "vroops/VROMergeState.h"
#include "vroops/VROQuickMergeState.h"
#include "vroops/VROSlowMergeState.h"
#include "vroops/VROUnshelveState.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using namespace TARNIX;

namespace
{

struct TVersion
{
    unsigned short major;
    unsigned char minor, letter;
};
const TVersion s_aVersions[] = {{2006, 1, 0}, {2009, 2, 0}, {2013, 1, 0}, {2016, 1, 1}};

// The operations the calls are made on, mapped as message 6 would map them.
struct TObjects
{
    VRO::CQuickMergeState* m_pQuick;
    VRO::CSlowMergeState* m_pSlow;
    VRO::CMergeState* m_pMerge;
    VRO::CUnshelveState* m_pUnshelve;
    VRO::CChangeItemSyncEnum* m_pSync;
};

const std::string& TempBase()
{
    static const std::string base = FUZZ::MakeTempFolder("tarnix-fuzz-operations");
    return base;
}

using TCall = std::function<void(const TObjects&)>;

const std::vector<TCall>& Calls()
{
    static const std::vector<TCall> calls = {
        [](const TObjects& o)
        { o.m_pQuick->Start(5, VCM::CString(L"qm"), 6, VCM::CString(L"why"), 0); },
        [](const TObjects& o) { o.m_pQuick->Finalise(); },
        [](const TObjects& o)
        {
            o.m_pQuick->Start(5, VCM::CString(L"qm"), 6, VCM::CString(L"why"), 1);
            o.m_pQuick->Finalise();
        },
        [](const TObjects& o) { o.m_pSlow->BeginSubmitData(VCM::CString(L"merged")); },
        [](const TObjects& o) { o.m_pSlow->Finalise(); },
        [](const TObjects& o)
        {
            o.m_pSlow->Start(VCM::CString(TempBase().c_str(), wxConvUTF8), 6, VCM::CString(L"12"),
                             5, false, false);
        },
        [](const TObjects& o)
        {
            VCM::CString text;
            o.m_pMerge->GetMergeDescription(text, 12);
        },
        [](const TObjects& o) { o.m_pUnshelve->RemoveOwnership(7); },
        [](const TObjects& o) { o.m_pSync->FinalisePushToServer(); },
        [](const TObjects& o)
        {
            unsigned int shelveset = 0;
            o.m_pSync->UpdateShelveset(VCM::CString(L"change"), shelveset, false);
        },
        [](const TObjects& o) { o.m_pSync->ResetServerLocks(); },
        [](const TObjects& o) { o.m_pSync->DeleteShelveset(7); },
        [](const TObjects& o) { o.m_pSync->RemoveShelvesetOwnership(7); },
        [](const TObjects& o) { o.m_pSync->DeleteCurrentChangeset(7); },
    };
    return calls;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ::StartClientOnce();
    if (size < 2)
        return 0;
    const TVersion& version = s_aVersions[data[0] % (sizeof s_aVersions / sizeof *s_aVersions)];
    const TCall& call = Calls()[data[1] % Calls().size()];
    FUZZ::CReplyPeer peer(version.major, version.minor, version.letter, data, size, 2);
    peer.Start();
    {
        VCM::TObjectInvokeRef<TEST::CPeerClientProxy> proxy(
            new TEST::CPeerClientProxy(peer.GetPort()));
        std::vector<VCM::TObjectInvokeRef<VRM::CMsgTarget>> holds;
        if (proxy->Connect())
        {
            VRM::CConnectionImpl* connection = proxy->Impl();
            connection->SetServerVersion(VRM::TPlatform(), version.major, version.minor,
                                         version.letter, 0);
            VRM::IConnectionProxyBase* base = proxy.GetObject();
            const TObjects objects{FUZZ::MapObject(connection, new VRO::CQuickMergeState(base, 60),
                                                   VRM::OBJECT_QUICK_MERGE_STATE, holds),
                                   FUZZ::MapObject(connection, new VRO::CSlowMergeState(base, 61),
                                                   VRM::OBJECT_SLOW_MERGE_STATE, holds),
                                   FUZZ::MapObject(connection, new VRO::CMergeState(base, 62),
                                                   VRM::OBJECT_MERGE_STATE, holds),
                                   FUZZ::MapObject(connection, new VRO::CUnshelveState(base, 63),
                                                   VRM::OBJECT_UNSHELVE_STATE, holds),
                                   FUZZ::MapObject(connection,
                                                   new VRO::CChangeItemSyncEnum(base, 64),
                                                   VRM::OBJECT_CHANGE_ITEM_SYNC_ENUM, holds)};
            try
            {
                call(objects);
            }
            catch (const EBaseException&)
            {
                // A lost connection or a refused reply is reported to the caller.
            }
        }
        proxy->DropConnection();
        holds.clear();
    }
    peer.Finish();
    return 0;
}
