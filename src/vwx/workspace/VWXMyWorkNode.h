#pragma once

// "My Work" of a repository (kind 164): everything the user has to work on there, the user's
// tasks, the tasks of the user's groups, the pending merges (with and without update
// conflicts) and the open features, each section as the My Tasks options show it. In the My
// Work perspective it shows as the My Tasks page; elsewhere as a list.
//
// The children come from the repository factory's getters (empty until the task windows
// register their makers; an empty handle is left out). What the server lists is read under
// the connection's cancellable progress; the stored tasks are read offline too.
//
// Default order (column 'd'): by stream, then a pending merge before a task of the same
// stream, then by priority, then by node; project items come after every task-kind child, by
// priority, then by node. Never 0 for two different nodes.

#include "vwx/nodes/VWXMyTasksNode.h"

class wxToolBarBase;

namespace TARNIX::VWX
{

class CMyWorkNode : public CMyTasksNode
{
public:
    enum : unsigned int
    {
        CMD_OPTIONS = 20331,
        CMD_START_WORK = 20357,
    };
    static constexpr char SORT_DEFAULT = 'd';

    explicit CMyWorkNode(CReposNodeFactory* factory);
    ~CMyWorkNode() override;

    // The My Tasks options sheet; registered by the task windows. Without one Options is
    // disabled. Non-zero when accepted.
    using TOptionsOpener = std::function<int(wxWindow* parent)>;

    // The first child of the kind with the node ID; empty when none.
    CNodePtr GetChild(const TNodeType& type, const unsigned int& id);
    virtual void AddToolbarBtns(wxToolBarBase* toolbar);

    IWndDetail* GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                              unsigned int flags) override;
    int Sort(CNodePtr a, CNodePtr b, char column) override;
    int GetListColCount() const override { return 6; }
    VCM::CString GetListColHeader(int column) const override;
    VCM::CString GetChildListColTxt(CNodePtr child, int column) override;
    void DoRefresh(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;
    bool OnChildTreeUpdateUI(unsigned int id, CNodePtr child) override;
    bool OnChildTreeCmd(unsigned int id, CPerspectivePtr psp, CNodePtr child) override;

    // The default order of two children: negative when a comes first, 0 only for one node.
    static int CompareChildren(CNodePtr a, CNodePtr b);

private:
    IWndDetail* m_pPage = nullptr; // the My Tasks page, once made; the window tree owns it
};

// The opener of CMyWorkNode in the program's services (tests); empty: the My Tasks options sheet.
struct CMyWorkNodeOpeners
{
    CMyWorkNode::TOptionsOpener m_fOptions;
};

} // namespace TARNIX::VWX
