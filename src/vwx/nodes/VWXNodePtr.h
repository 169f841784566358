#pragma once

// Handles of nodes. A handle names a node without owning it: copying, assigning or dropping a
// handle never touches the node, and the node's factory alone decides when it goes away.
//
// CNodePtr is the generic handle. Two handles are equal exactly when both are set and their
// nodes carry the same node ID (IDs are never reused), so an empty handle equals nothing, not
// even itself.
//
// The typed handles (CReposNodePtr, ...) are one template over the node class and its kind
// number, made by the table of VWXNodeTypes.h. A guarded handle converts from a generic handle
// only when the node is of its kind: the kind number must match and, where several classes
// share a number, the node must be of the handle's class. A mismatch gives an empty handle.
// The node classes may be only declared where a handle is named; the conversions that reach
// the class are instantiated where they are used.

#include "vwx/nodes/VWXNodeTypes.h"

#include <type_traits>

namespace TARNIX::VWX
{

class CNode;

class CNodePtr
{
public:
    CNodePtr() = default;
    CNodePtr(CNode* node) : m_pNode(node) {}
    CNodePtr(const CNodePtr&) = default;
    virtual ~CNodePtr() = default;
    CNodePtr& operator=(const CNodePtr&) = default;
    CNodePtr& operator=(CNode* node)
    {
        m_pNode = node;
        return *this;
    }

    CNode* operator->() const { return m_pNode; }
    operator CNode*() const { return m_pNode; }
    CNode* GetNode() const { return m_pNode; }
    bool IsOk() const { return m_pNode != nullptr; }
    // NODE_NONE for an empty handle.
    TNodeType GetType() const;
    // Both set and the same node ID.
    bool operator==(const CNodePtr& other) const;

private:
    CNode* m_pNode = nullptr; // not owned; null: empty
};

// Whether a node of kind `type` may be held by a handle of kind `kind`. Linked shared folders
// are shared folders of their own kind, so shared-folder handles take both.
constexpr bool NodeKindAccepts(TNodeType kind, TNodeType type)
{
    return type == kind || (kind == NODE_COMPONENT && type == NODE_LINKED_COMPONENT);
}

// Kinds whose number more than one node class carries, or whose handle takes another kind:
// their guarded conversion also checks the class.
constexpr bool NodeKindNeedsClassCheck(TNodeType kind)
{
    return kind == NODE_STREAM_TYPE || kind == NODE_CHANGESET_LINKED_TASKS ||
           kind == NODE_COMPONENT;
}

enum TNodeHandleKind : int
{
    PLAIN = 0,   // converts from its own class only
    GUARDED = 1, // also from a generic handle, by kind
};

template <class TNode, TNodeType Kind, int HandleKind>
class CTypedNodePtr
{
public:
    CTypedNodePtr() = default;
    CTypedNodePtr(TNode* node) : m_pNode(node) {}
    CTypedNodePtr(const CTypedNodePtr&) = default;
    virtual ~CTypedNodePtr() = default;
    CTypedNodePtr& operator=(const CTypedNodePtr&) = default;
    CTypedNodePtr& operator=(TNode* node)
    {
        m_pNode = node;
        return *this;
    }

    // Guarded conversion: empty unless the node is of this kind.
    template <int H = HandleKind, class = std::enable_if_t<H == GUARDED>>
    CTypedNodePtr(const CNodePtr& node) : m_pNode(Take(node))
    {
    }
    template <int H = HandleKind, class = std::enable_if_t<H == GUARDED>>
    CTypedNodePtr& operator=(const CNodePtr& node)
    {
        m_pNode = nullptr;
        m_pNode = Take(node);
        return *this;
    }

    TNode* operator->() const { return m_pNode; }
    operator TNode*() const { return m_pNode; }
    TNode* GetNode() const { return m_pNode; }
    bool IsOk() const { return m_pNode != nullptr; }
    operator CNodePtr() const { return CNodePtr(m_pNode); }

    static constexpr TNodeType KIND = Kind;

private:
    static TNode* Take(const CNodePtr& node)
    {
        if (!NodeKindAccepts(Kind, node.GetType()))
            return nullptr;
        if constexpr (NodeKindNeedsClassCheck(Kind))
            return dynamic_cast<TNode*>(node.GetNode());
        else
            return static_cast<TNode*>(node.GetNode());
    }

    TNode* m_pNode = nullptr; // not owned; null: empty
};

#define TARNIX_DECLARE_NODE_HANDLE(kind, node, handle, guard)                                      \
    class node;                                                                                    \
    using handle = CTypedNodePtr<node, kind, guard>;
TARNIX_NODE_HANDLES(TARNIX_DECLARE_NODE_HANDLE)
#undef TARNIX_DECLARE_NODE_HANDLE

} // namespace TARNIX::VWX
