#pragma once

// The My Workspaces (type 0) and My Work (type 10) task areas of a repository: each shows one
// node of the repository in place, My Workspaces or My Work, with that node's tools and
// commands; any other node opened from them floats in a frame of its own.

#include "vwx/perspectives/VWXFilterPerspective.h"

namespace TARNIX::VWX
{

// What the two have in common: the repository, the node's kind and how the node is reached.
class CReposNodePsp : public CFilterPerspective
{
public:
    CReposNodePsp(wxWindow* parent, CReposNodePtr repos, TPspType type, const wchar_t* title,
                  TNodeType kind);

    void Populate() override;
    CReposNodePtr GetReposNode() override { return m_oRepos; }
    void OpenWindow(CNodePtr node, int mode, unsigned int displayFlags) override;
    void RefreshRepos() override;
    void PopulateToolbar(wxToolBarBase* toolbar) override;
    bool HandleBaseCmd(int id) override;
    bool HandleBaseUpdateUI(unsigned int id) override;

protected:
    // The node's own tools on the split tool bar.
    virtual void AddNodeTools(CNodePtr node, wxToolBarBase* toolbar) = 0;
    // The perspective's node when it is of the perspective's kind; else empty.
    CNodePtr GetOwnNode() const;

private:
    void OnSizeEvent(wxSizeEvent& event);

    CReposNodePtr m_oRepos; // the repository; may have no factory
    TNodeType m_eKind;      // the kind of the node shown
};

class CMyWorkspacesPsp : public CReposNodePsp
{
public:
    CMyWorkspacesPsp(wxWindow* parent, CReposNodePtr repos);

protected:
    void AddNodeTools(CNodePtr node, wxToolBarBase* toolbar) override;
};

class CMyWorkPsp : public CReposNodePsp
{
public:
    CMyWorkPsp(wxWindow* parent, CReposNodePtr repos);

protected:
    void AddNodeTools(CNodePtr node, wxToolBarBase* toolbar) override;
};

} // namespace TARNIX::VWX
