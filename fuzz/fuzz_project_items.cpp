// Project-item records and the project lists' incoming messages, at any server version.
//
// Input: byte 0 picks the server version, byte 1 the reader (0 item, 1 history entry, 2 the
// stream-data list, 3 statistics, 4 history list, 5 shared folders, 6 merge paths, 7 merge-path
// changesets, 8 folder permissions, 9 plug-ins, 10 task links), byte 2 the message code of a
// list message; the rest is the body. Short or damaged bodies may only raise the buffer's
// exception, and a message that fails leaves nothing of itself in a list.
#include "FuzzStart.h"
#include "FuzzVersionProxy.h"
#include "vcm/VCMBuffer.h"
#include "vcm/VCMException.h"
#include "vro/VROComponentEnum.h"
#include "vro/VROFolderPermissionsEnum.h"
#include "vro/VROMergePathEnum.h"
#include "vro/VROStreamDataEnum.h"

#include <cstdint>
#include <cstdlib>

using namespace TARNIX;

namespace
{

using FUZZ::TVersion;
const TVersion s_aVersions[] = {{2004, 4, 0}, {2008, 2, 0}, {2009, 2, 3},
                                {2010, 1, 0}, {2010, 1, 4}, {2010, 2, 2},
                                {2011, 1, 0}, {2013, 1, 0}, {2016, 1, 0}};

// The shared version proxy, which also tells the version itself when asked.
class CVersionProxy : public FUZZ::CVersionProxy
{
public:
    using FUZZ::CVersionProxy::CVersionProxy;
    bool GetServerVersion(unsigned short& major, unsigned char& minor, unsigned char& letter,
                          bool) override
    {
        major = Version().major;
        minor = Version().minor;
        letter = Version().letter;
        return true;
    }
};

// Exposes how many records a list holds.
template <class TList>
struct TCounted : TList
{
    using TList::TList;
    int Cached() const { return this->m_aCache.GetCount(); }
};

template <class TList>
void FeedList(VRM::IConnectionProxyBase* proxy, VCM::CBuffer& msg)
{
    VCM::TObjectInvokeRef<TCounted<TList>> list(new TCounted<TList>(proxy, 9));
    const int before = list->Cached();
    try
    {
        list->OnRxMsg(msg);
    }
    catch (EBaseException&)
    {
        if (list->Cached() != before)
            std::abort(); // a half-read record was kept
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FUZZ::StartToolkit();
    if (size < 3)
        return 0;
    const TVersion& version = s_aVersions[data[0] % (sizeof(s_aVersions) / sizeof(*s_aVersions))];
    VCM::TObjectInvokeRef<CVersionProxy> proxy(new CVersionProxy(version));
    VCM::CBuffer msg;
    msg.SetHandle(9);
    msg.SetMsgCode(data[2]);
    for (size_t i = 3; i < size; ++i)
        msg.Add(static_cast<unsigned char>(data[i]));
    msg.Rewind();
    const unsigned messageVersion =
        VRO::TStreamData::GetMsgVersion(version.major, version.minor, version.letter);
    try
    {
        switch (data[1] % 11)
        {
        case 0:
        {
            VRO::TStreamData item;
            item.PopulateFromMsg(msg, messageVersion);
            break;
        }
        case 1:
        {
            VRO::TStreamDataHistory entry;
            entry.PopulateFromMsg(msg, messageVersion);
            break;
        }
        case 2:
            FeedList<VRO::CStreamDataEnum>(proxy.GetObject(), msg);
            break;
        case 3:
            FeedList<VRO::CStreamDataStatsEnum>(proxy.GetObject(), msg);
            break;
        case 4:
            FeedList<VRO::CStreamDataHistoryEnum>(proxy.GetObject(), msg);
            break;
        case 5:
            FeedList<VRO::CComponentEnum>(proxy.GetObject(), msg);
            break;
        case 6:
            FeedList<VRO::CMergePathEnum>(proxy.GetObject(), msg);
            break;
        case 7:
            FeedList<VRO::CMergePathChangeEnum>(proxy.GetObject(), msg);
            break;
        case 8:
            FeedList<VRO::CFolderPermissionsEnum>(proxy.GetObject(), msg);
            break;
        case 9:
        {
            VCM::TObjectInvokeRef<VRO::CPluginEnum> plugins(
                new VRO::CPluginEnum(proxy.GetObject(), 9));
            plugins->OnRxMsg(msg);
            break;
        }
        default:
            FeedList<VRO::CTaskPluginXRefEnum>(proxy.GetObject(), msg);
            break;
        }
    }
    catch (EBaseException&)
    {
        // the buffer's refusal of a short or damaged body
    }
    return 0;
}
