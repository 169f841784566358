#pragma once

#include "vcm/VCMPosition.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <new>

namespace TARNIX
{

// Raise EMapIndexOutOfRange (declared in vcm/VCMException.h) for a zero-based pair index.
[[noreturn]] void ThrowMapIndexOutOfRange(int index);

namespace VCM
{

// Map held as one array of key/value pairs in ascending key order, searched by binary search.
// Keys are ordered by their own == and <; no key occurs twice. The storage grows from 16 pairs
// by doubling.
template <typename K, typename V>
class CMap
{
public:
    struct TPair
    {
        K m_key;   // ordering key; unique in the map
        V m_value; // value stored under m_key
    };

    CMap() {}
    CMap(const CMap& other) { CopyFrom(other); }
    CMap& operator=(const CMap& other)
    {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }
    ~CMap() { delete[] m_pPairs; }

    int GetCount() const { return m_nCount; }
    int GetCapacity() const { return m_nCapacity; }

    // Index of the key; for a missing key -1, or with insertPos the index where it belongs.
    int Search(const K& key, bool insertPos = false) const;
    // True and the value when the key is present; value is left alone otherwise.
    bool Lookup(const K& key, V& value) const;
    bool GetAt(const K& key, V& value) const { return Lookup(key, value); }
    // True and a pointer to the stored value (valid until the map next changes).
    bool GetPtrAt(const K& key, V*& value);
    // Replaces the value of a present key, else inserts the pair in key order.
    void SetAt(const K& key, const V& value);
    // Removes the key's pair; true when the key was present.
    bool RemoveAt(const K& key);
    // Empties the map; freeStorage releases the pairs (the capacity keeps its value).
    void RemoveAll(bool freeStorage = true);

    // Position of the first pair, or null for an empty map.
    __POSITION* GetStartPosition() const
    {
        return m_nCount > 0 ? reinterpret_cast<__POSITION*>(static_cast<std::uintptr_t>(1))
                            : nullptr;
    }
    // The pair at the position, which then moves on (null after the last pair). A position
    // outside the map throws EMapIndexOutOfRange with the position minus one.
    void GetNextAssoc(__POSITION*& position, K& key, V& value) const;

private:
    void CopyFrom(const CMap& other);

    int m_nCapacity = 16;      // pair slots in m_pPairs, or to allocate at the first insertion
    int m_nCount = 0;          // pairs in use; pairs 0..count - 1 are in ascending key order
    TPair* m_pPairs = nullptr; // owned; null until the first insertion or after RemoveAll(true)
};

template <typename K, typename V>
void CMap<K, V>::CopyFrom(const CMap& other)
{
    long long capacity = m_nCapacity > 0 ? m_nCapacity : 16;
    while (capacity < other.m_nCount)
        capacity *= 2;
    if (capacity > INT_MAX)
        throw std::bad_alloc();
    std::unique_ptr<TPair[]> pairs(new TPair[capacity]());
    std::copy(other.m_pPairs, other.m_pPairs + other.m_nCount, pairs.get());
    delete[] m_pPairs;
    m_pPairs = pairs.release();
    m_nCapacity = static_cast<int>(capacity);
    m_nCount = other.m_nCount;
}

template <typename K, typename V>
int CMap<K, V>::Search(const K& key, bool insertPos) const
{
    if (!m_pPairs)
        return insertPos ? 0 : -1;
    int low = 0;
    int high = m_nCount - 1;
    while (low <= high)
    {
        int middle = low + (high - low) / 2;
        const K& k = m_pPairs[middle].m_key;
        if (k == key)
            return middle;
        if (key < k)
            high = middle - 1;
        else
            low = middle + 1;
    }
    if (!insertPos)
        return -1;
    if (low < m_nCount && m_pPairs[low].m_key < key)
        ++low;
    return low;
}

template <typename K, typename V>
bool CMap<K, V>::Lookup(const K& key, V& value) const
{
    int i = Search(key, false);
    if (i < 0)
        return false;
    value = m_pPairs[i].m_value;
    return true;
}

template <typename K, typename V>
bool CMap<K, V>::GetPtrAt(const K& key, V*& value)
{
    int i = Search(key, false);
    if (i < 0)
        return false;
    value = &m_pPairs[i].m_value;
    return true;
}

template <typename K, typename V>
void CMap<K, V>::SetAt(const K& key, const V& value)
{
    int i = Search(key, true);
    if (i < m_nCount && m_pPairs[i].m_key == key)
    {
        m_pPairs[i].m_value = value;
        return;
    }
    // key and value may live in this map; copy them before pairs move.
    TPair pair{key, value};
    if (m_pPairs && m_nCount < m_nCapacity)
    {
        std::move_backward(m_pPairs + i, m_pPairs + m_nCount, m_pPairs + m_nCount + 1);
        m_pPairs[i] = std::move(pair);
    }
    else
    {
        long long capacity = m_nCapacity > 0 ? m_nCapacity : 16;
        if (m_pPairs)
            capacity *= 2;
        if (capacity > INT_MAX)
            throw std::bad_alloc();
        std::unique_ptr<TPair[]> pairs(new TPair[capacity]());
        std::copy(m_pPairs, m_pPairs + i, pairs.get());
        pairs[i] = pair;
        std::copy(m_pPairs + i, m_pPairs + m_nCount, pairs.get() + i + 1);
        delete[] m_pPairs;
        m_pPairs = pairs.release();
        m_nCapacity = static_cast<int>(capacity);
    }
    ++m_nCount;
}

template <typename K, typename V>
bool CMap<K, V>::RemoveAt(const K& key)
{
    int i = Search(key, false);
    if (i < 0)
        return false;
    std::move(m_pPairs + i + 1, m_pPairs + m_nCount, m_pPairs + i);
    m_pPairs[m_nCount - 1] = TPair();
    --m_nCount;
    return true;
}

template <typename K, typename V>
void CMap<K, V>::RemoveAll(bool freeStorage)
{
    if (freeStorage)
    {
        delete[] m_pPairs;
        m_pPairs = nullptr;
    }
    else
    {
        for (int i = 0; i < m_nCount; ++i)
            m_pPairs[i] = TPair();
    }
    m_nCount = 0;
}

template <typename K, typename V>
void CMap<K, V>::GetNextAssoc(__POSITION*& position, K& key, V& value) const
{
    std::intptr_t p = reinterpret_cast<std::intptr_t>(position);
    if (p < 1 || p > m_nCount)
        ThrowMapIndexOutOfRange(static_cast<int>(p - 1));
    key = m_pPairs[p - 1].m_key;
    value = m_pPairs[p - 1].m_value;
    position = p == m_nCount ? nullptr : reinterpret_cast<__POSITION*>(p + 1);
}

} // namespace VCM
} // namespace TARNIX
