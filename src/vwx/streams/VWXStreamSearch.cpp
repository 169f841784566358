/*
 * Finds a text in the files of a stream on the server and shows the hits as a tree that grows
 * while the search runs. A click on the find button makes the view check the stream and folder,
 * then hand the request to a results node. That node asks the server for one batch after another,
 * each reply leading to the next request until the search ends, fails or is stopped. View and node
 * do not call each other back: the view compares the node's result count and title at idle time
 * and redraws when they differ. Rows opened from the tree fetch the file revision the search
 * named. The lists of earlier texts and patterns are kept in the configuration as one joined
 * string each.
 */
#include "vwxstreams/VWXStreamSearch.h"
#include "vro/VROReposAccess.h"
#include "vwx/services/VWXServices.h"

#include "vcm/VCMBuffer.h"
#include "vcm/VCMException.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamData.h"
#include "vro/VROStreamDataEnum.h"
#include "vro/VROStreamEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXStreamPickers.h"
#include "vwxstreams/VWXStreamFileNode.h"
#include "vwxstreams/VWXStreamNode.h"
#include "vwxstreams/VWXStreamRevision.h"
#include "vwxstreams/VWXStreamTreeFactory.h"
#include "vwxstreams/VWXStreamsNodeRows.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>
#include <wx/valtext.h>

#include <algorithm>
#include <chrono>

namespace TARNIX::VWX
{

namespace
{

// Joins the entries of a saved list into one stored string, so no entry may contain it: Add
// refuses such a text and SaveValues passes it over.
constexpr wchar_t kSeparator = L'`';
constexpr int ID_FIND = 20303;
constexpr int ID_STREAM = 20120;
constexpr int ID_FOLDER = 20121;

// Offered below the user's own lists, in this order. Each entry is a comma-separated list as
// GetExtensionRegEx takes it; the parentheses mark two adjoining literals that form a single
// entry.
const wchar_t* const PSZ_DEFAULT_PATTERNS[] = {
    L"*.c,*.cpp,*.cxx,*.cc,*.tli,*.tlh,*.h,*.hpp,*.hxx,*.hh,*.inl,*.rc,*.idl,*.asm,*.inc",
    L"*.cs,*.resx,*.resw,*.xsd,*.wsdl,*.xaml,*.xml,*.htm,*.html,*.css",
    L"*.vb,*.resx,*.resw,*.xsd,*.wsdl,*.xaml,*.xml,*.htm,*.html,*.css",
    (L"*.vb,*.resx,*.xsd,*.wsdl,*.htm,*.html,*.aspx,*.ascx,*.asmx,*.svc,*.asax,*.config,*.asp,"
     L"*.asa,*.cshtml,*.vbhtml,*.css,*.xml"),
    L"*.xml,*.xsl,*.xslt,*.xsd,*.dtd",
    L"*.txt",
    L"*.*",
};

std::function<long long()>& SearchClock()
{
    return Services().Get<CStreamSearchHooks>().m_fClock;
}

// The clock behind the double-click guard of the find button. A clock set in the hooks takes
// precedence over the system's, so the guard can be driven without waiting for real seconds to
// pass.
long long NowSeconds()
{
    if (SearchClock())
        return SearchClock()();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Without a main frame the message is dropped, so callers must not count on the user having seen
// it.
void SearchError(const VCM::CString& text)
{
    if (CFrameBase* frame = wxGetApp().GetFrame())
        frame->DisplayErrorMsg(text, true);
}

VCM::CString FolderText(const VCM::CFilePath& folder)
{
    return folder.GeneratePath();
}

} // namespace

// ---- saved lists ----

bool CStreamSearchSavedParameters::Parse(const VCM::CString& text)
{
    // The old entries go first, so parsing an empty text leaves an empty list rather than the
    // previous one. With the separator, "a``b`" gives the two entries "a" and "b".
    m_aEntries.RemoveAll();
    if (text.IsEmpty())
        return true;
    // Empty pieces are no entries: an empty entry would not survive the next save.
    VCM::CString piece;
    for (size_t i = 0; i < text.length(); ++i)
    {
        if (text[i] == kSeparator)
        {
            if (!piece.IsEmpty())
                m_aEntries.Add(piece);
            piece.Empty();
        }
        else
            piece += text[i];
    }
    // The last entry has no separator after it, so it is still in piece when the loop ends.
    if (!piece.IsEmpty())
        m_aEntries.Add(piece);
    // Whatever was stored, the list keeps its bound.
    while (m_aEntries.GetCount() > kMaxEntries)
        m_aEntries.RemoveAt(m_aEntries.GetCount() - 1);
    return true;
}

// The inverse of Parse. Testing the text for emptiness is enough to place the separators, because
// neither Parse nor Add lets an empty entry in.
VCM::CString CStreamSearchSavedParameters::GetString() const
{
    VCM::CString text;
    for (int i = 0; i < m_aEntries.GetCount(); ++i)
    {
        if (!text.IsEmpty())
            text += kSeparator;
        text += m_aEntries[i];
    }
    return text;
}

void CStreamSearchSavedParameters::GetArrayString(wxArrayString& out) const
{
    for (int i = 0; i < m_aEntries.GetCount(); ++i)
        out.Add(m_aEntries[i]);
}

// Keeps the list ordered by last use, without duplicates: adding "c" to a, b, c gives c, a, b, and
// adding "d" to that puts d in front. When the bound is passed the entry at the end goes, which is
// the one unused for longest. An empty text or one with the separator is ignored.
void CStreamSearchSavedParameters::Add(const VCM::CString& text)
{
    if (text.IsEmpty() || text.Find(kSeparator) != wxNOT_FOUND)
        return;
    for (int i = 0; i < m_aEntries.GetCount(); ++i)
        if (m_aEntries[i] == text)
        {
            if (i != 0)
            {
                m_aEntries.RemoveAt(i);
                m_aEntries.InsertAt(0, text);
            }
            return;
        }
    // Inserted before trimming: the other way round, a full list would end up one entry over its
    // bound.
    m_aEntries.InsertAt(0, text);
    while (m_aEntries.GetCount() > kMaxEntries)
        m_aEntries.RemoveAt(m_aEntries.GetCount() - 1);
}

// The built-in patterns are appended on the way out and are not part of the saved list. They
// therefore do not count against its bound, and one that the user has also searched with appears
// twice.
void CStreamSearchSavedFileExtensionParameters::GetArrayString(wxArrayString& out) const
{
    m_oSaved.GetArrayString(out);
    for (const wchar_t* patterns : PSZ_DEFAULT_PATTERNS)
        out.Add(patterns);
}

// Turns a comma-separated list of wildcards into one regular expression with an alternative for
// each pattern: "*.c,a?.h" becomes "(^.*\.c$)|(^a.\.h$)". Empty pieces are skipped, so an empty
// list gives an empty expression. The result is always true.
bool GetExtensionRegEx(const VCM::CString& patterns, VCM::CString& out)
{
    out.Empty();
    VCM::CString piece;
    auto flush = [&]()
    {
        if (piece.IsEmpty())
            return;
        VCM::CString converted;
        for (size_t i = 0; i < piece.length(); ++i)
        {
            const wchar_t ch = piece[i];
            // The wildcards must be tested before the escaping below; every other character with a
            // meaning in a regular expression gets a backslash, so that the dot of "*.c" matches a
            // dot and nothing else.
            if (ch == L'*')
                converted += L".*";
            else if (ch == L'?')
                converted += L'.';
            else if (wcschr(L".$+()[]{}^|\\", ch))
            {
                converted += L'\\';
                converted += ch;
            }
            else
                converted += ch;
        }
        if (!out.IsEmpty())
            out += L'|';
        // The anchors make a pattern cover the whole name: without them "*.c" would also match
        // "a.cpp".
        out += L"(^" + converted + L"$)";
        piece.Empty();
    };
    for (size_t i = 0; i < patterns.length(); ++i)
    {
        if (patterns[i] == L',')
            flush();
        else
            piece += patterns[i];
    }
    // The last pattern has no comma after it and is still waiting in piece.
    flush();
    return true;
}

// ---- the results node ----

CStreamSearchResultsNode::CStreamSearchResultsNode(CReposNodeFactory* factory)
    : CNode(NODE_STREAM_SEARCH_RESULTS, factory, EImageId(145), EImageId(145),
            L"Press 'Find All' to begin search", 0)
{
}

CStreamSearchResultsNode::~CStreamSearchResultsNode()
{
    ReleaseSearch();
}

CReposNodeFactory* CStreamSearchResultsNode::GetReposFactory() const
{
    return static_cast<CReposNodeFactory*>(GetFactory());
}

// Ends the current search, if there is one, and can be called at any time. The pointer and the
// stop request are cleared even when the release throws, so a stop meant for this search cannot
// cancel the next one.
void CStreamSearchResultsNode::ReleaseSearch()
{
    if (m_pSearch)
    {
        try
        {
            m_pSearch->Release();
        }
        catch (const EBaseException&)
        {
            // The connection is gone, and with it the server's search.
        }
    }
    m_pSearch = nullptr;
    m_bStopRequested = false;
}

// Marked dirty first, so that the refresh takes the children anew from m_aResults through
// DoRefresh.
void CStreamSearchResultsNode::Rebuild()
{
    SetDirty(true);
    Refresh(0, true, false);
}

void CStreamSearchResultsNode::DoRefresh(VCM::CArray<CNodePtr>& children)
{
    for (int i = 0; i < m_aResults.GetCount(); ++i)
        children.Add(m_aResults[i]);
}

// Sends the request for the next batch and returns without waiting; OnAsyncMethodComplete runs
// when the reply is there. The call is given the address of m_aBatch, which is why the batch is a
// member and not a local. False when there is no search or repository, or when the call throws;
// the caller then has to release the search and set the title.
bool CStreamSearchResultsNode::AskNext()
{
    CReposNodeFactory* factory = GetReposFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (!m_pSearch || !repos)
        return false;
    try
    {
        const unsigned int call = m_pSearch->BeginAsyncGetNextResult(&m_aBatch);
        RegisterWaitingForAsyncMethodCall(repos->GetConnection(), call);
        return true;
    }
    catch (const EBaseException&)
    {
        return false;
    }
}

// Drops the previous search with its results and starts a new one. Stream 0 only clears, which is
// how the view empties the node when it is left. The call returns once the first batch is
// requested; the results come later.
void CStreamSearchResultsNode::UpdateResults(unsigned int streamID, const VCM::CFilePath& folder,
                                             const VCM::CString& pattern,
                                             const VCM::CString& findText, bool ignoreCase,
                                             bool regularExpression)
{
    // The old search is released before anything else, which also leaves m_pSearch null: the catch
    // block below relies on that to tell how far the start got.
    ReleaseSearch();
    for (int i = 0; i < m_aResults.GetCount(); ++i)
        m_aResults[i]->Delete();
    m_aResults.RemoveAll();
    m_aBatch.RemoveAll();
    Rebuild();
    if (streamID == 0)
        return;
    CReposNodeFactory* factory = GetReposFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (!repos)
        return;
    const unsigned int flags = (ignoreCase ? VRO::CFileSearchEnum::SEARCH_IGNORE_CASE : 0u) |
                               (regularExpression ? VRO::CFileSearchEnum::SEARCH_REGEX : 0u);
    // How far the start came, noted while the progress is up and acted on after its scope has
    // closed. REFUSED and STARTED both mean that a search object exists, NO_SEARCH that the server
    // gave none.
    enum class TStart
    {
        OFFLINE,
        NO_SEARCH,
        REFUSED,
        STARTED,
    };
    TStart start = TStart::OFFLINE;
    {
        CServerProgressScope progress(repos->GetConnection(), L"Starting the search...");
        try
        {
            VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
            if (view.IsOk())
            {
                SetTitle(L"Searching");
                SetDirty(false);
                m_pSearch = view->GetFileSearchEnum();
                start = TStart::NO_SEARCH;
                if (m_pSearch)
                {
                    // Zero is success here; any other value counts as a refusal.
                    start = m_pSearch->GenerateFileSearches(streamID, folder, findText, pattern,
                                                            flags) == 0
                                ? TStart::STARTED
                                : TStart::REFUSED;
                }
            }
        }
        catch (const EBaseException&)
        {
            // An exception after the search object was obtained is a refusal by the server; before
            // that, there was no usable connection.
            start = m_pSearch ? TStart::REFUSED : TStart::OFFLINE;
        }
    }
    switch (start)
    {
    case TStart::OFFLINE:
        return;
    case TStart::NO_SEARCH:
        SetTitle(L"The server cannot search files");
        SetDirty(false);
        return;
    case TStart::REFUSED:
        ReleaseSearch();
        SetTitle(L"The server refused the search");
        SetDirty(false);
        return;
    case TStart::STARTED:
        break;
    }
    // Kept for OnAsyncMethodComplete, which builds the result nodes from them long after the
    // arguments of this call are gone.
    m_nStreamID = streamID;
    m_strFindText = findText;
    if (!AskNext())
    {
        ReleaseSearch();
        SetTitle(L"Failed to go online");
        SetDirty(false);
    }
}

// Takes in one batch and decides whether the search goes on. Each path that ends the search
// releases it before setting the title; the one that goes on leaves a new request under way. Both
// finish in Rebuild, so the new rows and the title become visible together.
void CStreamSearchResultsNode::OnAsyncMethodComplete(unsigned int, VCM::CBuffer& reply)
{
    CReposNodeFactory* factory = GetReposFactory();
    for (int i = 0; i < m_aBatch.GetCount(); ++i)
    {
        CNodePtr file = factory ? CNodePtr(GetStreamSearchResultFileNode(
                                      *factory, m_nStreamID, m_strFindText, m_aBatch[i]))
                                : CNodePtr();
        if (file.IsOk())
            m_aResults.Add(file);
    }
    // Emptied at once, so that no entry is turned into a node twice and the next request starts
    // with an empty batch.
    m_aBatch.RemoveAll();
    // The search may have been released while its reply was still on the way; there is nothing
    // left to complete or to ask.
    if (!m_pSearch)
    {
        Rebuild();
        return;
    }
    const unsigned char result = m_pSearch->CompleteAsyncGetNextResult(reply);
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    VRM::IConnectionProxyBase* connection = repos ? repos->GetConnection() : nullptr;
    // Read before the branches, since ReleaseSearch clears m_pSearch. Their order matters: a lost
    // connection comes before a server error, and a search that finished is reported as finished
    // even when a stop was requested meanwhile.
    const int state = m_pSearch->GetState();
    if (!connection || !connection->IsConnected())
    {
        // Never asked again: the search ends here.
        ReleaseSearch();
        SetTitle(L"Failed to go online");
    }
    else if (result != 0 || state == VRO::LIST_RUN_FAILED)
    {
        ReleaseSearch();
        SetTitle(L"Server error during search");
    }
    else if (state == VRO::LIST_RUN_FINISHED)
    {
        VCM::CString title;
        const int count = m_aResults.GetCount();
        // For example "'foo' found in 3 files", or "'foo' found in 1 file".
        title.Format(L"'%s' found in %d file%s", m_strFindText, count, count > 1 ? L"s" : L"");
        ReleaseSearch();
        // The title serves as the status line; the view notices the change at its next idle event
        // even when the number of results stayed the same.
        SetTitle(title);
    }
    else if (m_bStopRequested)
    {
        ReleaseSearch();
        SetTitle(L"Search cancelled");
    }
    else if (!AskNext())
    {
        ReleaseSearch();
        SetTitle(L"Failed to go online");
    }
    Rebuild();
}

// ---- result nodes ----

CStreamSearchResultFileNode::CStreamSearchResultFileNode(CReposNodeFactory* factory,
                                                         unsigned int streamID,
                                                         const VCM::CString& findText,
                                                         const VRO::TFileSearchInfo& info)
    : CNode(NODE_STREAM_SEARCH_RESULT_FILE, factory, EImageId(49), EImageId(49), VCM::CString(),
            NODE_PROP_CAN_OPEN),
      m_nStreamID(streamID), m_strFindText(findText), m_tInfo(info)
{
    const VCM::CString path = info.m_oPath.GeneratePath();
    VCM::CString title;
    // A path with three matches gets "(3 matches)" after it, one with a single match "(1 match)".
    title.Format(L"%s (%d match%s)", path, info.m_nMatches, info.m_nMatches > 1 ? L"es" : L"");
    SetTitle(title);
}

VCM::CString CStreamSearchResultFileNode::GetTabTxt()
{
    return m_tInfo.m_oPath.GeneratePath();
}

namespace
{

// The editor of a result's revision, found in a new page of the perspective; while the
// revision downloads, nothing, and the page opens once it has come.
IWndDetail* OpenResult(CReposNodeFactory* repos, unsigned int streamID, const TStreamRevision& what,
                       CPerspectivePtr psp, unsigned int nodeID, const VCM::CString& find,
                       unsigned int line)
{
    // A stream node supplies the factory the download needs. Without the repository factory, the
    // stream node or its stream factory there is no window.
    CStreamNodePtr stream = repos ? repos->GetStreamNode(streamID) : CStreamNodePtr();
    CStreamTreeFactory* factory = stream.IsOk() ? stream->GetStreamFactory() : nullptr;
    if (!factory)
        return nullptr;
    return CStreamFileCommands::MakeDisplayWnd(*factory, what, psp, nodeID, find, line,
                                               LAUNCH_NEW_PAGE);
}

} // namespace

// Opens the revision that was searched, not the newest one, so that the matches are where the
// search saw them. The line passed is 0, as the row stands for the whole file.
IWndDetail* CStreamSearchResultFileNode::GetDisplayWnd(CPerspectivePtr psp, IWndDetail*,
                                                       unsigned int)
{
    TStreamRevision what;
    what.fileID = m_tInfo.m_nFileID;
    what.revision = m_tInfo.m_nRevision;
    what.path = m_tInfo.m_oPath;
    return OpenResult(static_cast<CReposNodeFactory*>(GetFactory()), m_nStreamID, what, psp,
                      GetID(), m_strFindText, 0);
}

// Shows the first three matches at most, while the title carries the full count: a file with 12
// matches says "(12 matches)" and has three rows below it.
void CStreamSearchResultFileNode::DoRefresh(VCM::CArray<CNodePtr>& children)
{
    auto* factory = static_cast<CReposNodeFactory*>(GetFactory());
    if (!factory)
        return;
    for (unsigned int i = 0; i < 3 && i < m_tInfo.m_nMatches; ++i)
    {
        // The line number comes before the find text here and the revision after it, the reverse
        // of the node's constructor. Both are unsigned integers, so the compiler does not notice
        // when they are swapped.
        CNodePtr line(GetStreamSearchResultFileLineNode(
            *factory, m_nStreamID, m_tInfo.m_nFileID, m_tInfo.m_oPath, m_tInfo.m_anLines[i],
            m_strFindText, m_tInfo.m_nRevision, m_tInfo.m_astrLines[i]));
        if (line.IsOk())
            children.Add(line);
    }
}

CStreamSearchResultFileLineNode::CStreamSearchResultFileLineNode(
    CReposNodeFactory* factory, unsigned int streamID, unsigned int fileID,
    const VCM::CFilePath& path, unsigned int revision, const VCM::CString& findText,
    unsigned int line, const VCM::CString& lineText)
    : CNode(NODE_STREAM_SEARCH_RESULT_FILE_LINE, factory, EImageId(146), EImageId(146),
            VCM::CString(), NODE_PROP_TREE_LEAF | NODE_PROP_CAN_OPEN),
      m_nStreamID(streamID), m_nFileID(fileID), m_oPath(path), m_nRevision(revision),
      m_strFindText(findText), m_nLine(line)
{
    VCM::CString title;
    title.Format(L"%u : %s", line, lineText);
    SetTitle(title);
}

VCM::CString CStreamSearchResultFileLineNode::GetTabTxt()
{
    return m_oPath.GeneratePath();
}

IWndDetail* CStreamSearchResultFileLineNode::GetDisplayWnd(CPerspectivePtr psp, IWndDetail*,
                                                           unsigned int)
{
    TStreamRevision what;
    what.fileID = m_nFileID;
    what.revision = m_nRevision;
    what.path = m_oPath;
    return OpenResult(static_cast<CReposNodeFactory*>(GetFactory()), m_nStreamID, what, psp,
                      GetID(), m_strFindText, m_nLine);
}

// ---- the results view ----

CStreamSearchResultsTreeView::CStreamSearchResultsTreeView(wxWindow* parent, CPerspectivePtr psp,
                                                           CNodePtr results)
    : CTreeView(parent, psp, results, wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxBORDER_SIMPLE)
{
    // The tree is refreshed again and again while results come in; a busy cursor would flicker all
    // through the search.
    SetBusyCursorOnRefresh(false);
}

void CStreamSearchResultsTreeView::Refresh(CNodePtr node, bool recursive)
{
    CTreeView::Refresh(node, recursive);
    // New results are always in sight.
    if (node.IsOk() && node->GetType() == NODE_STREAM_SEARCH_RESULTS &&
        GetItemFromNode(node).IsOk())
        Expand(GetItemFromNode(node));
}

// Only remembers the node: the window is opened from OnIdle, after the tree has finished with the
// mouse event.
void CStreamSearchResultsTreeView::OnDoubleClick(wxMouseEvent& event)
{
    int flags = 0;
    const wxTreeItemId item = HitTest(event.GetPosition(), flags);
    if (item.IsOk())
        if (auto* data = dynamic_cast<CTreeViewItemData*>(GetItemData(item)))
        {
            CNodePtr node = data->GetNode();
            if (node.IsOk() && node->CanOpen())
                SetNodeToOpen(node);
        }
    // The tree still opens or closes the row.
    event.Skip();
}

// Chooses what the next idle event opens; a later call replaces an earlier one. Result rows are
// replaced by a new node with the same data, since UpdateResults deletes the originals. Any other
// node is opened as it is.
void CStreamSearchResultsTreeView::SetNodeToOpen(CNodePtr node)
{
    auto* repos = node.IsOk() ? dynamic_cast<CReposNodeFactory*>(node->GetFactory()) : nullptr;
    m_oToOpen = node;
    if (!repos)
        return;
    // The page keeps a node of its own: the results go at the next search.
    if (node->GetType() == NODE_STREAM_SEARCH_RESULT_FILE_LINE)
    {
        auto* line = static_cast<CStreamSearchResultFileLineNode*>(node.GetNode());
        // The line's text is left empty, as it would only go into the copy's title. Stream, file,
        // revision, line and find text are what opening needs.
        m_oToOpen = CNodePtr(GetStreamSearchResultFileLineNode(
            *repos, line->GetStreamID(), line->GetFileID(), line->GetFilePath(),
            line->GetLineNumber(), line->GetFindText(), line->GetRevision(), VCM::CString()));
    }
    else if (node->GetType() == NODE_STREAM_SEARCH_RESULT_FILE)
    {
        auto* file = static_cast<CStreamSearchResultFileNode*>(node.GetNode());
        m_oToOpen = CNodePtr(GetStreamSearchResultFileNode(
            *repos, file->GetStreamID(), file->GetFindText(), file->GetSearchInfo()));
    }
}

void CStreamSearchResultsTreeView::OnIdle(wxIdleEvent& event)
{
    CTreeView::OnIdle(event);
    if (!m_oToOpen.IsOk())
        return;
    CNodePtr node = m_oToOpen;
    // Cleared before opening, so that an idle event that arrives while the window is being made
    // does not open the node a second time.
    m_oToOpen = CNodePtr();
    OpenWindow(node, LAUNCH_NEW_PAGE);
}

// The type is checked before the cast, so a tree on another kind of node, or on none, gives null.
CStreamSearchResultsNode* CStreamSearchResultsTreeView::GetResultsNode() const
{
    CNodePtr node = GetNode();
    return node.IsOk() && node->GetType() == NODE_STREAM_SEARCH_RESULTS
               ? static_cast<CStreamSearchResultsNode*>(node.GetNode())
               : nullptr;
}

// ---- the search node and its view ----

CStreamSearchNode::CStreamSearchNode(CReposNodeFactory* factory, const VCM::CString& streamText,
                                     const VCM::CFilePath& folder)
    : CNode(NODE_STREAM_SEARCH, factory, EImageId(145), EImageId(145), L"Find in Files",
            NODE_PROP_CAN_OPEN),
      m_strStream(streamText), m_oFolder(folder)
{
}

// Makes a new view each time, filled with the stream and folder the node was created with.
IWndDetail* CStreamSearchNode::GetDisplayWnd(CPerspectivePtr psp, IWndDetail*, unsigned int)
{
    CPerspective* perspective = psp.GetPerspective();
    if (!perspective)
        return nullptr;
    return new CStreamSearchView(perspective->GetContainingWnd(),
                                 static_cast<CReposNodeFactory*>(GetFactory()), psp, m_strStream,
                                 m_oFolder);
}

CStreamSearchView::CStreamSearchView(wxWindow* parent, CReposNodeFactory* factory,
                                     CPerspectivePtr psp, const VCM::CString& streamText,
                                     const VCM::CFilePath& folder)
    : wxPanel(parent, wxID_ANY), IWndDetail(psp, WND_STREAM_SEARCH, false),
      m_oConfig(L"File Search", 0, 0), m_pFactory(factory), m_strStream(streamText),
      m_strFolder(FolderText(folder)), m_oFolder(folder)
{
    // Needed before Populate, which hands this same node to the tree. Without a factory it stays
    // empty, and OnFind then does nothing.
    if (factory)
        m_oResults = CNodePtr(GetStreamSearchResultsNode(*factory));
    Bind(wxEVT_BUTTON, &CStreamSearchView::OnFind, this, ID_FIND);
    Bind(wxEVT_BUTTON, &CStreamSearchView::OnNewStream, this, ID_STREAM);
    Bind(wxEVT_BUTTON, &CStreamSearchView::OnNewFolder, this, ID_FOLDER);
    Bind(wxEVT_IDLE, &CStreamSearchView::OnIdle, this);
    // The view's own buttons are always there to press, whatever the main window's commands
    // of the same numbers say.
    for (int id : {ID_FIND, ID_STREAM, ID_FOLDER})
        Bind(
            wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(true); }, id);
}

CStreamSearchView::~CStreamSearchView() = default;

CStreamSearchResultsNode* CStreamSearchView::GetResults() const
{
    return m_oResults.IsOk() ? static_cast<CStreamSearchResultsNode*>(m_oResults.GetNode())
                             : nullptr;
}

// Stream and folder are not read: they come from the constructor, that is from the place the
// search was opened on.
void CStreamSearchView::LoadValues()
{
    m_oConfig.Read(L"FindText", &m_strFindText);
    // Read into a local first, so that m_strPatterns keeps its value when nothing was stored.
    VCM::CString patterns;
    if (m_oConfig.Read(L"FileExtensions", &patterns))
        m_strPatterns = patterns;
    m_oConfig.Read(L"MatchCase", &m_bMatchCase, false);
    m_oConfig.Read(L"UseRegEx", &m_bUseRegEx, false);
}

// Writes the members, not the controls, so TransferDataFromWindow has to run first. The two lists
// are read back, extended and written again instead of being kept in memory, so entries stored
// meanwhile by another view are not lost.
void CStreamSearchView::SaveValues()
{
    m_oConfig.Write(L"Stream", m_strStream);
    m_oConfig.Write(L"Folder", m_strFolder);
    m_oConfig.Write(L"FindText", m_strFindText);
    m_oConfig.Write(L"FileExtensions", m_strPatterns);
    m_oConfig.Write(L"MatchCase", m_bMatchCase);
    m_oConfig.Write(L"UseRegEx", m_bUseRegEx);
    struct TList
    {
        const wchar_t* key;
        const VCM::CString& text;
        wxComboBox* combo;
    };
    for (const TList& list : {TList{L"FindTexts", m_strFindText, m_pFind},
                              TList{L"FileExtensionsList", m_strPatterns, m_pPatterns}})
    {
        // A text with the separator in it would split the list: it is searched, not saved.
        if (list.text.Find(kSeparator) != wxNOT_FOUND)
            continue;
        VCM::CString stored;
        m_oConfig.Read(list.key, &stored);
        CStreamSearchSavedParameters saved;
        saved.Parse(stored);
        saved.Add(list.text);
        m_oConfig.Write(list.key, saved.GetString());
        if (list.combo)
        {
            // The drop-down gets the new text on top unless it is there already. An older row with
            // the same text stays further down until Populate builds the list from the saved
            // entries again.
            const wxString first =
                list.combo->GetCount() > 0 ? list.combo->GetString(0) : wxString();
            if (first != list.text)
            {
                // The field's value is put back after the insertion, so that changing the list
                // cannot change what the user sees in it.
                const wxString value = list.combo->GetValue();
                list.combo->Insert(list.text, 0);
                list.combo->SetValue(value);
            }
        }
    }
}

// Builds the controls. The saved values are loaded first, the validators tie the controls to the
// members, and TransferDataToWindow fills the fields once all of them exist.
void CStreamSearchView::Populate()
{
    LoadValues();
    VCM::CString stored;
    CStreamSearchSavedParameters finds;
    m_oConfig.Read(L"FindTexts", &stored);
    finds.Parse(stored);
    CStreamSearchSavedFileExtensionParameters patterns;
    // Otherwise the find texts would still be in stored and be taken for patterns when no pattern
    // list was saved.
    stored.Empty();
    m_oConfig.Read(L"FileExtensionsList", &stored);
    patterns.Saved().Parse(stored);
    wxArrayString findChoices, patternChoices;
    finds.GetArrayString(findChoices);
    patterns.GetArrayString(patternChoices);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // The labels share one width: 100 pixels, or the widest label's when that is more.
    int labelWidth = 100;
    for (const wchar_t* label :
         {L"Find this Text: ", L"Look In Stream: ", L"Look In Folder: ", L"Search these Files: "})
        labelWidth = std::max(labelWidth, GetTextExtent(label).x + 4);
    auto row = [&](const wchar_t* label, wxWindow* control, wxWindow* button)
    {
        auto* line = new wxBoxSizer(wxHORIZONTAL);
        line->Add(
            new wxStaticText(this, wxID_ANY, label, wxDefaultPosition, wxSize(labelWidth, -1)), 0,
            wxALIGN_CENTER_VERTICAL);
        // The lists of patterns are long: the fields take the width they are given.
        control->SetMinSize(wxSize(120, -1));
        line->Add(control, 1, wxLEFT | wxALIGN_CENTER_VERTICAL, 5);
        if (button)
            line->Add(button, 0, wxLEFT, 5);
        sizer->Add(line, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    };
    // The validator holds a pointer to the member and copies the text both ways on the two
    // TransferData calls; it also limits typing to ASCII. The other fields work the same way.
    m_pFind = new wxComboBox(this, wxID_ANY, L"", wxDefaultPosition, wxDefaultSize, findChoices, 0,
                             wxTextValidator(wxFILTER_ASCII, &m_strFindText));
    row(L"Find this Text: ", m_pFind, nullptr);
    row(L"Look In Stream: ",
        new wxTextCtrl(this, wxID_ANY, L"", wxDefaultPosition, wxDefaultSize, 0,
                       wxTextValidator(wxFILTER_ASCII, &m_strStream)),
        new wxButton(this, ID_STREAM, L"...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT));
    row(L"Look In Folder: ",
        new wxTextCtrl(this, wxID_ANY, L"", wxDefaultPosition, wxDefaultSize, 0,
                       wxTextValidator(wxFILTER_ASCII, &m_strFolder)),
        new wxButton(this, ID_FOLDER, L"...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT));
    m_pPatterns =
        new wxComboBox(this, wxID_ANY, L"", wxDefaultPosition, wxDefaultSize, patternChoices, 0,
                       wxTextValidator(wxFILTER_ASCII, &m_strPatterns));
    row(L"Search these Files: ", m_pPatterns, nullptr);
    auto* options = new wxBoxSizer(wxHORIZONTAL);
    auto* boxes = new wxBoxSizer(wxVERTICAL);
    boxes->Add(new wxCheckBox(this, wxID_ANY, L"Match Case", wxDefaultPosition, wxDefaultSize, 0,
                              wxGenericValidator(&m_bMatchCase)));
    boxes->Add(new wxCheckBox(this, wxID_ANY, L"Use Regular Expressions", wxDefaultPosition,
                              wxDefaultSize, 0, wxGenericValidator(&m_bUseRegEx)),
               0, wxTOP, 10);
    options->Add(boxes, 1);
    m_pFindButton = new wxButton(this, ID_FIND, L"Find &All");
    options->Add(m_pFindButton, 0, wxALIGN_BOTTOM);
    sizer->Add(options, 0, wxEXPAND | wxALL, 10);
    // The tree shows the very node that OnFind fills. It is the one item that takes the spare
    // height of the window.
    m_pResultsView = new CStreamSearchResultsTreeView(this, GetPerspective(), m_oResults);
    sizer->Add(m_pResultsView, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizer(sizer);
    Layout();
    TransferDataToWindow();
    m_pResultsView->Populate();
    m_pFind->SetFocus();
}

// Resolves the text of the stream field to an id, 0 when it names nothing. With project access it
// is tried as a project path first, so a project item wins over a stream of the same name. It
// calls the server's view, so callers hold an online view and catch its exceptions.
unsigned int CStreamSearchView::GetStreamID(VRO::CReposView& view)
{
    if (m_strStream.IsEmpty())
        return 0;
    VRO::CReposViewProxy* repos = m_pFactory ? m_pFactory->GetRepos() : nullptr;
    if (repos && (repos->GetReposAccess() & VRO::ACCESS_PROJECTS))
    {
        const VRO::TStreamData item = view.GetStreamDataFromPath(m_strStream);
        if (item.IsOk() && item.StreamID > 0)
            return item.StreamID;
    }
    VRO::CStreamEnum* streams = view.GetStreamEnum();
    return streams ? streams->GetStreamID(m_strStream) : 0;
}

VCM::CString CStreamSearchView::GetStreamPath(VRO::CReposView& view, unsigned int id)
{
    VRO::CStreamEnum* streams = view.GetStreamEnum();
    return streams ? streams->GetPathFromID(id, true) : VCM::CString();
}

// Starts a search, or stops the running one, as the button's label says. Nothing is sent to the
// results node until the folder text parses and the server has confirmed the stream and folder.
void CStreamSearchView::OnFind(wxCommandEvent&)
{
    const long long now = NowSeconds();
    // A second click of a double click must not stop the search the first one started. With the
    // last click at second 100, clicks at 100 and 101 are ignored and one at 102 counts. A last
    // click later than now, after the clock was set back, does not block the button.
    if (m_nLastClick >= now - 1 && m_nLastClick <= now)
        return;
    m_nLastClick = now;
    CStreamSearchResultsNode* results = GetResults();
    if (!results)
        return;
    // This flag follows the label, not the node: OnIdle changes both together, so the click does
    // what the button showed.
    if (m_bSearching)
    {
        results->StopSearch();
        return;
    }
    TransferDataFromWindow();
    // Saved before the checks, so the input is remembered even when the search is turned down
    // below.
    SaveValues();
    VCM::CFilePath folder;
    if (!folder.Parse(m_strFolder))
    {
        VCM::CString text;
        text.Format(L"'%s' is not a valid folder.", m_strFolder);
        SearchError(text);
        return;
    }
    m_oFolder = folder;
    VCM::CString pattern;
    GetExtensionRegEx(m_strPatterns, pattern);
    VRO::CReposViewProxy* repos = m_pFactory ? m_pFactory->GetRepos() : nullptr;
    if (!repos)
        return;
    // The outcome is carried out of the progress scope, so that an error message is not shown
    // while the progress is still up.
    enum class TCheck
    {
        OFFLINE,
        NO_STREAM,
        NO_FOLDER,
        OK,
    };
    TCheck check = TCheck::OFFLINE;
    unsigned int streamID = 0;
    {
        CServerProgressScope progress(repos->GetConnection(), L"Finding the stream...");
        try
        {
            VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
            if (view.IsOk())
            {
                streamID = GetStreamID(*view.GetObject());
                check = streamID == 0 ? TCheck::NO_STREAM : TCheck::OK;
                unsigned int folderID = 0;
                // A copy, so that streamID stays the id to search whatever the lookup does with
                // its arguments.
                unsigned int inStream = streamID;
                // An empty folder means the whole stream and needs no lookup.
                if (check == TCheck::OK && folder.GetItemCount() > 0 &&
                    !view->GetFolderIDFromPath(inStream, folder, folderID))
                    check = TCheck::NO_FOLDER;
            }
        }
        catch (const EBaseException&)
        {
            check = TCheck::OFFLINE;
        }
    }
    VCM::CString text;
    switch (check)
    {
    case TCheck::OFFLINE:
        return;
    case TCheck::NO_STREAM:
        text.Format(L"'%s' is not a valid project item or stream.", m_strStream);
        SearchError(text);
        return;
    case TCheck::NO_FOLDER:
        text.Format(L"'%s' does not contain a folder '%s'.", m_strStream, m_strFolder);
        SearchError(text);
        return;
    case TCheck::OK:
        break;
    }
    // The box says "Match Case" while the parameter asks to ignore it, hence the negation.
    results->UpdateResults(streamID, folder, pattern, m_strFindText, !m_bMatchCase, m_bUseRegEx);
    if (m_pResultsView)
        m_pResultsView->ExpandNode(m_oResults);
}

// The server is asked in two separate steps, before and after the picker, so that no progress and
// no view is held while the user is choosing.
void CStreamSearchView::OnNewStream(wxCommandEvent&)
{
    VRO::CReposViewProxy* repos = m_pFactory ? m_pFactory->GetRepos() : nullptr;
    if (!repos)
        return;
    // All fields are written back at the end; without reading them first, text typed since the
    // last transfer would be lost.
    TransferDataFromWindow();
    unsigned int current = 0;
    bool online = false;
    {
        CServerProgressScope progress(repos->GetConnection(), L"Finding the stream...");
        try
        {
            VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
            online = view.IsOk();
            if (online)
                current = GetStreamID(*view.GetObject());
        }
        catch (const EBaseException&)
        {
            online = false;
        }
    }
    // The picker starts from the stream named in the field, or from 0 when the text names none,
    // and leaves its choice here.
    unsigned int chosen = current;
    if (!online || CStreamPickers::RunStreamSelection(this, m_pFactory, chosen) != wxID_OK)
        return;
    CServerProgressScope progress(repos->GetConnection(), L"Finding the stream...");
    try
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
        if (view.IsOk())
            m_strStream = GetStreamPath(*view.GetObject(), chosen);
    }
    catch (const EBaseException&)
    {
        return;
    }
    TransferDataToWindow();
}

// The folder is picked inside the stream named in the field, so that stream is resolved first;
// when it cannot be, no picker opens.
void CStreamSearchView::OnNewFolder(wxCommandEvent&)
{
    VRO::CReposViewProxy* repos = m_pFactory ? m_pFactory->GetRepos() : nullptr;
    if (!repos)
        return;
    TransferDataFromWindow();
    unsigned int streamID = 0;
    {
        CServerProgressScope progress(repos->GetConnection(), L"Finding the stream...");
        try
        {
            VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
            if (view.IsOk())
                streamID = GetStreamID(*view.GetObject());
        }
        catch (const EBaseException&)
        {
            return;
        }
    }
    // The picker works on a copy, so cancelling it leaves the folder as it was.
    VCM::CString folder = m_strFolder;
    if (streamID == 0 || CStreamPickers::RunStreamFolderSelection(this, repos, streamID,
                                                                  m_strStream, folder) != wxID_OK)
        return;
    m_strFolder = folder;
    TransferDataToWindow();
}

// Carries the state of the results node over to the tree and the button. It runs very often, so it
// touches the controls only when something differs from what was last shown.
void CStreamSearchView::OnIdle(wxIdleEvent& event)
{
    event.Skip();
    CStreamSearchResultsNode* results = GetResults();
    // What the search brought is shown as it comes, and kept in sight.
    const int shown = results ? results->GetResults().GetCount() : 0;
    // The title is compared as well as the count, since a search can end or fail without bringing
    // another result.
    const VCM::CString title = results ? results->GetTitle() : VCM::CString();
    if ((shown != m_nShownResults || title != m_strShownTitle) && m_pResultsView)
    {
        m_nShownResults = shown;
        m_strShownTitle = title;
        m_pResultsView->Refresh(m_oResults, false);
        const wxTreeItemId root = m_pResultsView->GetItemFromNode(m_oResults);
        if (shown > 0 && root.IsOk())
            m_pResultsView->Expand(root);
    }
    const bool searching = results && results->IsSearching();
    if (searching == m_bSearching || !m_pFindButton)
        return;
    m_pFindButton->SetLabel(searching ? L"Stop Find" : L"Find All");
    m_bSearching = searching;
    // The label has just changed under the mouse. Counting this as a click makes OnFind ignore
    // presses for a moment, so one meant for the old label does not trigger the new action.
    m_nLastClick = NowSeconds();
}

// Stream 0 releases the server's search and deletes the result rows. This comes before the node
// itself is deleted, because it still works through that node.
void CStreamSearchView::OnNavigateAway(bool)
{
    if (m_oResults.IsOk())
    {
        if (CStreamSearchResultsNode* results = GetResults())
            results->UpdateResults(0, VCM::CFilePath(), VCM::CString(), VCM::CString(), true,
                                   false);
        m_oResults->Delete();
    }
}

} // namespace TARNIX::VWX
