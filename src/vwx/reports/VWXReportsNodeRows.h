#pragma once

// The reports windows' kinds in the repository's node factory: their rows in its table,
// registered at start-up with their makers, and the getters over them. Each getter answers an
// empty handle when no maker is registered or the maker made nothing.

#include "vwxreports/VWXReportsNodeTypes.h"

namespace TARNIX::VCM
{
class CString;
}

namespace TARNIX::VRO
{
struct TReport;
}

namespace TARNIX::VWX
{

class CReposNodeFactory;
class CServices;

// Adds the rows of this family's kinds to the repository factory's table.
void InstallReportsNodeRows(CServices& services);

// A report, one per report ID; found or made it takes the record and both stylesheets (empty:
// the report's own).
CReportNodePtr GetReportNode(CReposNodeFactory& factory, const VRO::TReport& report,
                             const VCM::CString& xslt, const VCM::CString& intermediaryXslt);
// A report folder, one per folder ID; found again it takes the newer record.
CReportFolderNodePtr GetReportFolderNode(CReposNodeFactory& factory, const VRO::TReport& report);

} // namespace TARNIX::VWX
