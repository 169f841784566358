// The stream merge's incoming messages while it records into a real workspace database:
// arbitrary items, data blocks, ends without begins, paths that try to leave the workspace.
// Nothing may crash, leak or loop; a message that cannot be read fails the merge, and the
// database keeps nothing once the merge is cleaned up.
//
// Input: bit 0 of byte 0 picks a server before or from 2006.3 (how an edit names its rename
// target); the rest is split at every "\n\n" into messages, each its code (first byte, modulo
// 28) and body.

#include "FuzzMessages.h"
#include "FuzzStart.h"
#include "FuzzTempFolder.h"
#include "common/TestConnectionProxy.h"
#include "vcm/VCMBuffer.h"
#include "vcm/VCMUtils.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBReposConfig.h"
#include "vdb/VDBTransaction.h"
#include "vroops/VROMergeState.h"
#include "vrw/VRWWSDatabase.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace TARNIX;

namespace
{

class CVersionProxy : public TEST::CTestConnectionProxy
{
public:
    explicit CVersionProxy(bool renamePath) : m_bRenamePath(renamePath) {}
    bool IsServerVersionAtLeast(int major, int minor, VRM::TConnectFlag) override
    {
        return IsServerVersionAtLeast(major, minor, 0, false);
    }
    bool IsServerVersionAtLeast(int major, int minor, int letter, VRM::TConnectFlag) override
    {
        const unsigned int version = m_bRenamePath ? 2016u : 2006u;
        return VCM::IsVersionAtLeast(static_cast<unsigned>(major), static_cast<unsigned>(minor),
                                     static_cast<unsigned>(letter), version, m_bRenamePath ? 1 : 2,
                                     0);
    }

private:
    bool m_bRenamePath;
};

class CFuzzMerge : public VRO::CMergeState
{
public:
    using VRO::CMergeState::CMergeState;
    using VRO::CMergeState::OpenRecording;
    using VRO::CMergeState::SetDatabase;
};

VRW::CWSDatabase* Database()
{
    static VRW::CWSDatabase* db = []
    {
        const std::string path = FUZZ::MakeTempFolder("tarnix-fuzz-merge") + "/workspace";
        auto* made = new VRW::CWSDatabase(nullptr, VCM::CString(path.c_str(), wxConvUTF8).wc_str());
        if (!made->Init())
            std::abort();
        VDB::CTransaction txn(made->GetDB(), 60000);
        VDB::CIterator<VDB::TReposConfigRecord> it(&made->GetConfigTable(), 0, &txn);
        VDB::TReposConfigRecord config;
        if (!it.GetFirst(&config))
        {
            config.NextChangeRef = 2;
            it.Add(&config);
        }
        it.Close();
        txn.Commit();
        return made;
    }();
    return db;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ::StartToolkit();
    if (size < 1)
        return 0;
    const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    VCM::TObjectInvokeRef<CVersionProxy> proxy(new CVersionProxy((data[0] & 1) != 0));
    VCM::TObjectInvokeRef<CFuzzMerge> merge(new CFuzzMerge(proxy.GetObject(), 9));
    merge->SetDatabase(Database());
    merge->OpenRecording();
    bool failed = false; // no message is delivered after the one that failed
    FUZZ::ForEachMessage(reinterpret_cast<const uint8_t*>(body.data()), body.size(), 28, 9,
                         [&](VCM::CBuffer& msg)
                         {
                             if (failed)
                                 return;
                             try
                             {
                                 merge->OnRxMsg(msg);
                             }
                             catch (EBaseException&)
                             {
                                 // A database error passes on to Start, which fails the merge.
                                 failed = true;
                             }
                         });
    merge->Cleanup();
    return 0;
}
