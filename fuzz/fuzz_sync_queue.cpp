// The sync download queue's incoming messages, with three requests queued (IDs 0, 1 and 2).
//
// Input: split at every "\n\n" into messages, each its code (first byte, 0 to 10) and body, so
// that transfers can begin, interleave and end on both channels in one input. Nothing may
// crash, leak or write anywhere but the requests' own files; a failed write may only throw
// the queue's reported exception.
#include "FuzzMessages.h"
#include "FuzzStart.h"
#include "FuzzTempFolder.h"
#include "common/TestConnectionProxy.h"
#include "vcm/VCMBuffer.h"
#include "vcm/VCMDigest.h"
#include "vcm/VCMException.h"
#include "vdb/VDBWSFileTables.h"
#include "vroops/VROSyncProxy.h"
#include "vrw/VRWFileRevision.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace TARNIX;

namespace
{

uint64_t FixedClock()
{
    return 0;
}

const std::string& Folder()
{
    static const std::string folder = FUZZ::MakeTempFolder("tarnix-fuzz-sync-queue");
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ::StartToolkit();
    VRO::CSyncProxy::SetClocks(&FixedClock, &FixedClock);
    const std::string body(reinterpret_cast<const char*>(data), size);

    VCM::TObjectInvokeRef<TEST::CTestConnectionProxy> proxy(new TEST::CTestConnectionProxy);
    VCM::TObjectInvokeRef<VRO::CSyncProxy> queue(new VRO::CSyncProxy(proxy.GetObject(), 9));
    std::string names[3];
    for (int i = 0; i < 3; ++i)
    {
        VDB::TFileRevRecord record;
        record.ID = static_cast<unsigned int>(i + 1);
        record.Revision = 1;
        // Request 0 expects no content, so an empty transfer completes it.
        VCM::CSHA1Digest none;
        std::memcpy(record.RevHash, none.GetDigest().GetData(), VCM::TSHA1Digest::SIZE);
        VCM::CFilePath path;
        path.AddItem(L"f");
        VCM::TObjectInvokeRef<VRW::CFileRevision> revision(
            new VRW::CFileRevision(nullptr, VCM::TObjectRef<VRW::CWorkspace>(), path, record));
        names[i] = Folder() + "/t" + std::to_string(i);
        queue->AddFileSync(1, i == 2 ? VCM::TObjectInvokeRef<VRW::CFileRevision>() : revision, path,
                           1, VCM::CString(names[i].c_str()), VCM::CTimestamp(), true, false);
    }
    FUZZ::ForEachMessage(reinterpret_cast<const uint8_t*>(body.data()), body.size(), 11, 9,
                         [&](VCM::CBuffer& msg)
                         {
                             try
                             {
                                 queue->OnRxMsg(msg);
                             }
                             catch (EBaseException&)
                             {
                                 // A write that failed: reported, and the request dropped.
                             }
                         });
    if (queue->GetQueueCount() > 3)
        std::abort();
    queue->Release();
    for (const std::string& name : names)
        ::unlink(name.c_str());
    return 0;
}
