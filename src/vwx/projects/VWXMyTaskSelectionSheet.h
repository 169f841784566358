#pragma once

// "Select Tasks": the tasks a workspace is to work on, chosen from the user's own tasks of the
// workspace's stream ("My Tasks"), from the items the server links to the stream ("Team
// Tasks", asked for when the tab is first shown; choosing one makes the user its owner), or
// made with "Create New Task". OK links every chosen task to the workspace and marks it worked
// on at the server; a task the server or the workspace refuses is named and the sheet stays
// open. The workspace's Work On Task opens it (CWorkspaceOpeners::m_fTaskSheet).

#include "vcm/VCMArray.h"
#include "vwx/dialogs/VWXPropertySheet.h"
#include "vwx/services/VWXServices.h"

class wxBookCtrlEvent;
class wxListEvent;

namespace TARNIX::VWX
{

class CFilterCtrl;
class CListView;
class CMappingNodeFactory;
class CMyTaskSelectionPropSheetGenPg;
class CReposNodeFactory;

class CMyTaskSelectionPropSheet : public CPropertySheetBase
{
public:
    CMyTaskSelectionPropSheet(wxWindow* parent, CMappingNodeFactory* factory);
    ~CMyTaskSelectionPropSheet() override;

    CMappingNodeFactory* GetMappingNodeFactory() const { return m_pFactory; }
    CMyTaskSelectionPropSheetGenPg* GetGeneralPage() const { return m_pGenPg; }
    bool OnOk() override;

private:
    CMappingNodeFactory* m_pFactory;                    // not owned; may be null
    CMyTaskSelectionPropSheetGenPg* m_pGenPg = nullptr; // the only page; a child window
};

class CMyTaskSelectionPropSheetGenPg : public CPropertySheetPageBase
{
public:
    static constexpr int ID_NEW_TASK = 20118;
    static constexpr int ID_NOTEBOOK = 20356;

    explicit CMyTaskSelectionPropSheetGenPg(CMyTaskSelectionPropSheet* sheet);
    ~CMyTaskSelectionPropSheetGenPg() override;

    bool OnOk() override;
    void OnCreateControls(wxSizer* sizer) override;
    using CPropertySheetPageBase::OnCreateControls;

    VCM::CArray<unsigned int> GetSelectedTaskIDs() const { return m_aSelectedTaskIDs; }
    CListView* GetMyTasksList() const { return m_pMyTasks; }
    CListView* GetTeamTasksList() const { return m_pTeamTasks; }
    CFilterCtrl* GetFilterBar() const { return m_pFilter; }
    wxWindow* GetNotebook() const { return m_pNotebook; }

    // Shows a tab of the notebook as the user does (0 "My Tasks", 1 "Team Tasks").
    void SelectTab(int tab);
    // "Create New Task".
    void NewTask();

private:
    void OnItemActivated(wxListEvent& event);
    void OnNewTask(wxCommandEvent& event);
    void OnPageChanging(wxBookCtrlEvent& event);
    void OnPageShown(int tab);
    CReposNodeFactory* GetReposFactory() const;
    bool IsOnline() const;
    // The team tasks chosen: the user becomes their owner; false (named) when one is refused.
    bool AssignTeamTasks(const VCM::CArray<unsigned int>& items);

    CMyTaskSelectionPropSheet* m_pSheet;
    CListView* m_pMyTasks = nullptr;              // "My Tasks"; a child window
    CListView* m_pTeamTasks = nullptr;            // "Team Tasks"; null when built offline
    CFilterCtrl* m_pFilter = nullptr;             // a child window
    wxWindow* m_pNotebook = nullptr;              // the two tabs
    VCM::CArray<unsigned int> m_aSelectedTaskIDs; // filled by OnOk
    unsigned int m_nStreamID = 0;                 // the workspace's stream
    unsigned int m_nWorkspaceID = 0;              // the workspace
};

// Registers the sheet as the workspace's Work On Task.
void InstallMyTaskSelectionSheet(CServices& services);

} // namespace TARNIX::VWX
