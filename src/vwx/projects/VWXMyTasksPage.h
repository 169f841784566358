#pragma once

// The text of the My Tasks page: the archive's templates with their placeholders ("/*Name*/")
// replaced by the entries of six sections (working, assigned and group tasks, pending merges,
// update conflicts, pending features), each section sorted by priority, then by name ignoring
// case, and cut to its row limit. Every value is escaped before it reaches the page, so a name
// with markup shows as text and can never add a link; links carry the section, the command
// and the entry's node ID only.

#include "vcm/VCMString.h"

#include <functional>
#include <vector>

namespace TARNIX::VWX
{

enum class EMyTasksSection
{
    WORKING,
    ASSIGNED,
    GROUP,
    PENDING_MERGE,
    CONFLICT_MERGE,
    FEATURES,
};
constexpr int MY_TASKS_SECTIONS = 6;

// One row of a section: the entry's node ID and the texts its list columns show.
struct TMyTasksPageEntry
{
    EMyTasksSection m_eSection = EMyTasksSection::ASSIGNED;
    unsigned int m_nNodeID = 0;
    unsigned int m_nPriority = 0; // the order within the section, lowest first
    VCM::CString m_strID;         // column 0
    VCM::CString m_strName;       // column 1
    VCM::CString m_strPriority;   // column 3
    VCM::CString m_strWorkspace;  // column 4
    VCM::CString m_strPath;       // column 5
    VCM::CString m_strCount;      // a pending merge's count
};

// Row limits in the order of EMyTasksSection; below 1 leaves the section out.
struct TMyTasksPageLimits
{
    int m_aLimit[MY_TASKS_SECTIONS] = {5, 5, 5, 5, 5, 5};
};

// The page's link name of a section ("InProgress", "Assigned", ...).
const wchar_t* MyTasksSectionLink(EMyTasksSection section);

// Reads a template by file name; empty when there is none.
using TMyTasksTemplates = std::function<VCM::CString(const wchar_t* name)>;

// Gives an entry the texts it shows beyond its name (ID, priority, workspace, path).
using TMyTasksEntryTexts = std::function<void(TMyTasksPageEntry& entry)>;

// The whole page. The entries are sorted and cut here; the order they come in does not count.
// With texts, the entries come with their section, order and name only, and each entry shown
// is given its other texts when its row is made.
VCM::CString BuildMyTasksPage(const TMyTasksTemplates& templates, const VCM::CString& reposName,
                              const VCM::CString& serverName,
                              std::vector<TMyTasksPageEntry> entries,
                              const TMyTasksPageLimits& limits,
                              const TMyTasksEntryTexts& texts = TMyTasksEntryTexts());

// The order within a section: negative when a comes first, 0 only for equal node IDs.
int CompareMyTasksEntries(const TMyTasksPageEntry& a, const TMyTasksPageEntry& b);

} // namespace TARNIX::VWX
