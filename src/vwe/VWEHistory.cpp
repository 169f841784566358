/*
 * Records the changes made to a form as nodes and replays them backwards for undo and forwards for
 * redo. Nodes with the same action id form one step of the user's and are replayed together.
 * Position -1 means that nothing is undone; any other value is the index of the first undone node.
 * Nodes refer to elements by id, and replay finds them through the tree and changes them through
 * the canvas, with the state switched so that replaying can be told from recording.
 */
#include "vwe/VWEHistory.h"

#include "vwe/VWEDisplayPanel.h"
#include "vwe/VWEDisplayTree.h"
#include "vwe/VWEFrame.h"

namespace TARNIX::VWE
{

using VCM::CString;

CHistoryNode::CHistoryNode(int elementId, int parentId, int siblingId, TActionType action,
                           CCtrlBase::TCtrlType kind, CString name)
    : m_nElementId(elementId), m_nParentId(parentId), m_nSiblingId(siblingId), m_eAction(action),
      m_eKind(kind), m_strName(std::move(name))
{
}

// A property change needs no place in the tree, so parent and sibling are -1. The kind is a mere
// filler, as replay does not read it for this action.
CHistoryNode::CHistoryNode(int elementId, const CProperties& oldProperties,
                           const CProperties& newProperties)
    : m_nElementId(elementId), m_nParentId(-1), m_nSiblingId(-1), m_eAction(ACTION_PROPERTIES),
      m_eKind(CCtrlBase::VERTICAL_BOX_SIZER), m_oOldProperties(oldProperties),
      m_oNewProperties(newProperties)
{
}

CHistory::CHistory(CFrame* frame) : m_pFrame(frame) {}

void CHistory::Reset(bool modified)
{
    m_aNodes.RemoveAll();
    m_nPosition = -1;
    m_nCurrentActionId = 0;
    m_eState = STATE_INACTIVE;
    m_bModified = modified;
}

// Taking an id also marks the form as modified, so StartMultiAction does so even if no node
// follows.
int CHistory::GetNewActionId()
{
    m_bModified = true;
    return ++m_nCurrentActionId;
}

void CHistory::NewAction(CHistoryNode node)
{
    TrimList();
    node.SetActionId(GetNewActionId());
    m_aNodes.Add(std::move(node));
}

// Opens a step of several nodes. It must come before the MultiAction calls, which reuse the
// current id; without it their nodes would join the previous step.
void CHistory::StartMultiAction()
{
    TrimList();
    GetNewActionId();
}

void CHistory::MultiAction(CHistoryNode node)
{
    node.SetActionId(GetCurrentActionId());
    m_aNodes.Add(std::move(node));
}

void CHistory::TrimList()
{
    // A new change ends the chance to redo, so the undone nodes go first. With 5 nodes and
    // position 4, one node is removed and the position returns to -1.
    if (m_nPosition >= 0)
    {
        m_aNodes.RemoveAt(m_nPosition, m_aNodes.GetCount() - m_nPosition);
        m_nPosition = -1;
    }
    // Whole actions only, counted as actions: dropping part of a deletion would make its undo
    // re-create the subtree with children missing, and one deletion of many elements is one
    // step of the user's like any other.
    auto actions = [this]
    {
        int count = 0;
        for (int i = 0; i < m_aNodes.GetCount(); ++i)
            if (i == 0 || m_aNodes[i].m_nActionId != m_aNodes[i - 1].m_nActionId)
                ++count;
        return count;
    };
    while (actions() > kMaxNodes)
    {
        const int action = m_aNodes[0].m_nActionId;
        int count = 0;
        while (count < m_aNodes.GetCount() && m_aNodes[count].m_nActionId == action)
            ++count;
        m_aNodes.RemoveAt(0, count);
    }
}

// Position 0 means that every node is undone; -1 passes, since then all of them are still in
// effect.
bool CHistory::CanUndo() const
{
    return m_nPosition != 0 && m_aNodes.GetCount() > 0;
}

bool CHistory::CanRedo() const
{
    return m_nPosition >= 0 && m_nPosition < m_aNodes.GetCount();
}

void CHistory::ToggleActive()
{
    m_eState = m_eState == STATE_RECORDING ? STATE_REPLAYING : STATE_RECORDING;
}

// Tells whether replay could still paste an element that is out of the form: a cut of it is in
// effect, so undo would paste it, or a paste of it is undone, so redo would.
bool CHistory::CanBringBack(int elementId) const
{
    for (int i = 0; i < m_aNodes.GetCount(); ++i)
    {
        const CHistoryNode& node = m_aNodes[i];
        if (node.m_nElementId != elementId)
            continue;
        const bool done = m_nPosition < 0 || i < m_nPosition;
        if ((node.m_eAction == CHistoryNode::ACTION_CUT && done) ||
            (node.m_eAction == CHistoryNode::ACTION_PASTE && !done))
            return true;
    }
    return false;
}

// Negative ids stand for no element and give null, which replay passes on as a missing parent or
// sibling.
CCtrlBase* CHistory::Find(int id) const
{
    if (id < 0 || !m_pFrame || !m_pFrame->GetDisplayTree())
        return nullptr;
    return m_pFrame->GetDisplayTree()->GetCtrlBaseFromId(id);
}

// The canvas's delete and cut act on the selection and take no element, so replay has to select
// its target first.
void CHistory::Select(CCtrlBase* element) const
{
    CDisplayPanel* canvas = m_pFrame->GetDisplayPanel();
    if (element->GetTreeItemId().IsOk())
        m_pFrame->GetDisplayTree()->SetSelection(element->GetTreeItemId());
    canvas->SetSelection(element, false);
}

// Applies the opposite of the node. An element is returned just for an undone deletion, so that
// Undo can select what came back.
CCtrlBase* CHistory::ReplayUndo(const CHistoryNode& node)
{
    CDisplayPanel* canvas = m_pFrame->GetDisplayPanel();
    switch (node.m_eAction)
    {
    case CHistoryNode::ACTION_INSERT:
    case CHistoryNode::ACTION_PASTE:
        if (CCtrlBase* element = Find(node.m_nElementId))
        {
            Select(element);
            if (node.m_eAction == CHistoryNode::ACTION_INSERT)
                canvas->DeleteSelectedCtrl();
            else
                canvas->CutSelectedCtrl();
        }
        return nullptr;
    case CHistoryNode::ACTION_DELETE:
    {
        // Re-created under its old id, so that other nodes naming this element or using it as a
        // parent still find it.
        CCtrlBase* element = canvas->InsertCtrl(Find(node.m_nParentId), Find(node.m_nSiblingId),
                                                node.m_eKind, node.m_nElementId);
        if (element)
        {
            element->SetName(node.m_strName);
            // A copy is used because the processing marks are reset on it; the recorded node stays
            // unchanged for later replays.
            CProperties bag(node.m_oNewProperties);
            bag.ResetProcessing();
            element->UpdateFromProperties(bag);
        }
        return element;
    }
    case CHistoryNode::ACTION_CUT:
        canvas->PasteCtrlById(node.m_nElementId, Find(node.m_nParentId), Find(node.m_nSiblingId));
        return nullptr;
    case CHistoryNode::ACTION_PROPERTIES:
        if (CCtrlBase* element = Find(node.m_nElementId))
        {
            CProperties bag(node.m_oOldProperties);
            bag.ResetProcessing();
            element->UpdateFromProperties(bag);
        }
        return nullptr;
    }
    return nullptr;
}

// Applies the node again as it was recorded. Here an insertion is the case that returns an
// element.
CCtrlBase* CHistory::ReplayRedo(const CHistoryNode& node)
{
    CDisplayPanel* canvas = m_pFrame->GetDisplayPanel();
    switch (node.m_eAction)
    {
    case CHistoryNode::ACTION_INSERT:
    {
        CCtrlBase* element = canvas->InsertCtrl(Find(node.m_nParentId), Find(node.m_nSiblingId),
                                                node.m_eKind, node.m_nElementId);
        if (element)
            element->SetName(node.m_strName);
        return element;
    }
    case CHistoryNode::ACTION_DELETE:
    case CHistoryNode::ACTION_CUT:
        if (CCtrlBase* element = Find(node.m_nElementId))
        {
            Select(element);
            if (node.m_eAction == CHistoryNode::ACTION_DELETE)
                canvas->DeleteSelectedCtrl();
            else
                canvas->CutSelectedCtrl();
        }
        return nullptr;
    case CHistoryNode::ACTION_PASTE:
        canvas->PasteCtrlById(node.m_nElementId, Find(node.m_nParentId), Find(node.m_nSiblingId));
        return nullptr;
    case CHistoryNode::ACTION_PROPERTIES:
        if (CCtrlBase* element = Find(node.m_nElementId))
        {
            CProperties bag(node.m_oNewProperties);
            bag.ResetProcessing();
            element->UpdateFromProperties(bag);
        }
        return nullptr;
    }
    return nullptr;
}

// Undoes one whole step, last node first. With action ids 1, 2, 2, 2, 3, the first undo replays
// index 4 and leaves position 4; the second replays 3, 2 and 1 and leaves position 1.
bool CHistory::Undo()
{
    if (m_nPosition == 0 || m_aNodes.GetCount() == 0 || !m_pFrame)
        return false;
    if (m_nPosition == -1)
        m_nPosition = m_aNodes.GetCount();
    --m_nPosition;
    ToggleActive();
    const int action = m_aNodes[m_nPosition].m_nActionId;
    CCtrlBase* made = nullptr;
    int index = m_nPosition;
    int last = m_nPosition;
    for (; index >= 0 && m_aNodes[index].m_nActionId == action; --index)
    {
        // Copied, so the replay does not depend on a reference into the array.
        const CHistoryNode node(m_aNodes[index]);
        if (CCtrlBase* element = ReplayUndo(node))
            made = element;
        last = index;
    }
    // The lowest index replayed, which is where Redo starts again.
    m_nPosition = last;
    ToggleActive();
    if (made)
        m_pFrame->GetDisplayPanel()->SetSelection(made, true);
    m_pFrame->GetDisplayPanel()->RefitPanel(nullptr);
    return true;
}

// Redoes one whole step in recorded order. From position 1 with action ids 1, 2, 2, 2, 3 it
// replays 1, 2 and 3 and stops at 4.
bool CHistory::Redo()
{
    if (m_nPosition < 0 || m_nPosition >= m_aNodes.GetCount() || !m_pFrame)
        return false;
    ToggleActive();
    const int action = m_aNodes[m_nPosition].m_nActionId;
    CCtrlBase* made = nullptr;
    int index = m_nPosition;
    for (; index < m_aNodes.GetCount() && m_aNodes[index].m_nActionId == action; ++index)
    {
        const CHistoryNode node(m_aNodes[index]);
        if (CCtrlBase* element = ReplayRedo(node))
            made = element;
    }
    m_nPosition = index;
    ToggleActive();
    if (made)
        m_pFrame->GetDisplayPanel()->SetSelection(made, true);
    m_pFrame->GetDisplayPanel()->RefitPanel(nullptr);
    // Nothing is left to redo, so the position returns to -1, the value TrimList takes as having
    // no undone nodes to drop.
    if (m_nPosition == m_aNodes.GetCount())
        m_nPosition = -1;
    return true;
}

} // namespace TARNIX::VWE
