/*
 * Hands out one process-wide set of report openers, built on first use.
 */
#include "vwx/services/VWXReportOpeners.h"

namespace TARNIX::VWX
{

CReportOpeners& CReportOpeners::Get()
{
    static CReportOpeners openers;
    return openers;
}

} // namespace TARNIX::VWX
