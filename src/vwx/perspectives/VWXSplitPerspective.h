#pragma once

// Perspectives of two panes side by side: a splitter whose sash position is remembered per
// perspective title (group "Main", "<title> Splitter Pos" of the GUI state file; 100 to 1000
// pixels, anything else 300), the split tool bar with the perspective's tools and the filter
// field, and the repository and connection commands.
//
// The saved sash is applied once, by the first OnSize that finds the perspective window wider
// than 50 pixels; later sash moves only re-place the filter field. Destruction saves it.

#include "vwx/perspectives/VWXPerspective.h"

#include <wx/splitter.h>
#include <wx/toolbar.h>

namespace TARNIX::VWX
{

class CFilterCtrl;
class CPspReposTB;
class CSplitPerspective;

class CSplitPspSplitter : public wxSplitterWindow
{
public:
    static constexpr int SPLITTER_ID = 5004;
    CSplitPspSplitter(wxWindow* parent, CSplitPerspective* owner);
    virtual void NtfPspChange() {}

private:
    void OnSashPosChanged(wxSplitterEvent& event);
    CSplitPerspective* m_pOwner; // the perspective whose panes these are
};

// The split tool bar: the perspective's tools at the left, the filter field at the right. A
// plain tool bar (the toolkit build has no button tool bar), flat, with tools of the normal
// or the large tool-bar size. A native tool bar shows only its own tools, so the filter field
// is a sibling of the bar: both share a row of the sizer the bar was placed in, the field at
// its right end.
class CSplitPspTB : public wxToolBar
{
public:
    static constexpr int FILTER_MARGIN = 9; // pixels right of the filter field

    CSplitPspTB(wxWindow* parent, CPerspectivePtr perspective);
    ~CSplitPspTB() override;
    CSplitPspTB(const CSplitPspTB&) = delete;
    CSplitPspTB& operator=(const CSplitPspTB&) = delete;
    // The tool size of the normal (`small`) or the large pictures.
    static wxSize GetToolPictureSize(bool small);
    // The first call makes the filter field; every call hands it the node.
    void SetNode(CNodePtr node);
    // Places the filter field at the right of `width`, the width of the row; hides it where
    // it would cover tools.
    void OnSize(int width);
    // The width of the bar with the filter field (the bar's own without a row).
    int GetRowWidth() const;
    // Lays the row out again after the tools changed.
    void FitFilter();
    void Reset() { ClearTools(); }
    CFilterCtrl* GetFilterCtrl() const { return m_pFilter; }

private:
    CPerspectivePtr m_oPerspective;   // the owner
    CFilterCtrl* m_pFilter = nullptr; // null until the first SetNode; a sibling, destroyed here
    wxSizer* m_pRow = nullptr;        // the bar and the field; owned by the parent's sizer
};

class CSplitPerspective : public CPerspective
{
public:
    static constexpr int DEFAULT_SASH = 300;

    CSplitPerspective(TPspType type, const VCM::CString& title, EImageId image, unsigned int flags);
    ~CSplitPerspective() override;

    // The repository tool bar shows the repository context again, then the split tool bar.
    void RefreshRepos() override;
    void NtfPspChange() override;
    void OnSize() override;
    void SetDisplayNode(CNodePtr node) override;
    bool HandleBaseCmd(int id) override;
    bool HandleBaseUpdateUI(unsigned int id) override;
    virtual void NtfSplitterPosChanged(int pos);
    virtual CReposNodePtr GetTBReposNode() { return GetReposNode(); }
    virtual CMappingFolderNodePtr GetWorkspaceNode() { return CMappingFolderNodePtr(); }
    // The node factory of that workspace node; null when there is none.
    virtual CMappingNodeFactory* GetWorkspaceFactory() { return nullptr; }

    // Fills the split tool bar again with the perspective's tools, in the picture size of the
    // tool-bar state.
    void RefreshToolbar();
    void CreateSplitter(wxWindow* parent);
    void CreateFilterTB(wxWindow* parent, wxSizer* sizer);
    // Makes the repository tool bar in `parent`, filled with the repository context, and adds
    // it to the sizer when one is given.
    void CreateReposTB(wxWindow* parent, wxSizer* sizer);
    CPspReposTB* GetReposTB() const { return m_pReposTB; }
    CSplitPspSplitter* GetSplitter() const { return m_pSplitter; }
    CSplitPspTB* GetSplitTB() const { return m_pSplitTB; }
    bool IsSashPending() const { return m_bSashPending; }
    // The key of the saved sash position.
    VCM::CString GetSashKey() const;
    // A stored position in range, else the default.
    static long AcceptSash(long stored);

private:
    CSplitPspSplitter* m_pSplitter = nullptr; // a child window; destroyed with its parent
    CSplitPspTB* m_pSplitTB = nullptr;        // a child window; made by CreateFilterTB
    CPspReposTB* m_pReposTB = nullptr;        // a child window; made by CreateReposTB
    bool m_bSashPending = true;               // the saved position is not applied yet
};

// The workspace a workspace perspective is about; empty for other kinds and for null.
CMappingFolderNodePtr GetPerspectiveWorkspace(CPerspective* psp);

} // namespace TARNIX::VWX
