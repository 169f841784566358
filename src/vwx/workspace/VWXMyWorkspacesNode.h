#pragma once

// "My Workspaces" of a repository: the user's workspaces there (their top folder nodes), after
// the user's open features and pending merges where the repository uses projects. Up to 50
// children are sorted, the most recently submitted workspace first; with more they keep the
// list's order and the advice about the changes count shows once per run (queued, never
// inside a refresh). Update All updates the out-of-date workspaces one after the other in the
// background, the next started when one ended well; a second one is not started meanwhile.

#include "vwx/nodes/VWXNode.h"
#include "vwx/nodes/VWXNodePtr.h"
#include "vwx/services/VWXCommandIds.h"

#include <wx/weakref.h>
#include <wx/window.h>

#include <functional>

class wxToolBarBase;

namespace TARNIX::VRO
{
class CReposViewProxy;
}

namespace TARNIX::VWX
{

class CReposNodeFactory;

// The children's order, a strict weak one: non-workspaces first (equal among themselves), then
// workspaces by their last submit, the latest first, one without a known time last.
int SortWorkspaces(const CNodePtr* a, const CNodePtr* b);

class CMyWorkspacesNode : public CNode
{
public:
    enum : unsigned int
    {
        CMD_UPDATE_ALL = CMDID_UPDATE,
        CMD_CREATE_WORKSPACE = CMDID_CREATE_WORKSPACE,
        CMD_REFRESH_WORKSPACES = CMDID_REFRESH_STATUS,
        CMD_OPTIONS = 20331,
    };

    explicit CMyWorkspacesNode(CReposNodeFactory* factory);

    CReposNodeFactory* GetFactory() const;
    CNodePtr GetChild(TNodeType type, unsigned int id);
    virtual void AddToolbarBtns(wxToolBarBase* toolBar);

    // In the My Workspaces perspective the node shows as its page (made once, kept); elsewhere
    // as a list.
    IWndDetail* GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                              unsigned int flags) override;
    int GetListColCount() const override { return 3; }
    VCM::CString GetListColHeader(int column) const override;
    VCM::CString GetChildListColTxt(CNodePtr child, int column) override;
    void DoRefresh(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeActivateItem(CPerspectivePtr) override { return false; }
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;
    bool OnListMultiCmd(unsigned int id, const VCM::CArray<CNodePtr>& nodes,
                        CPerspectivePtr psp) override;
    bool OnListMultiUpdateUI(unsigned int id, const VCM::CArray<CNodePtr>& nodes) override;
    void PopulateMultiListMenu(CCommonMenu& menu, const VCM::CArray<CNodePtr>& nodes) override;

    // Update All is running.
    static bool IsUpdatingAll();
    // The advice above 50 children was shown in this run.
    static bool HasShownManyWorkspacesAdvice();
    static void ResetManyWorkspacesAdviceForTest();

    // The sheet of the My Workspaces options (the My Tasks options), registered by the
    // family that brings it; without one Options is disabled.
    using TOptionsOpener = std::function<int(wxWindow* parent)>;

private:
    bool IsConnected();
    // The user's open features and pending merges, on a repository with projects, as the
    // options ask for them; listed from the server under the connection's progress.
    static void AddFeaturesAndMerges(CReposNodeFactory& factory, VRO::CReposViewProxy& repos,
                                     VCM::CArray<CNodePtr>& children);
    void StartUpdateAll(const VCM::CArray<CNodePtr>& workspaces, CPerspectivePtr psp);

    bool m_bRefreshing = false;
    IWndDetail* m_pPage = nullptr;     // the My Workspaces page; the window tree owns it
    wxWeakRef<wxWindow> m_pPageWindow; // the page's window, empty once it went
};

// The opener of CMyWorkspacesNode in the program's services (tests); empty: the My Tasks options
// sheet.
struct CMyWorkspacesNodeOpeners
{
    CMyWorkspacesNode::TOptionsOpener m_fOptions;
};

} // namespace TARNIX::VWX
