#pragma once

// The task area of one open workspace: the workspace controller on the left (its folder tree
// above the Changesets, Issues and Stream pages, VWXWsPspCtrler.h), the notebook of node
// windows on the right, the workspace tool bar and the "Workspace" menu. Update, submit, the
// consistency check, the database statistics and Work On Task always act on the workspace as a
// whole, whatever window has the focus; the file commands go to the focused view. The main
// window keeps one per open workspace and never two for the same workspace node.

#include "vwx/perspectives/VWXNotebookPsp.h"
#include "vwx/services/VWXCommandIds.h"

#include <wx/panel.h>

namespace TARNIX::VWX
{

class CWsPspCtrler;

class CWsPsp : public wxPanel, public CNotebookPsp
{
public:
    enum : int
    {
        CMD_UPDATE = CMDID_UPDATE,
        CMD_ADD = CMDID_ADD,
        CMD_SUBMIT = CMDID_SUBMIT,
        CMD_CHECK_CONSISTENCY = CMDID_CHECK_CONSISTENCY,
        CMD_SAVE_DB_STATS = CMDID_SAVE_DB_STATS,
        CMD_CLEAR_DB_STATS = CMDID_CLEAR_DB_STATS,
        CMD_DELETE = CMDID_DELETE,
        CMD_CHECKOUT = CMDID_CHECKOUT,
        CMD_REVERT = CMDID_REVERT,
        CMD_WORK_ON_TASK = CMDID_WORK_ON_TASK,
        CMD_SHOW_CHANGES_PAGE = 20274,
        CMD_SHOW_ISSUES_PAGE = 20276,
        CMD_SHOW_STREAM_PAGE = 20277,
    };
    static constexpr EImageId IMAGE = static_cast<EImageId>(5);

    CWsPsp(wxWindow* parent, CMappingFolderNodePtr node);
    ~CWsPsp() override;

    using CNotebookPsp::Refresh;
    using wxPanel::Refresh;
    CMappingFolderNodePtr GetWSNode() const { return m_oNode; }
    CWsPspCtrler* GetWsCtrler() const { return m_pWsCtrler; }
    // The repository's access word; 0 without a repository.
    unsigned int GetReposAccess() const;

    wxWindow* GetWxWnd() override { return this; }
    void RefreshWnd() override;
    CReposNodePtr GetReposNode() override;
    CMappingNodeFactory* GetWorkspaceFactory() override;
    bool DisplayNodeInList(CNodePtr parent, CNodePtr child) override;
    void PopulateToolbar(wxToolBarBase* toolbar) override;
    void PopulateWindowsMenu(wxMenu* menu, VCM::CString& title) override;
    void ProcessWindowsMenu(int id) override;
    bool HandleBaseCmd(int id) override;
    bool HandleBaseUpdateUI(unsigned int id) override;
    CPspCtrler* CreateCtrler(wxWindow* parent) override;

private:
    // One of the commands that act on the workspace as a whole.
    static bool IsWorkspaceCommand(int id);
    void OnCmd(wxCommandEvent& event);
    void OnUpdateUI(wxUpdateUIEvent& event) { HandleUpdateUI(event); }
    void OnClose(wxCloseEvent& event) { HandleClose(event); }
    void OnSizeEvent(wxSizeEvent& event);

    CWsPspCtrler* m_pWsCtrler = nullptr; // the controller; the base deletes it
    CMappingFolderNodePtr m_oNode;       // the workspace's top folder node; never changes
};

} // namespace TARNIX::VWX
