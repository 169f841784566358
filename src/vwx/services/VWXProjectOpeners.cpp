/*
 * Passes a web address to wxWidgets and returns its success flag.
 */
#include "vwx/services/VWXProjectOpeners.h"

#include <wx/utils.h>

namespace TARNIX::VWX
{

bool CProjectOpeners::OpenInDefaultBrowser(const VCM::CString& url)
{
    return wxLaunchDefaultBrowser(url);
}

} // namespace TARNIX::VWX
