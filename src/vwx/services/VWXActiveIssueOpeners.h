#pragma once

// The windows of active issues that the issue windows bring, for the workspace and changeset
// windows that ask for them: the selection of issues to make active in a workspace (its modal
// result, the chosen issue IDs in `chosen`) and the browse-only list of a workspace's issues
// ("View/Modify Issues"). Without one nothing is asked and the command is disabled.

#include "vcm/VCMArray.h"

#include <functional>

class wxWindow;

namespace TARNIX::VWX
{

class CReposNodeFactory;

struct CActiveIssueOpeners
{
    using TSelection =
        std::function<int(wxWindow* parent, CReposNodeFactory* repos, unsigned int workspaceID,
                          VCM::CArray<unsigned int>& chosen)>;
    using TBrowse =
        std::function<void(wxWindow* parent, CReposNodeFactory* repos, unsigned int workspaceID)>;

    TSelection m_fSelection;
    TBrowse m_fBrowse;
};

} // namespace TARNIX::VWX
