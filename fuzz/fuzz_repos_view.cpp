// The repository view's incoming messages, at any server version, while a revision is
// expected or not.
//
// Input: byte 0 picks the server version, bit 0 of byte 1 whether a revision is expected; the
// rest is split at every "\n\n" into messages, each its code (first byte, 0 to 13) and body,
// so that a revision can start, take data and end in one input. A message that
// fails may only be reported; nothing may crash, leak or write outside the folder.
#include "FuzzMessages.h"
#include "FuzzStart.h"
#include "FuzzTempFolder.h"
#include "FuzzVersionProxy.h"
#include "vcm/VCMBuffer.h"
#include "vcm/VCMUtils.h"
#include "vro/VROReposView.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace TARNIX;

namespace
{

using FUZZ::TVersion;
// Every boundary the messages name, and a version on each side of it.
const TVersion s_aVersions[] = {{2005, 1, 3}, {2005, 1, 4}, {2006, 2, 0}, {2006, 3, 0},
                                {2010, 1, 0}, {2010, 2, 0}, {2013, 1, 0}, {2013, 2, 0}};

using FUZZ::CVersionProxy;

class CFuzzView : public VRO::CReposView
{
public:
    using VRO::CReposView::CReposView;
    using VRO::CReposView::EndRevision;
    using VRO::CReposView::ExpectRevision;
};

const std::string& Folder()
{
    static const std::string folder = FUZZ::MakeTempFolder("tarnix-fuzz-repos-view");
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ::StartToolkit();
    if (size < 2)
        return 0;
    const TVersion& version = s_aVersions[data[0] % (sizeof(s_aVersions) / sizeof(s_aVersions[0]))];
    const bool expect = (data[1] & 1) != 0;
    const std::string body(reinterpret_cast<const char*>(data + 2), size - 2);

    VCM::TObjectInvokeRef<CVersionProxy> proxy(new CVersionProxy(version));
    VCM::TObjectInvokeRef<CFuzzView> view(new CFuzzView(proxy.GetObject(), 7));
    const std::string target = Folder() + "/revision";
    if (expect)
        view->ExpectRevision(VCM::CString(target));
    FUZZ::ForEachMessage(reinterpret_cast<const uint8_t*>(body.data()), body.size(), 14, 7,
                         [&](VCM::CBuffer& msg) { view->OnRxMsg(msg); });
    view->EndRevision();
    ::unlink(target.c_str());
    return 0;
}
