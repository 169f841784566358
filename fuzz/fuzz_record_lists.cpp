// The record lists' incoming messages, at any server version.
//
// Input: byte 0 picks the server version, byte 1 the list (0 files, 1 revisions, 2 changesets,
// 3 change items, 4 streams, 5 users, 6 groups, 7 events, 8 client connections, 9 file types,
// 10 policy sets, 11 scripts, 12 custom actions, 13 hashes, 14 history, 15 search), byte 2 the
// message code; the rest is the body. Short or damaged bodies may only raise the buffer's
// exception, and a message that fails leaves nothing of itself in a list.
#include "FuzzStart.h"
#include "FuzzVersionProxy.h"
#include "vcm/VCMBuffer.h"
#include "vcm/VCMException.h"
#include "vcm/VCMUtils.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROCustomActionEnum.h"
#include "vro/VROFileEnum.h"
#include "vro/VROFileHashEnum.h"
#include "vro/VROMIMEEnum.h"
#include "vro/VROStreamEnum.h"
#include "vro/VROUserEnum.h"

#include <cstdint>
#include <cstdlib>
#include <functional>

using namespace TARNIX;

namespace
{

using FUZZ::TVersion;
// Every boundary the lists' layouts name, and a version on each side of it.
const TVersion s_aVersions[] = {{2004, 4, 0}, {2005, 1, 0}, {2006, 1, 0}, {2006, 3, 0},
                                {2006, 4, 2}, {2007, 3, 0}, {2008, 1, 0}, {2008, 3, 0},
                                {2010, 2, 2}, {2011, 1, 0}, {2016, 1, 0}};

using FUZZ::CVersionProxy;

template <class TList>
struct TCounted : TList
{
    using TList::TList;
    int Cached() const { return this->m_aCache.GetCount(); }
};

// Feeds the message; count tells how many records the list holds.
template <class TList>
void Feed(VRM::IConnectionProxyBase* proxy, VCM::CBuffer& msg,
          const std::function<int(TList&)>& count)
{
    VCM::TObjectInvokeRef<TList> list(new TList(proxy, 9));
    const int before = count ? count(*list.GetObject()) : 0;
    try
    {
        list->OnRxMsg(msg);
    }
    catch (EBaseException&)
    {
        if (count && count(*list.GetObject()) != before)
            std::abort(); // a half-read record was kept
    }
}

template <class TList>
void FeedGeneric(VRM::IConnectionProxyBase* proxy, VCM::CBuffer& msg)
{
    Feed<TCounted<TList>>(proxy, msg, [](TCounted<TList>& list) { return list.Cached(); });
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
    VRM::IConnectionProxyBase* p = proxy.GetObject();
    switch (data[1] % 16)
    {
    case 0:
        Feed<VRO::CFileEnum>(
            p, msg, [](VRO::CFileEnum& list) { return static_cast<int>(list.GetFolderCount()); });
        break;
    case 1:
        Feed<VRO::CFileRevnEnum>(p, msg, {});
        break;
    case 2:
        Feed<VRO::CChangeEnum>(
            p, msg, [](VRO::CChangeEnum& list) { return static_cast<int>(list.GetCount()); });
        break;
    case 3:
        Feed<VRO::CChangeItemEnum>(
            p, msg, [](VRO::CChangeItemEnum& list) { return static_cast<int>(list.GetCount()); });
        break;
    case 4:
        Feed<VRO::CStreamEnum>(
            p, msg, [](VRO::CStreamEnum& list) { return static_cast<int>(list.GetCount()); });
        break;
    case 5:
        FeedGeneric<VRO::CUserEnum>(p, msg);
        break;
    case 6:
        FeedGeneric<VRO::CGroupEnum>(p, msg);
        break;
    case 7:
        FeedGeneric<VRO::CEventEnum>(p, msg);
        break;
    case 8:
        Feed<VRO::CConnectionEnum>(p, msg, {});
        break;
    case 9:
        Feed<VRO::CMIMEEnum>(p, msg, {});
        break;
    case 10:
        Feed<VRO::CPolicySetEnum>(p, msg, {});
        break;
    case 11:
        Feed<VRO::CScriptEnum>(p, msg, {});
        break;
    case 12:
        FeedGeneric<VRO::CCustomActionEnum>(p, msg);
        break;
    case 13:
        Feed<VRO::CFileHashEnum>(p, msg, {});
        break;
    case 14:
        FeedGeneric<VRO::CFileHistoryEnum>(p, msg);
        break;
    default:
        Feed<VRO::CFileSearchEnum>(p, msg, {});
        break;
    }
    return 0;
}
