/*
 * Puts up to three stream pickers on one notebook and passes questions about the selection to the
 * one in front. Pickers enter m_aTabs in the same order as their pages enter the notebook, so a
 * page index is also an index into m_aTabs, and a negative tab index means that the tab is absent.
 * Initialise prepares the tabs, the SetSelection overloads look for a tab that holds the wanted
 * stream and bring it forward, and the getters ask the current tab alone. An EBaseException from a
 * picker becomes a plain false, zero or empty answer.
 */
#include "vwxstreams/VWXStreamSelectionPanel.h"
#include "vro/VROReposAccess.h"

#include "vcm/VCMException.h"
#include "vcm/VCMFilePath.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamData.h"
#include "vro/VROStreamEnum.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/views/VWXStreamSelectionTree.h"
#include "vwxstreams/VWXStreamAndStreamFolderTreeCtrl.h"

#include <wx/listctrl.h>

namespace TARNIX::VWX
{

namespace
{
constexpr long PANEL_STYLE = 0x80000; // tab traversal
constexpr unsigned int ITEM_TASK = 3; // project item type of a task
} // namespace

CStreamSelectionPanel::CStreamSelectionPanel(wxWindow* parent, CPerspectivePtr perspective,
                                             CReposNodeFactory* factory, unsigned int flags)
    : CNotebookBase(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, PANEL_STYLE),
      IStreamSelectionPanel(factory, flags)
{
    bool projects = DisplayProjectsTab();
    bool myTasks = false;
    if (projects && factory)
    {
        VRO::CReposViewProxy* repos = factory->GetRepos();
        // Without a repository the access is 0 and neither Projects nor My Tasks appears. Without
        // a factory this block is skipped: the display flag alone decides on Projects, and My
        // Tasks stays off.
        const unsigned int access = repos ? repos->GetReposAccess() : 0;
        projects = (access & VRO::ACCESS_PROJECTS) != 0;
        // My Tasks also depends on Projects: task access without project access gives neither tab.
        myTasks = projects && DisplayMyTasksTab() && (access & VRO::ACCESS_TASKS) != 0;
    }
    if (projects)
    {
        VCM::CString title;
        if (CStreamSelectionInterface* tab =
                CStreamPickers::MakeProjectTab(this, factory, flags, title))
        {
            // The index is the size before the push, so the first tab gets 0. The push and AddPage
            // must stay paired, or page numbers and m_aTabs drift apart. When no picker is made,
            // the index stays negative and no page is added.
            m_nProjectsTab = static_cast<signed char>(m_aTabs.size());
            m_aTabs.push_back(tab);
            AddPage(tab->GetPickerWindow(), title, true);
        }
    }
    if (myTasks)
    {
        VCM::CString title = L"My Tasks";
        if (CStreamSelectionInterface* tab =
                CStreamPickers::MakeMyTasksTab(this, factory, flags, title))
        {
            m_nMyTasksTab = static_cast<signed char>(m_aTabs.size());
            m_aTabs.push_back(tab);
            AddPage(tab->GetPickerWindow(), L"My Tasks", false);
        }
    }
    if (DisplayStreamsTab())
    {
        auto* tab = new CStreamAndStreamFolderTreeCtrl(this, perspective, factory, flags);
        m_nStreamsTab = static_cast<signed char>(m_aTabs.size());
        m_aTabs.push_back(tab);
        // Streams is selected on creation only when there is no Projects tab to lead.
        AddPage(tab, L"Streams", m_nProjectsTab < 0);
    }
    // The tab strip comes into being with the first page, so that it would follow the first
    // page and precede the others in the tab order: it leads instead, and Tab from any tab's
    // picker leaves the panel for the control after it.
    if (GetPageCount() > 0)
    {
        // The strips are collected first because MoveBeforeInTabOrder reorders the very child list
        // that the loop walks.
        std::vector<wxWindow*> strips;
        for (wxWindow* child : GetChildren())
            if (wxDynamicCast(child, wxAuiTabCtrl))
                strips.push_back(child);
        for (wxWindow* strip : strips)
            strip->MoveBeforeInTabOrder(GetPage(0));
    }
}

CStreamSelectionPanel::~CStreamSelectionPanel() = default;

CStreamSelectionInterface* CStreamSelectionPanel::GetTab(int index) const
{
    // Callers rely on null for an index out of range: the negative index of an absent tab and the
    // -1 of a notebook without a selection both end here.
    if (index < 0 || index >= static_cast<int>(m_aTabs.size()))
        return nullptr;
    return m_aTabs[static_cast<size_t>(index)];
}

CStreamSelectionInterface* CStreamSelectionPanel::Current() const
{
    // Qualified because the panel's own GetSelection, which reads the chosen stream, would hide
    // the notebook's.
    return GetTab(wxAuiNotebook::GetSelection());
}

void CStreamSelectionPanel::ShowTab(int index)
{
    // An absent tab leaves the page as it is, so the fallbacks below may pass a negative index
    // without testing it.
    CStreamSelectionInterface* tab = GetTab(index);
    if (!tab)
        return;
    // The keyboard in a tab going out of sight would be lost with it (or, given to nothing
    // yet, never come): it goes to the tab shown.
    wxWindow* focus = wxWindow::FindFocus();
    // Worked out before the page changes, since the change may itself move the focus. The climb
    // through the parents finds the panel at any depth.
    bool inside = false;
    for (wxWindow* up = focus; up && !inside; up = up->GetParent())
        inside = up == this;
    wxAuiNotebook::SetSelection(static_cast<size_t>(index));
    // A focus elsewhere in the window is left alone, so that switching tabs from code does not
    // take the keyboard from another control.
    if (inside || !focus)
        if (wxWindow* picker = tab->GetPickerWindow())
            picker->SetFocus();
}

bool CStreamSelectionPanel::IsEmptyTab(int index) const
{
    CStreamSelectionInterface* tab = GetTab(index);
    // A tree counts as empty when it has no root or the root has no children; a bare root is not
    // enough. An absent tab or another kind of picker falls through both casts and counts as not
    // empty.
    if (auto* tree = dynamic_cast<CStreamSelectionTree*>(tab))
    {
        const CNodePtr root = tree->GetNode();
        CNodePtr child;
        unsigned int cookie = 0;
        return !root.IsOk() || !tree->GetFirstChildItem(root, child, cookie);
    }
    if (auto* list = dynamic_cast<wxListCtrl*>(tab ? tab->GetPickerWindow() : nullptr))
        return list->GetItemCount() == 0;
    return false;
}

int CStreamSelectionPanel::ProjectsOrStreams() const
{
    // With Projects at 0, My Tasks at 1 and Streams at 2, an empty Projects tab gives 2 and a
    // filled one 0. Without a Streams tab the answer is 0 even when Projects is empty; without a
    // Projects tab it is -1 whether or not Streams exists.
    if (m_nProjectsTab < 0)
        return -1;
    if (m_nStreamsTab >= 0 && IsEmptyTab(m_nProjectsTab))
        return m_nStreamsTab;
    return m_nProjectsTab;
}

bool CStreamSelectionPanel::Initialise()
{
    // A tab that fails or throws does not keep the others from being initialised; it only turns
    // the result false.
    bool all = true;
    for (CStreamSelectionInterface* tab : m_aTabs)
    {
        try
        {
            if (!tab->Initialise())
                all = false;
        }
        catch (const EBaseException&)
        {
            all = false;
        }
    }
    // The user meets the streams rather than an empty Projects tab.
    if (m_nProjectsTab >= 0 && wxAuiNotebook::GetSelection() == m_nProjectsTab)
        ShowTab(ProjectsOrStreams());
    return all;
}

bool CStreamSelectionPanel::SetSelection(const VCM::CFilePath& streamPath,
                                         const VCM::CFilePath& folderPath)
{
    // Tabs are asked in page order and the first to accept ends the search, so the later ones keep
    // their own selection.
    for (size_t index = 0; index < m_aTabs.size(); ++index)
    {
        try
        {
            if (m_aTabs[index]->SetSelection(streamPath, folderPath))
            {
                ShowTab(static_cast<int>(index));
                return true;
            }
        }
        catch (const EBaseException&)
        {
            // A tab that cannot look the stream up does not hold it; the next tab is asked.
        }
    }
    // Even when no tab holds the stream, one is brought forward; the false result tells the caller
    // that nothing was selected.
    ShowTab(m_nProjectsTab >= 0 ? ProjectsOrStreams() : m_nStreamsTab);
    return false;
}

bool CStreamSelectionPanel::SetSelection(const unsigned int& streamID,
                                         const VCM::CFilePath& folderPath)
{
    for (size_t index = 0; index < m_aTabs.size(); ++index)
    {
        try
        {
            if (m_aTabs[index]->SetSelection(streamID, folderPath))
            {
                ShowTab(static_cast<int>(index));
                return true;
            }
        }
        catch (const EBaseException&)
        {
            // A tab that cannot look the stream up does not hold it; the next tab is asked.
        }
    }
    // Unlike the search by path, an unknown id leads to Projects only when the flag asks for it,
    // and otherwise to Streams.
    if (HasDisplayFlag(SEL_PROJECTS_FALLBACK) && m_nProjectsTab >= 0)
        ShowTab(ProjectsOrStreams());
    else
        ShowTab(m_nStreamsTab);
    return false;
}

bool CStreamSelectionPanel::SetSelection(const VRO::TStreamData& item,
                                         const VCM::CFilePath& folderPath)
{
    // The first tab that accepted the item, or -1 while none has.
    int first = -1;
    for (size_t index = 0; index < m_aTabs.size(); ++index)
    {
        try
        {
            // The call stands before the test of first on purpose of order: each tab is asked even
            // after one has accepted, so all that hold the item select it. If tabs 1 and 2 accept,
            // both are set and 1 is shown. Swapping the operands would stop at the first.
            if (m_aTabs[index]->SetSelection(item, folderPath) && first < 0)
                first = static_cast<int>(index);
        }
        catch (const EBaseException&)
        {
            // A tab that cannot look the item up does not hold it; the next tab is asked.
        }
    }
    if (first >= 0)
    {
        ShowTab(first);
        return true;
    }
    // An item that no tab holds still chooses the page by its type: a task goes to My Tasks if
    // that tab exists.
    if (static_cast<unsigned int>(item.Type) == ITEM_TASK && m_nMyTasksTab >= 0)
        ShowTab(m_nMyTasksTab);
    else
        ShowTab(ProjectsOrStreams());
    return false;
}

bool CStreamSelectionPanel::GetSelection(VCM::CFilePath& streamPath, VCM::CString& streamName,
                                         VCM::CFilePath& folderPath, bool warn,
                                         VCM::CString& fileName, bool ignoreSolutions)
{
    try
    {
        // With no current tab the answer is false. Nothing here resets the out parameters, so they
        // count only when the result is true.
        CStreamSelectionInterface* tab = Current();
        return tab && tab->GetSelection(streamPath, streamName, folderPath, warn, fileName,
                                        ignoreSolutions);
    }
    catch (const EBaseException&)
    {
        return false;
    }
}

VCM::CString CStreamSelectionPanel::GetSelectedDisplayName()
{
    try
    {
        CStreamSelectionInterface* tab = Current();
        return tab ? tab->GetSelectedDisplayName() : VCM::CString();
    }
    catch (const EBaseException&)
    {
        return VCM::CString();
    }
}

bool CStreamSelectionPanel::GetSelectedStream(unsigned int& streamID, unsigned int& itemID,
                                              unsigned int& folderID, VCM::CFilePath& folderPath)
{
    try
    {
        CStreamSelectionInterface* tab = Current();
        return tab && tab->GetSelectedStream(streamID, itemID, folderID, folderPath);
    }
    catch (const EBaseException&)
    {
        return false;
    }
}

unsigned int CStreamSelectionPanel::GetSelectedStreamID()
{
    try
    {
        CStreamSelectionInterface* tab = Current();
        // 0 stands for no stream, whether there is no tab, no choice or a failed lookup.
        return tab ? tab->GetSelectedStreamID() : 0;
    }
    catch (const EBaseException&)
    {
        return 0;
    }
}

VCM::CString CStreamSelectionPanel::GetSelectedStreamPath()
{
    unsigned int streamID = 0;
    unsigned int itemID = 0;
    // Asked before the server is contacted, so having nothing selected costs no connection.
    if (!GetSelectedStream(streamID, itemID))
        return VCM::CString();
    CReposNodeFactory* factory = GetReposFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (!repos)
        return VCM::CString();
    VCM::CString path;
    // The factory cannot be null here, since a null one gave no repository and returned above.
    // Declared outside the try, the scope lasts until the method returns.
    CServerProgressScope progress(factory->GetConnection(), L"Reading the stream...");
    try
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
        if (!view.IsOk())
            return VCM::CString();
        // A nonzero item id takes precedence over the stream id. Stream 12 with item 0 is looked
        // up by its id in the stream list; stream 12 with item 7 gets its path from the item's
        // data instead.
        if (itemID != 0)
        {
            VRO::TStreamData item;
            // No warning is shown: an item that cannot be read simply leaves the path empty.
            if (GetSelectedData(item, false))
            {
                unsigned int linked = 0;
                path = view->GetStreamDataStreamPath(item, linked);
            }
        }
        else if (streamID != 0)
        {
            if (VRO::CStreamEnum* streams = view->GetStreamEnum())
                path = streams->GetPathFromID(streamID, false);
        }
    }
    catch (const EBaseException&)
    {
        // Drops anything already assigned, so a failure looks like having no path.
        path.Empty();
    }
    return path;
}

bool CStreamSelectionPanel::IsValidParent(const VRO::TStreamData& item, bool warn)
{
    try
    {
        CStreamSelectionInterface* tab = Current();
        return tab && tab->IsValidParent(item, warn);
    }
    catch (const EBaseException&)
    {
        return false;
    }
}

bool CStreamSelectionPanel::GetSelectedData(VRO::TStreamData& item, bool warn)
{
    try
    {
        CStreamSelectionInterface* tab = Current();
        // GetSelectedStreamPath uses this too and relies on a failure arriving as false.
        return tab && tab->GetSelectedData(item, warn);
    }
    catch (const EBaseException&)
    {
        return false;
    }
}

bool CStreamSelectionPanel::RefreshSelectedNode(int depth)
{
    try
    {
        CStreamSelectionInterface* tab = Current();
        // Only the tab in front is refreshed; the others keep what they show.
        return tab && tab->RefreshSelectedNode(depth);
    }
    catch (const EBaseException&)
    {
        return false;
    }
}

} // namespace TARNIX::VWX
