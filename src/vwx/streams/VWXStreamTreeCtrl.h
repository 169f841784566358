#pragma once

// The node-less stream picker of wizard pages and dialogs: a notebook of plain trees filled
// from the repository's stream list, by mode (a stream: pages Normal and Hierarchy; a stream
// folder: page Folders; a stream relative to a base stream: Normal, Hierarchy, Ancestors and
// Children). The pages are built by the functions of VWXStreamLists.h. CWndDetailStreams is
// the same picker as the window of the stream hierarchy node.
//
// Offline, a rebuild leaves each page with its root and disables the notebook; a rebuild that
// reaches the repository's view enables it again.

#include "vwx/controls/VWXNotebookBase.h"
#include "vwx/perspectives/VWXWndDetail.h"
#include "vwxstreams/VWXStreamLists.h"

#include <wx/treectrl.h>

namespace TARNIX::VRO
{
class CReposViewProxy;
}

namespace TARNIX::VWX
{

class TStreamItemData : public wxTreeItemData
{
public:
    TStreamItemData(unsigned int id, bool folder) : m_nID(id), m_bFolder(folder) {}
    unsigned int GetID() const { return m_nID; }
    bool IsFolder() const { return m_bFolder; }

private:
    unsigned int m_nID; // the stream's ID; 0 for the top level of the Folders page
    bool m_bFolder;     // a stream folder (or the top level)
};

class CStreamTreeCtrl : public CNotebookBase
{
public:
    using TMode = TStreamPickMode;

    CStreamTreeCtrl(wxWindow* parent, VRO::CReposViewProxy* repos, unsigned int streamID,
                    TMode mode, long style);

    // Rebuilds the pages of the mode; the first becomes current. It hides the window's repaint
    // on purpose: a caller of the picker's Refresh wants the pages again, and the repaint stays
    // reachable as wxWindow::Refresh.
#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
    void Refresh();
#ifdef __clang__
#pragma clang diagnostic pop
#endif
    void RefreshTree();
    void RefreshHierarchy();
    void RefreshFolders();
    void RefreshAncestors();
    void RefreshChildren();

    // The answer of the current page's selection: 0, empty or false without one.
    unsigned int GetStreamID() const;
    // The stream's repository path ("main/dev"); empty offline or without a selection.
    VCM::CString GetStreamPath() const;
    VCM::CString GetStreamName() const
    {
        return GetStreamPath();
    }
    bool IsStreamFolder() const;
    // True when the selection answers the mode's question; else warns and answers false.
    bool ValidateAndWarnUser(bool allowBaseStream);

    // The tabs carry no images.
    void SetImageList(wxImageList*) {}

    wxTreeCtrl* GetNormalPage() const
    {
        return m_pNormal;
    }
    wxTreeCtrl* GetHierarchyPage() const
    {
        return m_pHierarchy;
    }
    wxTreeCtrl* GetAncestorsPage() const
    {
        return m_pAncestors;
    }
    wxTreeCtrl* GetChildrenPage() const
    {
        return m_pChildren;
    }
    wxTreeCtrl* GetFoldersPage() const
    {
        return m_pFolders;
    }

private:
    enum TPage
    {
        PAGE_NORMAL,
        PAGE_HIERARCHY,
        PAGE_FOLDERS,
        PAGE_ANCESTORS,
        PAGE_CHILDREN,
    };
    // Makes the page on first use, empties it and gives it the root; false offline (the
    // notebook is then disabled). On true the list and the path function are filled.
    bool StartPage(TPage which, wxTreeCtrl*& page, TStreamList& list, TStreamPathOf& pathOf);
    using CNotebookBase::Show;
    void Show(wxTreeCtrl* page, const TStreamPage& built);
    const TStreamItemData* SelectedData() const;
    wxTreeCtrl* CurrentPage() const;

    wxTreeCtrl* m_pNormal = nullptr; // pages: children of the notebook; null until built
    wxTreeCtrl* m_pHierarchy = nullptr;
    wxTreeCtrl* m_pAncestors = nullptr;
    wxTreeCtrl* m_pChildren = nullptr;
    wxTreeCtrl* m_pFolders = nullptr;
    TMode m_eMode;
    VRO::CReposViewProxy* m_pRepos; // not owned
    unsigned int m_nStreamID;       // preselected (modes 0, 1) or base stream (mode 2); 0: none
    [[maybe_unused]] long m_nStyle; // the creator's tree style; kept
    bool m_bSelectionMade = false;  // some page selected automatically already
};

class CWndDetailStreams : public CStreamTreeCtrl, public IWndDetail
{
public:
    CWndDetailStreams(wxWindow* parent, CPerspectivePtr psp, VRO::CReposViewProxy* repos);

    wxWindow* GetWxWnd() override { return this; }
    // Filled when built.
    void Populate() override {}
};

} // namespace TARNIX::VWX
