#pragma once

// Find in Files: a search of a stream's files (or of one folder of it) for a text, run on the
// server batch by batch while the view stays usable. The search node opens the view: a form
// above the tree of results. The results node holds the server's search while it runs and
// the file nodes of what it found (each with up to three matching lines); its title tells
// the state ("Searching", the outcome). A search that cannot start or that ends badly is
// released at once and says why, so "Stop Find" never waits on a search that is gone.

#include "vcm/VCMArray.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMString.h"
#include "vro/VROFileHashEnum.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/perspectives/VWXWndDetail.h"
#include "vwx/views/VWXTreeView.h"
#include "vwxstreams/VWXStreamsNodeTypes.h"

#include <wx/panel.h>

#include <functional>

class wxButton;
class wxComboBox;

namespace TARNIX::VRO
{
class CReposView;
}

namespace TARNIX::VWX
{

class CReposNodeFactory;

// The recently used texts, newest first, at most 20; saved joined by back-quotes. Empty texts
// and texts holding a back-quote are never entries, so a saved list reads back as it was.
class CStreamSearchSavedParameters
{
public:
    static constexpr int kMaxEntries = 20;

    bool Parse(const VCM::CString& text);
    VCM::CString GetString() const;
    void GetArrayString(wxArrayString& out) const;
    void Add(const VCM::CString& text);
    const VCM::CArray<VCM::CString>& GetEntries() const { return m_aEntries; }

private:
    VCM::CArray<VCM::CString> m_aEntries;
};

// The saved file patterns followed by the fixed lists of common patterns.
class CStreamSearchSavedFileExtensionParameters
{
public:
    CStreamSearchSavedParameters& Saved() { return m_oSaved; }
    void GetArrayString(wxArrayString& out) const;

private:
    CStreamSearchSavedParameters m_oSaved;
};

// File patterns ("*.cpp,*.h") as the server's pattern of file names: each piece anchored,
// "*" any run of characters, "?" one character, every other special character literal;
// pieces are not trimmed, empty pieces are skipped. Always true.
bool GetExtensionRegEx(const VCM::CString& patterns, VCM::CString& out);

class CStreamSearchResultFileNode;

class CStreamSearchResultsNode : public CNode
{
public:
    explicit CStreamSearchResultsNode(CReposNodeFactory* factory);
    ~CStreamSearchResultsNode() override;

    // Drops what the node shows (and a running search), then starts a new search.
    void UpdateResults(unsigned int streamID, const VCM::CFilePath& folder,
                       const VCM::CString& pattern, const VCM::CString& findText, bool ignoreCase,
                       bool regularExpression);
    bool IsSearching() const { return m_pSearch != nullptr; }
    // The search ends at the next batch boundary.
    void StopSearch() { m_bStopRequested = true; }
    void OnAsyncMethodComplete(unsigned int call, VCM::CBuffer& reply) override;
    // Produces the file nodes found so far (a forced refresh keeps them).
    void DoRefresh(VCM::CArray<CNodePtr>& children) override;
    CReposNodeFactory* GetReposFactory() const;
    const VCM::CArray<CNodePtr>& GetResults() const { return m_aResults; }

private:
    void ReleaseSearch();
    bool AskNext();
    void Rebuild();

    unsigned int m_nStreamID = 0;
    VCM::CString m_strFindText;
    VRO::CFileSearchEnum* m_pSearch = nullptr; // the server's; released once by ReleaseSearch
    VCM::CArray<VRO::TFileSearchInfo> m_aBatch;
    VCM::CArray<CNodePtr> m_aResults; // the file nodes, in the order found
    bool m_bStopRequested = false;
};

class CStreamSearchResultFileNode : public CNode
{
public:
    CStreamSearchResultFileNode(CReposNodeFactory* factory, unsigned int streamID,
                                const VCM::CString& findText, const VRO::TFileSearchInfo& info);
    unsigned int GetStreamID() const { return m_nStreamID; }
    const VCM::CString& GetFindText() const { return m_strFindText; }
    const VRO::TFileSearchInfo& GetSearchInfo() const { return m_tInfo; }
    VCM::CString GetTabTxt() override;
    // The file's revision in the editor, the find text found from the top.
    IWndDetail* GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                              unsigned int flags) override;
    void DoRefresh(VCM::CArray<CNodePtr>& children) override;

private:
    unsigned int m_nStreamID;
    VCM::CString m_strFindText;
    VRO::TFileSearchInfo m_tInfo;
};

class CStreamSearchResultFileLineNode : public CNode
{
public:
    CStreamSearchResultFileLineNode(CReposNodeFactory* factory, unsigned int streamID,
                                    unsigned int fileID, const VCM::CFilePath& path,
                                    unsigned int revision, const VCM::CString& findText,
                                    unsigned int line, const VCM::CString& lineText);
    unsigned int GetStreamID() const { return m_nStreamID; }
    unsigned int GetFileID() const { return m_nFileID; }
    const VCM::CFilePath& GetFilePath() const { return m_oPath; }
    unsigned int GetRevision() const { return m_nRevision; }
    const VCM::CString& GetFindText() const { return m_strFindText; }
    unsigned int GetLineNumber() const { return m_nLine; }
    VCM::CString GetTabTxt() override;
    // The file's revision in the editor at the line, the find text found from there.
    IWndDetail* GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                              unsigned int flags) override;

private:
    unsigned int m_nStreamID;
    unsigned int m_nFileID;
    VCM::CFilePath m_oPath;
    unsigned int m_nRevision;
    VCM::CString m_strFindText;
    unsigned int m_nLine;
};

class CStreamSearchResultsTreeView : public CTreeView
{
public:
    CStreamSearchResultsTreeView(wxWindow* parent, CPerspectivePtr psp, CNodePtr results);
    void Refresh(CNodePtr node, bool recursive) override;
    void DoItemSelected(const wxTreeItemId&, int) override {}
    CStreamSearchResultsNode* GetResultsNode() const;
    // A double click opens the result under the mouse in a new page at the next idle time,
    // through a node of its own that outlives the results of the next search.
    void OnDoubleClick(wxMouseEvent& event) override;
    void OnIdle(wxIdleEvent& event) override;
    void SetNodeToOpen(CNodePtr node);
    CNodePtr GetNodeToOpen() const { return m_oToOpen; }

private:
    CNodePtr m_oToOpen; // opened at the next idle time; empty for none
};

class CStreamSearchNode : public CNode
{
public:
    CStreamSearchNode(CReposNodeFactory* factory, const VCM::CString& streamText,
                      const VCM::CFilePath& folder);
    IWndDetail* GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                              unsigned int flags) override;
    const VCM::CString& GetStreamText() const { return m_strStream; }
    const VCM::CFilePath& GetFolder() const { return m_oFolder; }

private:
    VCM::CString m_strStream;
    VCM::CFilePath m_oFolder;
};

class CStreamSearchView : public wxPanel, public IWndDetail
{
public:
    CStreamSearchView(wxWindow* parent, CReposNodeFactory* factory, CPerspectivePtr psp,
                      const VCM::CString& streamText, const VCM::CFilePath& folder);
    ~CStreamSearchView() override;

    void OnNavigateAway(bool closing) override;
    wxWindow* GetWxWnd() override { return this; }
    void Populate() override;

    void OnFind(wxCommandEvent& event);
    void OnNewStream(wxCommandEvent& event);
    void OnNewFolder(wxCommandEvent& event);
    void OnIdle(wxIdleEvent& event);

    CStreamSearchResultsNode* GetResults() const;
    CStreamSearchResultsTreeView* GetResultsView() const { return m_pResultsView; }
    wxComboBox* GetFindCombo() const { return m_pFind; }
    wxComboBox* GetPatternCombo() const { return m_pPatterns; }
    wxButton* GetFindButton() const { return m_pFindButton; }

    // The clock of the one-second rule (seconds); the wall clock unless set.

private:
    void LoadValues();
    void SaveValues();
    unsigned int GetStreamID(VRO::CReposView& view);
    VCM::CString GetStreamPath(VRO::CReposView& view, unsigned int id);

    CDlgConfig m_oConfig;
    CReposNodeFactory* m_pFactory;
    VCM::CString m_strStream;
    VCM::CString m_strFolder;
    VCM::CFilePath m_oFolder;
    VCM::CString m_strFindText;
    VCM::CString m_strPatterns = L"*.*";
    wxComboBox* m_pFind = nullptr;
    wxComboBox* m_pPatterns = nullptr;
    wxButton* m_pFindButton = nullptr;
    bool m_bMatchCase = false;
    bool m_bUseRegEx = false;
    bool m_bSearching = false;
    long long m_nLastClick = 0;
    int m_nShownResults = 0;      // results the tree last showed
    VCM::CString m_strShownTitle; // the results' title it last showed
    CStreamSearchResultsTreeView* m_pResultsView = nullptr;
    CNodePtr m_oResults;
};

// The clock of CStreamSearchView in the program's services (seconds); empty: the wall clock.
struct CStreamSearchHooks
{
    std::function<long long()> m_fClock;
};

} // namespace TARNIX::VWX
