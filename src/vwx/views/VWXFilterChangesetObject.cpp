/*
 * Decides which children a filtered list shows when the search goes beyond its columns. The
 * changeset and task filters add one menu choice, FILTER_EXTRA, and handle it themselves; smaller
 * selections go to the common filter. The all-changesets filter instead hands its text to the list
 * node and has the list read again.
 */
#include "vwx/views/VWXFilterChangesetObject.h"

#include "vwx/nodes/VWXNode.h"

#include <wx/menu.h>

namespace TARNIX::VWX
{

bool CFilterChangesetObject::IsChangesetType(TNodeType type)
{
    switch (type)
    {
    case NODE_CHANGESET:
    case NODE_CURRENT_CHANGESET:
    case NODE_INTEG_CHANGESET:
    case NODE_REVIEW_CHANGESET:
    case NODE_MY_REVIEW:
    case NODE_SERVER_CURRENT_CHANGESET:
    case NODE_SHELVE_CHANGESET:
    case NODE_MY_SHELVESET:
        return true;
    default:
        return false;
    }
}

// Unlike the common filter, this offers a menu even for a single column, as the extra choice is
// still useful. CheckSelection comes last so that it can find the extra item too.
wxMenu* CFilterChangesetObject::GetMenu()
{
    if (!m_oNode.IsOk())
        return nullptr;
    wxMenu* menu = ConstructMenu(m_oNode->GetListColCount());
    menu->AppendRadioItem(FILTER_EXTRA, L"Full Description",
                          L"Search the whole changeset description");
    CheckSelection(menu);
    return menu;
}

bool CFilterChangesetObject::IncludeChild(CNodePtr child)
{
    if (!HasFilter())
        return true;
    if (m_nSelection < FILTER_EXTRA)
        return CFilterCommonObject::IncludeChild(child);
    // The type is tested before the cast, so a new changeset type must be added to IsChangesetType
    // and its node must implement the interface, or its rows vanish under this selection.
    if (!child.IsOk() || !IsChangesetType(child.GetType()))
        return false;
    auto* changeset = dynamic_cast<IChangesetDescription*>(child.GetNode());
    return changeset && CompareToWildFilter(changeset->GetFullDescription());
}

CFilterChangesetAllObject::CFilterChangesetAllObject(CPerspectivePtr psp, CNodePtr node)
    : CFilterCommonObject(psp, node.GetType() == NODE_ARCHIVED_CHANGESETS_ALL ? node : CNodePtr())
{
}

void CFilterChangesetAllObject::SetFilterString(const VCM::CString& text)
{
    // The node may be gone while a filter bar still shows this filter.
    CNodePtr node = m_oNode;
    // The id is looked up again and must lead to this same node before it is used.
    if (!node.IsOk() || CNode::FindNode(node->GetID()) != node.GetNode())
        return;
    auto* list = dynamic_cast<IServerFilteredList*>(node.GetNode());
    if (!list)
        return;
    // The text is set before the refresh so that the new reading uses it; an empty text passes
    // through too.
    list->SetServerFilterString(text);
    node->Refresh(0, true, true);
}

wxMenu* CFilterTaskObject::GetMenu()
{
    if (!m_oNode.IsOk())
        return nullptr;
    wxMenu* menu = ConstructMenu(m_oNode->GetListColCount());
    menu->AppendRadioItem(FILTER_EXTRA, L"All Fields", L"Search all text fields");
    CheckSelection(menu);
    return menu;
}

bool CFilterTaskObject::IncludeChild(CNodePtr child)
{
    if (!HasFilter())
        return true;
    if (m_nSelection < FILTER_EXTRA)
        return CFilterCommonObject::IncludeChild(child);
    if (!child.IsOk() || child.GetType() != NODE_STREAM_TYPE)
        return false;
    auto* item = dynamic_cast<IProjectItemText*>(child.GetNode());
    if (!item)
        return false;
    VCM::CString text;
    // Joining the fields lets one pattern span both: "login*fails" finds the name "Login" with the
    // description "page fails".
    text.Format(L"%s %s", item->GetItemName(), item->GetItemDescription());
    return CompareToWildFilter(text);
}

} // namespace TARNIX::VWX
