// Discovery answers arrive from any machine on the local network. The decoder must read only
// the datagram, and whatever it accepts must keep the promises the search relies on.
#include "vrm/VRMServerFinder.h"

#include <cstdint>
#include <cstdlib>

using TARNIX::VRM::CServerFinder;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CServerFinder::TServerInfo info;
    if (!CServerFinder::DecodeAnswer(data, size, info))
    {
        if (info != CServerFinder::TServerInfo())
            std::abort();
        return 0;
    }
    if (size != CServerFinder::kAnswerSize || info.m_nPort == 0 || info.m_nPort > 65535)
        std::abort();
    if (info.m_strHost.empty() || info.m_strHost.length() > 255 ||
        info.m_strName != info.m_strHost + L" (broadcast)")
        std::abort();
    for (const wxUniChar ch : info.m_strHost)
    {
        const wxUniChar::value_type value = ch.GetValue();
        if (value < 0x20 || (value >= 0x7F && value <= 0x9F) ||
            (value >= 0xD800 && value <= 0xDFFF))
            std::abort();
    }
    return 0;
}
