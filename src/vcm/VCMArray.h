#pragma once

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace TARNIX
{

// Raise EArrayIndexOutOfRange (declared in vcm/VCMException.h) for an index.
[[noreturn]] void ThrowArrayIndexOutOfRange(int index);

namespace VCM
{

// Growable array with a lazily applied sort. Storage grows from 16 by doubling; free and
// removed slots hold default values. Requires of T: default construction, copy assignment,
// == and !=.
template <typename T>
class CArray
{
public:
    explicit CArray(int capacity = 0)
    {
        if (capacity > 0)
        {
            m_pItems = new T[capacity]();
            m_nCapacity = capacity;
        }
    }
    CArray(const CArray& other) { *this = other; }
    CArray& operator=(const CArray& other);
    ~CArray() { delete[] m_pItems; }

    int GetCount() const { return m_nCount; }
    int GetSize() const { return m_nCount; }
    int GetUpperBound() const { return m_nCount - 1; }
    int GetCapacity() const { return m_nCapacity; }

    // Element access; an index outside 0..count - 1 throws EArrayIndexOutOfRange.
    T& GetAt(int index) { return m_pItems[Checked(index)]; }
    const T& GetAt(int index) const { return m_pItems[Checked(index)]; }
    T& ElementAt(int index) { return m_pItems[Checked(index)]; }
    T& operator[](int index) { return m_pItems[Checked(index)]; }
    const T& operator[](int index) const { return m_pItems[Checked(index)]; }
    void SetAt(int index, const T& value);

    // Appends and returns the new element's index.
    int Add(const T& value);
    int Add(T&& value);
    // Makes room for capacity elements in all, so that adding up to that many moves nothing;
    // never shrinks. Elements and count stay.
    void Reserve(int capacity);
    // Inserts before index (0..count); any other index throws EArrayIndexOutOfRange.
    void InsertAt(int index, const T& value);
    // Stores at any non-negative index, filling the slots up to it with default values.
    void SetAtGrow(int index, const T& value);
    // Discards every element and makes n default elements; growBy is not used.
    void SetSize(int n, int growBy = -1);
    // Removes n elements at index; a range not wholly inside the array changes nothing.
    void RemoveAt(int index, int n = 1);
    // Empties the array; freeStorage releases the storage, else it is kept for reuse.
    void RemoveAll(bool freeStorage = true);

    bool Find(const T& value) const { return FindIdx(value) >= 0; }
    int FindIdx(const T& value) const;
    // Removes the first element equal to the value; true when one was removed.
    bool RemoveValue(const T& value);

    // Sorts by compare when the order may have been disturbed since the last sort.
    void Sort(int (*compare)(const T*, const T*));
    void FlagSortRequired(bool required) { m_bSortRequired = required; }
    bool IsSortRequired() const { return m_bSortRequired; }
    // Index of an element comparing equal to key (sorting first when needed), or -1.
    int BSearchIdx(const T& key, int (*compare)(const T*, const T*));
    bool BSearch(const T& key, int (*compare)(const T*, const T*))
    {
        return BSearchIdx(key, compare) >= 0;
    }

    bool operator==(const CArray& other) const;
    bool operator!=(const CArray& other) const { return !operator==(other); }

    // Exchanges the elements, storage and sort state of the two arrays; nothing is copied.
    void Swap(CArray& other) noexcept
    {
        std::swap(m_nCapacity, other.m_nCapacity);
        std::swap(m_nCount, other.m_nCount);
        std::swap(m_pItems, other.m_pItems);
        std::swap(m_bSortRequired, other.m_bSortRequired);
    }

private:
    int Checked(int index) const
    {
        if (index < 0 || index >= m_nCount)
            ThrowArrayIndexOutOfRange(index);
        return index;
    }
    // Replaces the storage with capacity slots holding the current elements.
    void Reallocate(long long capacity);
    // Grows (doubling from 16) until index is a slot of the storage.
    void GrowToHold(int index);

    int m_nCapacity = 0;          // slots in m_pItems; 0 when there is no storage
    int m_nCount = 0;             // elements in use; never above m_nCapacity
    T* m_pItems = nullptr;        // owned; null when m_nCapacity is 0
    bool m_bSortRequired = false; // the elements may be out of order for the next binary search
};

template <typename T>
CArray<T>& CArray<T>::operator=(const CArray& other)
{
    if (this == &other)
        return *this;
    if constexpr (std::is_nothrow_copy_assignable_v<T> && std::is_nothrow_move_assignable_v<T> &&
                  std::is_nothrow_default_constructible_v<T>)
    {
        // Storage that holds the elements already is kept: copying into it cannot fail half
        // way, and a record copied into a reused one allocates and frees nothing.
        if (m_pItems != nullptr && other.m_nCount <= m_nCapacity)
        {
            std::copy(other.m_pItems, other.m_pItems + other.m_nCount, m_pItems);
            for (int i = other.m_nCount; i < m_nCount; ++i)
                m_pItems[i] = T();
            m_nCount = other.m_nCount;
            m_bSortRequired = true;
            return *this;
        }
    }
    std::unique_ptr<T[]> items;
    if (other.m_nCapacity > 0)
    {
        items.reset(new T[other.m_nCapacity]());
        std::copy(other.m_pItems, other.m_pItems + other.m_nCount, items.get());
    }
    delete[] m_pItems;
    m_pItems = items.release();
    m_nCapacity = other.m_nCapacity;
    m_nCount = other.m_nCount;
    m_bSortRequired = true;
    return *this;
}

template <typename T>
void CArray<T>::Reallocate(long long capacity)
{
    if (capacity > INT_MAX)
        throw std::bad_alloc();
    std::unique_ptr<T[]> items(new T[capacity]());
    // The old storage is freed right after, so its elements may be moved from.
    std::move(m_pItems, m_pItems + m_nCount, items.get());
    delete[] m_pItems;
    m_pItems = items.release();
    m_nCapacity = static_cast<int>(capacity);
}

template <typename T>
void CArray<T>::GrowToHold(int index)
{
    if (m_pItems && index < m_nCapacity)
        return;
    long long capacity = m_nCapacity > 0 ? m_nCapacity : 16;
    while (index >= capacity)
        capacity *= 2;
    Reallocate(capacity);
}

template <typename T>
void CArray<T>::SetAt(int index, const T& value)
{
    m_pItems[Checked(index)] = value;
    m_bSortRequired = true;
}

template <typename T>
int CArray<T>::Add(const T& value)
{
    // value may live in this array; copy it before the storage can move.
    T copy(value);
    GrowToHold(m_nCount);
    m_pItems[m_nCount] = std::move(copy);
    m_bSortRequired = true;
    return m_nCount++;
}

template <typename T>
int CArray<T>::Add(T&& value)
{
    // value may live in this array; take it out before the storage can move.
    T taken(std::move(value));
    GrowToHold(m_nCount);
    m_pItems[m_nCount] = std::move(taken);
    m_bSortRequired = true;
    return m_nCount++;
}

template <typename T>
void CArray<T>::Reserve(int capacity)
{
    if (capacity > m_nCapacity)
        Reallocate(capacity);
}

template <typename T>
void CArray<T>::InsertAt(int index, const T& value)
{
    if (index < 0 || index > m_nCount)
        ThrowArrayIndexOutOfRange(index);
    T copy(value);
    GrowToHold(m_nCount);
    std::move_backward(m_pItems + index, m_pItems + m_nCount, m_pItems + m_nCount + 1);
    m_pItems[index] = copy;
    ++m_nCount;
    m_bSortRequired = true;
}

template <typename T>
void CArray<T>::SetAtGrow(int index, const T& value)
{
    if (index < 0)
        ThrowArrayIndexOutOfRange(index);
    T copy(value);
    GrowToHold(index);
    for (int i = m_nCount; i < index; ++i)
        m_pItems[i] = T();
    m_pItems[index] = copy;
    if (index >= m_nCount)
        m_nCount = index + 1;
    m_bSortRequired = true;
}

template <typename T>
void CArray<T>::SetSize(int n, int /*growBy*/)
{
    if (n < 0)
        n = 0;
    long long capacity = 16;
    while (capacity < n)
        capacity *= 2;
    if (capacity > INT_MAX)
        throw std::bad_alloc();
    T* items = new T[capacity]();
    delete[] m_pItems;
    m_pItems = items;
    m_nCapacity = static_cast<int>(capacity);
    m_nCount = n;
}

template <typename T>
void CArray<T>::RemoveAt(int index, int n)
{
    if (index < 0 || n < 0 || !m_pItems || static_cast<long long>(index) + n > m_nCount)
        return;
    std::move(m_pItems + index + n, m_pItems + m_nCount, m_pItems + index);
    for (int i = m_nCount - n; i < m_nCount; ++i)
        m_pItems[i] = T();
    m_nCount -= n;
}

template <typename T>
void CArray<T>::RemoveAll(bool freeStorage)
{
    if (freeStorage)
    {
        delete[] m_pItems;
        m_pItems = nullptr;
        m_nCapacity = 0;
    }
    else
    {
        for (int i = 0; i < m_nCount; ++i)
            m_pItems[i] = T();
    }
    m_nCount = 0;
}

template <typename T>
int CArray<T>::FindIdx(const T& value) const
{
    for (int i = 0; i < m_nCount; ++i)
    {
        if (m_pItems[i] == value)
            return i;
    }
    return -1;
}

template <typename T>
bool CArray<T>::RemoveValue(const T& value)
{
    int i = FindIdx(value);
    if (i < 0)
        return false;
    RemoveAt(i, 1);
    return true;
}

template <typename T>
void CArray<T>::Sort(int (*compare)(const T*, const T*))
{
    if (m_bSortRequired && m_pItems && m_nCount > 1)
        std::sort(m_pItems, m_pItems + m_nCount,
                  [compare](const T& a, const T& b) { return compare(&a, &b) < 0; });
    m_bSortRequired = false;
}

template <typename T>
int CArray<T>::BSearchIdx(const T& key, int (*compare)(const T*, const T*))
{
    if (!m_pItems)
        return -1;
    Sort(compare);
    int low = 0;
    int high = m_nCount - 1;
    while (low <= high)
    {
        int middle = low + (high - low) / 2;
        int c = compare(&key, &m_pItems[middle]);
        if (c == 0)
            return middle;
        if (c < 0)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return -1;
}

template <typename T>
bool CArray<T>::operator==(const CArray& other) const
{
    if (m_nCount != other.m_nCount)
        return false;
    for (int i = 0; i < m_nCount; ++i)
    {
        if (m_pItems[i] != other.m_pItems[i])
            return false;
    }
    return true;
}

} // namespace VCM
} // namespace TARNIX
