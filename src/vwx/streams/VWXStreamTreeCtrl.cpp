/*
 * Builds the pages of a stream picker and answers questions about the row selected on the current
 * page. Each page's refresh runs the same path: StartPage empties the tree, adds its root and
 * fetches the stream list, a builder function turns that list into a flat array of items, and Show
 * copies the array into the tree. The rows carry a TStreamItemData, which the query methods read
 * back. StartPage must succeed before a builder or Show runs, since it supplies both their input
 * and the root they hang rows on.
 */
#include "vwxstreams/VWXStreamTreeCtrl.h"
#include "vwx/dialogs/VWXMsgBoxStyles.h"

#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"

#include <vector>

namespace TARNIX::VWX
{

namespace
{
constexpr long NOTEBOOK_STYLE = 0x301; // tabs on top, scroll buttons, window list
constexpr long PAGE_STYLE =
    wxTR_HAS_BUTTONS | wxTR_NO_LINES | wxTR_FULL_ROW_HIGHLIGHT | wxBORDER_NONE;

struct TPageText
{
    const wchar_t* title;
    const wchar_t* tip;
};
// Indexed by TPage in StartPage, so the rows must keep the order of that enum: PAGE_FOLDERS is 2
// and picks the third row, "Folders".
constexpr TPageText s_aPages[] = {
    {L"Normal", L"Normal folder based view of the Streams"},
    {L"Hierarchy", L"Hierarchical View of the Streams"},
    {L"Folders", L"View of all Stream Folders"},
    {L"Ancestors", L"View of a Streams Ancestors"},
    {L"Children", L"View of the Children of the base Stream"},
};
} // namespace

CStreamTreeCtrl::CStreamTreeCtrl(wxWindow* parent, VRO::CReposViewProxy* repos,
                                 unsigned int streamID, TMode mode, long style)
    : CNotebookBase(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, NOTEBOOK_STYLE),
      m_eMode(mode), m_pRepos(repos), m_nStreamID(streamID), m_nStyle(style)
{
    // Comes last because it reads the mode, the repository and the stream ID set by the
    // initialisers; the pages exist once the constructor returns.
    Refresh();
}

void CStreamTreeCtrl::Refresh()
{
    // AddPage appends, so on the first run the order of these calls is the order of the tabs, and
    // Normal gets index 0 in both modes that have it.
    switch (m_eMode)
    {
    case TMode::STREAM:
        RefreshTree();
        RefreshHierarchy();
        break;
    case TMode::FOLDER:
        RefreshFolders();
        break;
    case TMode::RELATIVE:
        RefreshTree();
        RefreshHierarchy();
        RefreshAncestors();
        RefreshChildren();
        break;
    }
    if (GetPageCount() > 0)
        SetSelection(0);
}

// The page parameter is a reference to the member pointer, so a tree made here is remembered and
// later refreshes reuse it instead of adding a second tab.
bool CStreamTreeCtrl::StartPage(TPage which, wxTreeCtrl*& page, TStreamList& list,
                                TStreamPathOf& pathOf)
{
    if (!page)
    {
        page = new wxTreeCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, PAGE_STYLE);
        if (CFrameBase* frame = wxGetApp().GetFrame())
            page->SetImageList(frame->GetImageList());
        // The page must be in the notebook before the tooltip is set, because GetPageIndex finds
        // only pages already added.
        AddPage(page, s_aPages[which].title, false);
        SetPageToolTip(GetPageIndex(page), s_aPages[which].tip);
    }
    page->DeleteAllItems();
    const VCM::CString name = m_pRepos ? m_pRepos->GetName() : VCM::CString();
    // Only the root of the Folders page carries data (ID 0, folder), which makes the top level an
    // answer of its own. On the other pages a selected root has no data and reads as no stream.
    page->AddRoot(name, STREAM_IMAGE_ROOT, STREAM_IMAGE_ROOT,
                  which == PAGE_FOLDERS ? new TStreamItemData(0, true) : nullptr);
    VCM::TObjectInvokeRef<VRO::CReposView> view =
        m_pRepos ? m_pRepos->GetReposViewOnline() : VCM::TObjectInvokeRef<VRO::CReposView>();
    VRO::CStreamEnum* streams = view.IsOk() ? view->GetStreamEnum() : nullptr;
    // The root is already in place here, so an offline page still shows the repository's name.
    if (!view.IsOk())
    {
        Enable(false);
        return false;
    }
    Enable(true);
    // A view without a stream enumeration still counts as online: the list is empty, paths are
    // empty strings, and the page is built from that.
    list = streams ? ReadStreamList(*streams) : TStreamList();
    pathOf = [streams](unsigned int id)
    { return streams ? streams->GetPathFromID(id, false) : VCM::CString(); };
    return true;
}

// Item 0 stands for the root StartPage made, so the array must not be empty and the text and image
// of item 0 are not used. A parent must come before its children: with item 1 under 0 and item 2
// under 1, ids[1] is filled by the time item 2 is appended.
void CStreamTreeCtrl::Show(wxTreeCtrl* page, const TStreamPage& built)
{
    std::vector<wxTreeItemId> ids(built.items.size());
    ids[0] = page->GetRootItem();
    for (size_t i = 1; i < built.items.size(); ++i)
    {
        const TStreamPageItem& item = built.items[i];
        ids[i] = page->AppendItem(ids[static_cast<size_t>(item.parent)], item.text, item.image,
                                  item.image, new TStreamItemData(item.id, item.folder));
    }
    // Expanding waits until all rows are appended, as an item has no children to open before that.
    for (size_t i = 0; i < built.items.size(); ++i)
        if (built.items[i].expand && page->HasChildren(ids[i]))
            page->Expand(ids[i]);
    // A negative index means none; 0 is valid and selects the root.
    if (built.selected >= 0)
        page->SelectItem(ids[static_cast<size_t>(built.selected)]);
    if (built.scrollTo >= 0)
        page->EnsureVisible(ids[static_cast<size_t>(built.scrollTo)]);
    // Done after the scroll to scrollTo, so that the selected row wins when both do not fit in the
    // window.
    const wxTreeItemId selected = page->GetSelection();
    if (selected.IsOk())
        page->EnsureVisible(selected);
}

void CStreamTreeCtrl::RefreshTree()
{
    TStreamList list;
    TStreamPathOf pathOf;
    // m_pRepos is used in the builder call without a null test because a null one already makes
    // StartPage answer false. The other refresh methods rely on the same order.
    if (StartPage(PAGE_NORMAL, m_pNormal, list, pathOf))
        Show(m_pNormal,
             BuildNormalPage(list, m_eMode, m_nStreamID, m_pRepos->GetName(), m_bSelectionMade));
}

void CStreamTreeCtrl::RefreshHierarchy()
{
    TStreamList list;
    TStreamPathOf pathOf;
    if (StartPage(PAGE_HIERARCHY, m_pHierarchy, list, pathOf))
        Show(m_pHierarchy, BuildHierarchyPage(list, m_eMode, m_nStreamID, m_pRepos->GetName(),
                                              pathOf, m_bSelectionMade));
}

void CStreamTreeCtrl::RefreshFolders()
{
    TStreamList list;
    TStreamPathOf pathOf;
    if (StartPage(PAGE_FOLDERS, m_pFolders, list, pathOf))
        Show(m_pFolders,
             BuildFoldersPage(list, m_eMode, m_nStreamID, m_pRepos->GetName(), m_bSelectionMade));
}

void CStreamTreeCtrl::RefreshAncestors()
{
    TStreamList list;
    TStreamPathOf pathOf;
    if (StartPage(PAGE_ANCESTORS, m_pAncestors, list, pathOf))
        Show(m_pAncestors,
             BuildAncestorsPage(list, m_nStreamID, m_pRepos->GetName(), pathOf, m_bSelectionMade));
}

void CStreamTreeCtrl::RefreshChildren()
{
    TStreamList list;
    TStreamPathOf pathOf;
    if (StartPage(PAGE_CHILDREN, m_pChildren, list, pathOf))
        Show(m_pChildren,
             BuildChildrenPage(list, m_nStreamID, m_pRepos->GetName(), pathOf, m_bSelectionMade));
}

wxTreeCtrl* CStreamTreeCtrl::CurrentPage() const
{
    const int current = GetSelection();
    // wxNOT_FOUND is -1 and would turn into a huge page index in the cast to size_t, hence the
    // test first.
    return current == wxNOT_FOUND
               ? nullptr
               : dynamic_cast<wxTreeCtrl*>(GetPage(static_cast<size_t>(current)));
}

const TStreamItemData* CStreamTreeCtrl::SelectedData() const
{
    wxTreeCtrl* page = CurrentPage();
    const wxTreeItemId item = page ? page->GetSelection() : wxTreeItemId();
    // The unchecked cast holds because StartPage and Show attach no other class of item data to
    // these trees.
    return item.IsOk() ? static_cast<const TStreamItemData*>(page->GetItemData(item)) : nullptr;
}

unsigned int CStreamTreeCtrl::GetStreamID() const
{
    const TStreamItemData* data = SelectedData();
    return data ? data->GetID() : 0;
}

VCM::CString CStreamTreeCtrl::GetStreamPath() const
{
    const TStreamItemData* data = SelectedData();
    if (!data || !m_pRepos)
        return VCM::CString();
    // The path is looked up by ID at the time of the call, not kept with the row, so a selection
    // made online yields an empty path once the view is gone.
    VCM::TObjectInvokeRef<VRO::CReposView> view = m_pRepos->GetReposViewOnline();
    VRO::CStreamEnum* streams = view.IsOk() ? view->GetStreamEnum() : nullptr;
    return streams ? streams->GetPathFromID(data->GetID(), false) : VCM::CString();
}

bool CStreamTreeCtrl::IsStreamFolder() const
{
    const TStreamItemData* data = SelectedData();
    return data && data->IsFolder();
}

bool CStreamTreeCtrl::ValidateAndWarnUser(bool allowBaseStream)
{
    wxTreeCtrl* page = CurrentPage();
    if (!page)
        return false;
    TStreamPageItem chosen;
    // Three cases reach the judge: a null item for no selection, an item without data for a root
    // that stands for no stream, and an item with ID and folder flag. An empty warning means the
    // choice is accepted.
    const TStreamPageItem* item = nullptr;
    if (page->GetSelection().IsOk())
    {
        if (const TStreamItemData* data = SelectedData())
        {
            chosen.hasData = true;
            chosen.id = data->GetID();
            chosen.folder = data->IsFolder();
        }
        item = &chosen;
    }
    const VCM::CString warning = JudgeStreamChoice(m_eMode, item, m_nStreamID, allowBaseStream);
    if (warning.empty())
        return true;
    wxGetApp().DisplayMessage(warning, MSGBOX_WARNING_CENTRED, nullptr, VCM::CString(),
                              VCM::CString());
    return false;
}

CWndDetailStreams::CWndDetailStreams(wxWindow* parent, CPerspectivePtr psp,
                                     VRO::CReposViewProxy* repos)
    : CStreamTreeCtrl(parent, repos, 0, TMode::STREAM, 0x2005),
      IWndDetail(psp, IWndDetail::WND_STREAMS, false)
{
}

} // namespace TARNIX::VWX
