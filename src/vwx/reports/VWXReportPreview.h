#pragma once

// The preview of a report parameter control: the report's stylesheets built for the given
// parameter text (from the template a new report is made from, else from the report), shown
// by the report's node in a floating frame. A failure is a warning line in the log; offline
// nothing happens.

#include "vcm/VCMString.h"

namespace TARNIX::VRO
{
struct TReport;
}

namespace TARNIX::VWX
{

class CReposNodeFactory;

void PreviewReportParams(CReposNodeFactory* factory, const VRO::TReport& report,
                         unsigned int templateID, const VCM::CString& params);

} // namespace TARNIX::VWX
