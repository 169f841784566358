#pragma once

// What the reports tree opens of windows that live elsewhere: the report and folder sheets,
// the wizards, the stylesheet editor, the issue view and project item pickers. Each is set at
// start-up by the part that has the window; a command whose opener is not set is disabled,
// and a question without its picker counts as cancelled.

#include "vcm/VCMString.h"

#include <functional>

class wxWindow;

namespace TARNIX::VRO
{
class CReposViewProxy;
struct TReport;
} // namespace TARNIX::VRO

namespace TARNIX::VWX
{

class CReposNodeFactory;

struct CReportOpeners
{
    // New report in a folder (0: the top): true when a report was added.
    std::function<bool(wxWindow*, CReposNodeFactory*, unsigned int folder)> m_fNewReport;
    // New folder in a folder: the sheet's result (5100 when one was added).
    std::function<int(wxWindow*, CReposNodeFactory*, unsigned int parent)> m_fNewFolder;
    // A report's or a folder's properties, read-only or not: the sheet's result; on 5100 the
    // record as the sheet stored it.
    std::function<int(wxWindow*, CReposNodeFactory*, unsigned int id, bool readOnly,
                      VRO::TReport& updated)>
        m_fReportProperties;
    std::function<int(wxWindow*, CReposNodeFactory*, unsigned int id, bool readOnly,
                      VRO::TReport& updated)>
        m_fFolderProperties;
    // The stylesheet editor of a report (its intermediary stylesheet when asked), modal.
    std::function<void(wxWindow*, VRO::CReposViewProxy*, const VRO::TReport&, bool intermediary)>
        m_fEditXSLT;
    // A report template made from a report.
    std::function<void(wxWindow*, VRO::CReposViewProxy*, const VRO::TReport&)> m_fNewTemplate;
    // The issue view and the project item a report leaves to be chosen: 5100 with the ID.
    std::function<int(wxWindow*, CReposNodeFactory*, unsigned int& issueView)> m_fPickIssueView;
    std::function<int(wxWindow*, CReposNodeFactory*, unsigned int& streamData)> m_fPickProjectItem;
};

} // namespace TARNIX::VWX
