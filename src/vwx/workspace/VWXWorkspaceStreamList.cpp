/*
 * Shows the repository's streams as a tree and answers questions about the selected one from
 * copies of their records. Initialise has to run first: it empties the list, has the stream data
 * fetched from the server and adds the rows level by level, filling the record map and the list of
 * folder IDs as it goes. The selection methods work on these and on the tree, without asking for
 * the stream enumeration again. ID 0 stands for no stream throughout.
 */
#include "vwxworkspace/VWXWorkspaceStreamList.h"

#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamData.h"
#include "vro/VROStreamEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/nodes/VWXServerTree.h"

namespace TARNIX::VWX
{

namespace
{

// Ties a tree row to its stream ID; the tree deletes it together with the row.
class CStreamItem : public wxTreeItemData
{
public:
    explicit CStreamItem(unsigned int id) : m_nID(id) {}
    unsigned int m_nID;
};

VRO::CStreamEnum* StreamsOf(VRO::CReposViewProxy* repos)
{
    // Tested before the online view is asked for, so a missing or unconnected repository simply
    // gives null.
    if (!repos || !repos->GetConnection() || !repos->GetConnection()->IsConnected())
        return nullptr;
    VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
    return view.IsOk() ? view->GetStreamEnum() : nullptr;
}

} // namespace

CWorkspaceStreamList::CWorkspaceStreamList(wxWindow* parent, CReposNodeFactory* factory,
                                           unsigned int flags)
    : wxTreeCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxTR_DEFAULT_STYLE | wxTR_HIDE_ROOT | wxTR_SINGLE),
      CStreamSelectionInterface(factory, flags), m_pRepos(factory ? factory->GetRepos() : nullptr)
{
    AddRoot(L"Streams");
}

bool CWorkspaceStreamList::Initialise()
{
    // Rows, records and folder IDs are emptied together and before the connection is tested, so a
    // fill that finds no connection leaves an empty list, not an outdated one.
    DeleteChildren(GetRootItem());
    m_aStreams.clear();
    m_aFolders.RemoveAll();
    try
    {
        VRO::CStreamEnum* streams = StreamsOf(m_pRepos);
        if (!streams)
            return false;
        streams->GetDataFromServer();
        AddChildren(GetRootItem(), 0, 0);
        return true;
    }
    catch (const EBaseException&)
    {
        return false;
    }
}

void CWorkspaceStreamList::AddChildren(const wxTreeItemId& parent, unsigned int parentID, int depth)
{
    VRO::CStreamEnum* streams = StreamsOf(m_pRepos);
    // The limit ends the recursion should parent links form a loop: depths 0 to 64 are listed, a
    // call with 65 adds nothing.
    if (!streams || depth > 64)
        return;
    VCM::CArray<VRO::TStream> children;
    VRO::POSITION pos = nullptr;
    VRO::TStream rec;
    // The level is copied out before any recursion, so a nested walk of the same enumeration never
    // starts in the middle of this one.
    for (bool more = streams->GetFirst(pos, parentID, rec); more;
         more = streams->GetNext(pos, parentID, rec))
        children.Add(rec);
    for (int i = 0; i < children.GetCount(); ++i)
    {
        const VRO::TStream& child = children[i];
        const wxTreeItemId item =
            AppendItem(parent, child.m_strName, -1, -1, new CStreamItem(child.m_nID));
        m_aStreams[child.m_nID] = child;
        if (child.m_bIsFolder)
            m_aFolders.Add(child.m_nID);
        AddChildren(item, child.m_nID, depth + 1);
        // Done after the children are in, because a row without children has nothing to expand.
        Expand(item);
    }
}

unsigned int CWorkspaceStreamList::StreamOf(const wxTreeItemId& item) const
{
    if (!item.IsOk())
        return 0;
    // The hidden root carries no stream data, so it gives 0, as does having no selection.
    auto* data = dynamic_cast<CStreamItem*>(GetItemData(item));
    return data ? data->m_nID : 0;
}

bool CWorkspaceStreamList::GetSelection(VCM::CFilePath& localFolder, VCM::CString& name,
                                        VCM::CFilePath& streamFolder, bool showMessages,
                                        VCM::CString&, bool)
{
    // No selection and a selected folder both arrive as 0 and are refused alike; the three results
    // are written only past this test.
    const auto known = m_aStreams.find(GetSelectedStreamID());
    if (known == m_aStreams.end())
    {
        if (showMessages)
            wxGetApp().DisplayMessage(L"You must select a stream for this operation",
                                      wxOK | wxICON_EXCLAMATION, nullptr, VCM::CString(),
                                      VCM::CString());
        return false;
    }
    localFolder = known->second.GetRecommendedPath(m_pRepos);
    name = known->second.m_strName;
    streamFolder = VCM::CFilePath();
    return true;
}

// A folder counts as no choice: with 7 listed as a folder, selecting 7 gives 0, while selecting
// stream 12 gives 12.
unsigned int CWorkspaceStreamList::GetSelectedStreamID()
{
    const unsigned int id = StreamOf(wxTreeCtrl::GetSelection());
    for (int i = 0; i < m_aFolders.GetCount(); ++i)
        if (m_aFolders[i] == id)
            return 0;
    return id;
}

VCM::CString CWorkspaceStreamList::GetSelectedDisplayName()
{
    const auto known = m_aStreams.find(GetSelectedStreamID());
    return known == m_aStreams.end() ? VCM::CString() : known->second.m_strName;
}

// Only streamID is written; the other three results stay as the caller passed them.
bool CWorkspaceStreamList::GetSelectedStream(unsigned int& streamID, unsigned int&, unsigned int&,
                                             VCM::CFilePath&)
{
    streamID = GetSelectedStreamID();
    return streamID != 0;
}

bool CWorkspaceStreamList::SetSelection(const VRO::TStreamData& item, const VCM::CFilePath& folder)
{
    return item.StreamID != 0 && SetSelection(item.StreamID, folder);
}

// Folder rows match too: one is selected and true returned, though GetSelectedStreamID then gives
// 0. An ID not in the tree leaves the selection unchanged.
bool CWorkspaceStreamList::SetSelection(const unsigned int& streamID, const VCM::CFilePath&)
{
    // Depth first through the tree.
    std::vector<wxTreeItemId> pending{GetRootItem()};
    while (!pending.empty())
    {
        const wxTreeItemId item = pending.back();
        pending.pop_back();
        // The root is left out because its ID reads as 0, so a search for 0 would otherwise try to
        // select the hidden root.
        if (item != GetRootItem() && StreamOf(item) == streamID)
        {
            SelectItem(item);
            EnsureVisible(item);
            return true;
        }
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk();
             child = GetNextChild(item, cookie))
            pending.push_back(child);
    }
    return false;
}

} // namespace TARNIX::VWX
