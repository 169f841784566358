// The slow merge's incoming messages at any server version, stored into a real temporary
// workspace: data before the initial data, the initial data twice, copy flag 2 without an
// earlier revision, ends without begins, digests that differ, reports. A download that is not
// whole must fail and keep nothing; nothing may crash, leak or stay behind in the folder.
// Input format: FuzzMergeInput.h.
#include "FuzzMergeInput.h"
#include "FuzzStart.h"
#include "FuzzTempFolder.h"
#include "vfh/VFHReadStream.h"
#include "vro/VROChangeEnum.h"
#include "vroops/VROSlowMergeState.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace TARNIX;

namespace
{

const std::string& Folder()
{
    static const std::string folder = FUZZ::MakeTempFolder("tarnix-fuzz-slow-merge");
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ::StartToolkit();
    if (size < 1 || Folder().empty())
        return 0;
    VCM::TObjectInvokeRef<FUZZ::CVersionProxy> proxy(
        new FUZZ::CVersionProxy(FUZZ::PickVersion(data[0])));
    VCM::TObjectInvokeRef<VRO::CSlowMergeState> merge(
        new VRO::CSlowMergeState(proxy.GetObject(), 9));
    merge->SetTempBase(VCM::CString(Folder().c_str(), wxConvUTF8));
    FUZZ::ForEachMessage(data, size, 9, [&](VCM::CBuffer& msg) { merge->OnRxMsg(msg); });

    const int state = merge->GetState();
    if (state < 0 || state > 3)
        std::abort();
    // A download that completed can be read back; one that did not holds nothing.
    std::unique_ptr<VFH::CReadStream> in(merge->GetReadStream(1, 1, 1));
    if (in)
    {
        char buffer[512];
        while (in->Read(buffer, sizeof(buffer)) > 0)
        {
        }
    }
    in.reset();
    (void)merge->GetChange();
    const std::string made(merge->GetTempDir().utf8_str().data());
    merge->Cleanup();
    struct stat st;
    if (!made.empty() && ::lstat(made.c_str(), &st) == 0)
        std::abort(); // the temporary workspace stayed behind
    return 0;
}
