#pragma once

// Two nodes of a repository's project tree, kept by the repository's node factory: the
// "Projects" root (the top-level project items, and the switch that lists only open items
// everywhere) and the Back-Log of one project (its features, folders and tasks not yet
// started; the tree shows the features and folders, the list the tasks as well).

#include "vwxprojects/VWXStreamTypeNode.h"

namespace TARNIX::VWX
{

class CProjectsNode : public CStreamTypeNode
{
public:
    explicit CProjectsNode(CReposNodeFactory* factory);

    VCM::CString GetListColTxt(int column) override;
    VCM::CString GetTreeTxt() override { return L"Projects"; }
    int GetListColCount() const override { return 8; }
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;
};

class CProjectBacklogNode : public CNode
{
public:
    CProjectBacklogNode(CReposNodeFactory* factory, unsigned int projectID);

    CReposNodeFactory* GetFactory() const;
    unsigned int GetProjectID() const { return m_nProjectID; }
    // A feature or project folder; tasks show in the list only.
    bool IncludeNodeInTree(CNodePtr node);

    bool GetFirstTreeChildItem(CNodePtr& child, unsigned int& pos) override;
    bool GetNextTreeChildItem(CNodePtr& child, unsigned int& pos) override;
    int GetListColCount() const override { return 4; }
    VCM::CString GetListColHeader(int column) const override;
    bool CanDrop(const VCM::CArray<CNodePtr>& nodes) override;
    bool DoDrop(const VCM::CArray<CNodePtr>& nodes) override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;
    bool OnListMultiCmd(unsigned int id, const VCM::CArray<CNodePtr>& nodes,
                        CPerspectivePtr psp) override;

private:
    // The project's node as the factory keeps it; fetched only when it keeps none.
    CStreamTypeNodePtr ProjectNode() const;
    // The project's node without a fetch, for what paints.
    CStreamTypeNodePtr KeptProjectNode() const;

    unsigned int m_nProjectID;
};

} // namespace TARNIX::VWX
