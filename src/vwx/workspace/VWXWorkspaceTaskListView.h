#pragma once

// The "My Tasks" list of a workspace's task selection: the user's tasks on the workspace's
// stream that are not linked to this workspace yet; rows of other kinds are listed as they are.

#include "vwx/views/VWXListView.h"

namespace TARNIX::VWX
{

class CWorkspaceTaskListView : public CListView
{
public:
    CWorkspaceTaskListView(wxWindow* parent, const unsigned& streamID, const unsigned& workspaceID);

    bool DisplayNodeInList(CNodePtr parent, CNodePtr child) override;

private:
    unsigned int m_nStreamID;    // the workspace's stream
    unsigned int m_nWorkspaceID; // the workspace
};

} // namespace TARNIX::VWX
