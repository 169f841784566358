#pragma once

// A range over the items of a CArray, for range-based loops: for (T& item : Each(array)).

namespace TARNIX::VWX
{

template <typename A>
class CArrayRange
{
public:
    class CIterator
    {
    public:
        CIterator(A& array, int index) : m_rArray(array), m_nIndex(index) {}
        decltype(auto) operator*() const { return m_rArray[m_nIndex]; }
        CIterator& operator++()
        {
            ++m_nIndex;
            return *this;
        }
        bool operator!=(const CIterator& other) const { return m_nIndex != other.m_nIndex; }

    private:
        A& m_rArray;  // the array walked
        int m_nIndex; // the item's index
    };

    explicit CArrayRange(A& array) : m_rArray(array) {}
    CIterator begin() const { return CIterator(m_rArray, 0); }
    CIterator end() const { return CIterator(m_rArray, m_rArray.GetSize()); }

private:
    A& m_rArray; // the array walked
};

template <typename A>
CArrayRange<A> Each(A& array)
{
    return CArrayRange<A>(array);
}

} // namespace TARNIX::VWX
