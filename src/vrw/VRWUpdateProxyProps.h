#pragma once

// What the files of the update proxy share and no one else needs: the numbers of the properties
// it keeps in the configuration record and in change records, and the report text of a number.

#include "vcm/VCMString.h"

#include <string>

namespace TARNIX::VRW::UPD
{

// Configuration record, property 0 (bool): the first update has been committed.
constexpr unsigned short CONFIG_PROP_INITIAL_UPDATE_DONE = 0;
// Change record, property 2 (bool): the change was submitted from this workspace.
constexpr unsigned short CHANGE_PROP_OWN = 2;

// A number as it appears in report texts: decimal, no grouping.
inline VCM::CString Dec(unsigned int n)
{
    return VCM::CString(std::to_wstring(n).c_str());
}

} // namespace TARNIX::VRW::UPD
