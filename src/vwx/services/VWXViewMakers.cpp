/*
 * Shows a warning through the connection proxy, or in the wxWidgets log when the proxy is null.
 */
#include "vwx/services/VWXViewMakers.h"

#include "vrm/VRMConnectionProxyBase.h"

#include <wx/log.h>

namespace TARNIX::VWX
{

void CViewMakers::WarnMissing(VRM::IConnectionProxyBase* proxy, const wchar_t* text)
{
    if (proxy)
        proxy->DisplayWarningMsg(L"%s", text);
    else
        wxLogWarning(L"%s", text);
}

} // namespace TARNIX::VWX
