#include "vwx/VWXWorkspaceOpeners.h"

#include "vro/VROCustomActionEnum.h"

namespace TARNIX::VWX
{

CWorkspaceOpeners::TPropSheet CWorkspaceOpeners::s_fPropSheet;
CWorkspaceOpeners::TDeleteQuestion CWorkspaceOpeners::s_fDeleteQuestion;
CWorkspaceOpeners::TFactoryWindow CWorkspaceOpeners::s_fMergeWizard;
CWorkspaceOpeners::TFactoryWindow CWorkspaceOpeners::s_fMergeIssuesWizard;
CWorkspaceOpeners::TFactoryWindow CWorkspaceOpeners::s_fUnshelve;
CWorkspaceOpeners::TTaskSheet CWorkspaceOpeners::s_fTaskSheet;
CWorkspaceOpeners::TTaskListView CWorkspaceOpeners::s_fTaskListView;
CWorkspaceOpeners::TItemWorkspaceSheet CWorkspaceOpeners::s_fItemWorkspaceSheet;
CWorkspaceOpeners::TTaskWorkspaceChoice CWorkspaceOpeners::s_fTaskWorkspaceChoice;
CWorkspaceOpeners::TCustomActions CWorkspaceOpeners::s_fCustomActions;
CWorkspaceOpeners::TConsistencyWizard CWorkspaceOpeners::s_fConsistencyWizard;

} // namespace TARNIX::VWX
