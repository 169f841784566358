#pragma once

#include "vcm/VCMInvariant.h"
#include "vcm/VCMPosition.h"

namespace TARNIX
{

// Raise EListPositionInvalid (declared in vcm/VCMException.h).
[[noreturn]] void ThrowListPositionInvalid();

namespace VCM
{

// Doubly linked list whose nodes the list allocates; a position is a node. Asking for a value
// where there is no node (an empty list, a null position) throws EListPositionInvalid.
template <typename T>
class CList
{
public:
    CList() {}
    CList(const CList& other) { operator=(other); }
    CList& operator=(const CList& other);
    ~CList() { RemoveAll(); }

    void RemoveAll();
    int GetCount() const { return m_nCount; }
    bool IsEmpty() const { return m_pHead == nullptr; }

    __POSITION* AddHead(const T& value) { return InsertBefore(ToPos(m_pHead), value); }
    __POSITION* AddTail(const T& value) { return InsertAfter(ToPos(m_pTail), value); }
    // New node next to a position; a null position means the head (Before) or tail (After).
    __POSITION* InsertBefore(__POSITION* position, const T& value);
    __POSITION* InsertAfter(__POSITION* position, const T& value);

    // Unlinks the node at that end and returns its value; a default value from an empty list.
    T RemoveHead();
    T RemoveTail();
    // Unlinks and frees the node; a null position is ignored.
    void RemoveAt(__POSITION* position);

    __POSITION* GetHeadPosition() const { return ToPos(m_pHead); }
    __POSITION* GetTailPosition() const { return ToPos(m_pTail); }
    T& GetHead() { return Value(m_pHead); }
    const T& GetHead() const { return Value(m_pHead); }
    T& GetTail() { return Value(m_pTail); }
    const T& GetTail() const { return Value(m_pTail); }
    T& GetAt(__POSITION* position) { return Value(ToNode(position)); }
    const T& GetAt(__POSITION* position) const { return Value(ToNode(position)); }
    // The value at the position; the position moves to the next (previous) node.
    T& GetNext(__POSITION*& position) { return Step(position, true); }
    const T& GetNext(__POSITION*& position) const { return Step(position, true); }
    T& GetPrev(__POSITION*& position) { return Step(position, false); }
    const T& GetPrev(__POSITION*& position) const { return Step(position, false); }

    // Position of the first node whose value is equal, or null.
    __POSITION* Find(const T& value) const;
    // Position of the node with zero-based index n (n of 0 or less: the head), null past the end.
    __POSITION* FindIndex(int n) const;

private:
    struct TNode
    {
        T m_value;                // the element
        TNode* m_pNext = nullptr; // null at the tail
        TNode* m_pPrev = nullptr; // null at the head
    };

    static __POSITION* ToPos(TNode* node) { return reinterpret_cast<__POSITION*>(node); }
    static TNode* ToNode(__POSITION* position) { return reinterpret_cast<TNode*>(position); }
    static T& Value(TNode* node)
    {
        if (!node)
            ThrowListPositionInvalid();
        return node->m_value;
    }
    static T& Step(__POSITION*& position, bool forward)
    {
        TNode* node = ToNode(position);
        if (!node)
            ThrowListPositionInvalid();
        position = ToPos(forward ? node->m_pNext : node->m_pPrev);
        return node->m_value;
    }
    void Unlink(TNode* node);

    TNode* m_pHead = nullptr; // first node; null when empty
    TNode* m_pTail = nullptr; // last node; null when empty
    int m_nCount = 0;         // nodes linked between head and tail
};

template <typename T>
CList<T>& CList<T>::operator=(const CList& other)
{
    if (this == &other)
        return *this;
    RemoveAll();
    for (TNode* n = other.m_pHead; n; n = n->m_pNext)
        AddTail(n->m_value);
    return *this;
}

template <typename T>
void CList<T>::RemoveAll()
{
    TNode* n = m_pHead;
    while (n)
    {
        TNode* next = n->m_pNext;
        delete n;
        n = next;
    }
    m_pHead = m_pTail = nullptr;
    m_nCount = 0;
}

template <typename T>
__POSITION* CList<T>::InsertBefore(__POSITION* position, const T& value)
{
    TNode* at = ToNode(position ? position : ToPos(m_pHead));
    TNode* node = new TNode{value};
    node->m_pNext = at;
    node->m_pPrev = at ? at->m_pPrev : nullptr;
    if (node->m_pPrev)
        node->m_pPrev->m_pNext = node;
    else
        m_pHead = node;
    if (at)
        at->m_pPrev = node;
    else
        m_pTail = node;
    ++m_nCount;
    return ToPos(node);
}

template <typename T>
__POSITION* CList<T>::InsertAfter(__POSITION* position, const T& value)
{
    TNode* at = ToNode(position ? position : ToPos(m_pTail));
    TNode* node = new TNode{value};
    node->m_pPrev = at;
    node->m_pNext = at ? at->m_pNext : nullptr;
    if (node->m_pNext)
        node->m_pNext->m_pPrev = node;
    else
        m_pTail = node;
    if (at)
        at->m_pNext = node;
    else
        m_pHead = node;
    ++m_nCount;
    return ToPos(node);
}

template <typename T>
void CList<T>::Unlink(TNode* node)
{
    if (node->m_pPrev)
        node->m_pPrev->m_pNext = node->m_pNext;
    else
        m_pHead = node->m_pNext;
    if (node->m_pNext)
        node->m_pNext->m_pPrev = node->m_pPrev;
    else
        m_pTail = node->m_pPrev;
    --m_nCount;
    delete node;
}

template <typename T>
T CList<T>::RemoveHead()
{
    if (!m_pHead)
        return T();
    T value = m_pHead->m_value;
    Unlink(m_pHead);
    return value;
}

template <typename T>
T CList<T>::RemoveTail()
{
    if (!m_pTail)
        return T();
    T value = m_pTail->m_value;
    Unlink(m_pTail);
    return value;
}

template <typename T>
void CList<T>::RemoveAt(__POSITION* position)
{
    if (position)
        Unlink(ToNode(position));
}

template <typename T>
__POSITION* CList<T>::Find(const T& value) const
{
    for (TNode* n = m_pHead; n; n = n->m_pNext)
    {
        if (n->m_value == value)
            return ToPos(n);
    }
    return nullptr;
}

template <typename T>
__POSITION* CList<T>::FindIndex(int n) const
{
    if (n >= m_nCount)
        return nullptr;
    TNode* node = m_pHead;
    for (int i = 0; i < n && node; ++i)
        node = node->m_pNext;
    return ToPos(node);
}

// The links an element of a CLinkedList carries; derive the element type from it
// (class CItem : public CLinkedListItem<CItem>). Copying an element copies no links: the copy
// is in no list.
template <typename T>
class CLinkedListItem
{
public:
    CLinkedListItem() {}
    CLinkedListItem(const CLinkedListItem&) {}
    CLinkedListItem& operator=(const CLinkedListItem&) { return *this; }

private:
    template <typename>
    friend class CLinkedList;
    T* m_pListNext = nullptr; // written only by the list that holds the element
    T* m_pListPrev = nullptr; // written only by the list that holds the element
};

// Intrusive doubly linked list of elements owned elsewhere; it never allocates or frees, and
// an element is in at most one list at a time. A position is the element itself.
template <typename T>
class CLinkedList
{
public:
    CLinkedList() {}
    CLinkedList(const CLinkedList&) = delete;
    CLinkedList& operator=(const CLinkedList&) = delete;
    // Forgets the elements without touching them: their owners may already have freed them.
    ~CLinkedList() {}

    void RemoveAll() { m_pHead = m_pTail = nullptr, m_nCount = 0; }
    int GetCount() const { return m_nCount; }
    bool IsEmpty() const { return m_pHead == nullptr; }

    __POSITION* AddHead(T* item) { return InsertBefore(ToPos(m_pHead), item); }
    __POSITION* AddTail(T* item) { return InsertAfter(ToPos(m_pTail), item); }
    // Links item next to a position (null: at the head or tail) and returns its position.
    __POSITION* InsertBefore(__POSITION* position, T* item);
    __POSITION* InsertAfter(__POSITION* position, T* item);

    // Unlink the element, clear both its links and return it; null when there is none.
    T* RemoveHead() { return RemoveAt(ToPos(m_pHead)); }
    T* RemoveTail() { return RemoveAt(ToPos(m_pTail)); }
    T* RemoveAt(__POSITION* position);

    T* GetHead() const { return m_pHead; }
    T* GetTail() const { return m_pTail; }
    __POSITION* GetHeadPosition() const { return ToPos(m_pHead); }
    __POSITION* GetTailPosition() const { return ToPos(m_pTail); }
    T* GetAt(__POSITION* position) const { return ToItem(position); }
    // The element at the position (null for a null position); the position moves on.
    T* GetNext(__POSITION*& position) const;
    T* GetPrev(__POSITION*& position) const;
    // The element when it is linked in this list, else null.
    T* Find(T* item) const;
    __POSITION* FindIndex(int n) const;

private:
    static __POSITION* ToPos(T* item) { return reinterpret_cast<__POSITION*>(item); }
    static T* ToItem(__POSITION* position) { return reinterpret_cast<T*>(position); }
    static CLinkedListItem<T>* Links(T* item) { return static_cast<CLinkedListItem<T>*>(item); }

    T* m_pHead = nullptr; // first element; null when empty
    T* m_pTail = nullptr; // last element; null when empty
    int m_nCount = 0;     // elements linked between head and tail
};

template <typename T>
__POSITION* CLinkedList<T>::InsertBefore(__POSITION* position, T* item)
{
    T* at = position ? ToItem(position) : m_pHead;
    Links(item)->m_pListNext = at;
    Links(item)->m_pListPrev = at ? Links(at)->m_pListPrev : nullptr;
    if (Links(item)->m_pListPrev)
        Links(Links(item)->m_pListPrev)->m_pListNext = item;
    else
        m_pHead = item;
    if (at)
        Links(at)->m_pListPrev = item;
    else
        m_pTail = item;
    ++m_nCount;
    TARNIX_INVARIANT(m_pHead && m_pTail && m_nCount > 0);
    return ToPos(item);
}

template <typename T>
__POSITION* CLinkedList<T>::InsertAfter(__POSITION* position, T* item)
{
    T* at = position ? ToItem(position) : m_pTail;
    Links(item)->m_pListPrev = at;
    Links(item)->m_pListNext = at ? Links(at)->m_pListNext : nullptr;
    if (Links(item)->m_pListNext)
        Links(Links(item)->m_pListNext)->m_pListPrev = item;
    else
        m_pTail = item;
    if (at)
        Links(at)->m_pListNext = item;
    else
        m_pHead = item;
    ++m_nCount;
    TARNIX_INVARIANT(m_pHead && m_pTail && m_nCount > 0);
    return ToPos(item);
}

template <typename T>
T* CLinkedList<T>::RemoveAt(__POSITION* position)
{
    T* item = ToItem(position);
    if (!item)
        return nullptr;
    CLinkedListItem<T>* links = Links(item);
    // Only an element of this list: an unlinked one would empty it, another list's would lose
    // that list's count.
    TARNIX_INVARIANT((links->m_pListPrev || m_pHead == item) &&
                     (links->m_pListNext || m_pTail == item));
    if (links->m_pListPrev)
        Links(links->m_pListPrev)->m_pListNext = links->m_pListNext;
    else
        m_pHead = links->m_pListNext;
    if (links->m_pListNext)
        Links(links->m_pListNext)->m_pListPrev = links->m_pListPrev;
    else
        m_pTail = links->m_pListPrev;
    links->m_pListNext = links->m_pListPrev = nullptr;
    --m_nCount;
    TARNIX_INVARIANT(m_nCount >= 0 && (m_nCount == 0) == (m_pHead == nullptr) &&
                     (m_pHead == nullptr) == (m_pTail == nullptr));
    return item;
}

template <typename T>
T* CLinkedList<T>::GetNext(__POSITION*& position) const
{
    T* item = ToItem(position);
    if (item)
        position = ToPos(Links(item)->m_pListNext);
    return item;
}

template <typename T>
T* CLinkedList<T>::GetPrev(__POSITION*& position) const
{
    T* item = ToItem(position);
    if (item)
        position = ToPos(Links(item)->m_pListPrev);
    return item;
}

template <typename T>
T* CLinkedList<T>::Find(T* item) const
{
    for (T* i = m_pHead; i; i = Links(i)->m_pListNext)
    {
        if (i == item)
            return i;
    }
    return nullptr;
}

template <typename T>
__POSITION* CLinkedList<T>::FindIndex(int n) const
{
    if (n >= m_nCount)
        return nullptr;
    T* item = m_pHead;
    for (int i = 0; i < n && item; ++i)
        item = Links(item)->m_pListNext;
    return ToPos(item);
}

} // namespace VCM
} // namespace TARNIX
