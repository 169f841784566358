#pragma once

// The undo history of the form editor: recorded changes of the design, replayed backwards and
// forwards through the design canvas. Elements are named by id, never by pointer.

#include "vwe/VWECtrlBase.h"

namespace TARNIX::VWE
{

class CFrame;

class CHistoryNode
{
public:
    enum TActionType : int
    {
        ACTION_INSERT = 0,
        ACTION_DELETE = 1,
        ACTION_CUT = 2,
        ACTION_PASTE = 3,
        ACTION_PROPERTIES = 4,
    };

    CHistoryNode() = default;
    CHistoryNode(int elementId, int parentId, int siblingId, TActionType action,
                 CCtrlBase::TCtrlType kind, VCM::CString name);
    CHistoryNode(int elementId, const CProperties& oldProperties, const CProperties& newProperties);

    void SetActionId(int id) { m_nActionId = id; }
    void SetNewProps(const CProperties& bag) { m_oNewProperties = bag; }

    int m_nElementId = 0;
    int m_nParentId = 0;
    int m_nSiblingId = 0;
    TActionType m_eAction = ACTION_INSERT;
    int m_nActionId = 0;
    CCtrlBase::TCtrlType m_eKind = CCtrlBase::PANEL;
    CProperties m_oOldProperties; // property change: before
    CProperties m_oNewProperties; // property change: after; delete: the whole bag
    VCM::CString m_strName;
};

class CHistory
{
public:
    enum TState : int
    {
        STATE_RECORDING = 0,
        STATE_REPLAYING = 1,
        STATE_INACTIVE = 2,
    };
    // Actions kept besides the newest one.
    static constexpr int kMaxNodes = 20;

    explicit CHistory(CFrame* frame);

    void Start() { m_eState = STATE_RECORDING; }
    void Reset(bool modified);
    void NewAction(CHistoryNode node);
    void StartMultiAction();
    void MultiAction(CHistoryNode node);
    int GetNewActionId();
    int GetCurrentActionId() const { return m_nCurrentActionId; }
    void TrimList();
    bool Undo();
    bool Redo();
    bool CanUndo() const;
    bool CanRedo() const;
    bool IsDirty() const { return m_bModified; }
    bool IsActive() const { return m_eState != STATE_INACTIVE; }
    bool IsRecording() const { return m_eState == STATE_RECORDING; }
    void ToggleActive();
    int GetNodeCount() const { return m_aNodes.GetCount(); }
    const CHistoryNode& GetNode(int index) const { return m_aNodes[index]; }
    // Whether a node still to be undone or redone names the element (its cut or paste).
    bool CanBringBack(int elementId) const;

private:
    // Replays one node; the element it re-created, if any.
    CCtrlBase* ReplayUndo(const CHistoryNode& node);
    CCtrlBase* ReplayRedo(const CHistoryNode& node);
    CCtrlBase* Find(int id) const;
    void Select(CCtrlBase* element) const;

    CFrame* m_pFrame;                   // reaches the canvas and the tree; not owned
    VCM::CArray<CHistoryNode> m_aNodes; // oldest first
    int m_nPosition = -1;               // first undone node; -1: none undone
    int m_nCurrentActionId = 0;
    TState m_eState = STATE_INACTIVE;
    bool m_bModified = false;
};

} // namespace TARNIX::VWE
