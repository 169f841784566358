#pragma once

// The hold of a server list a caller was handed (a changeset, issue, file or any other list a
// repository view or connection call returns): when the hold ends, however the scope ends (a
// return, a break, an exception), it gives the list back once through the list's own Release(),
// which tells the server the list may go (or ends a list that has no proxy). A hold counts no
// references: whoever keeps the object alive past its Release() holds a counted reference
// (VCM::TObjectInvokeRef) of its own, declared before the hold so that Release() runs first.
//
// Rules:
// 1. An empty hold (null list) releases nothing.
// 2. Every list taken in is released exactly once: by the destructor, by Reset(), or by the
//    assignment that replaces it. Detach() hands the list back unreleased.
// 3. A hold moves but never copies: the moved-from hold is empty.

#include <utility>

namespace TARNIX::VRO
{

template <class TList>
class TListHold
{
public:
    TListHold() {}
    explicit TListHold(TList* list) : m_pList(list) {}
    TListHold(TListHold&& other) noexcept : m_pList(other.Detach()) {}
    TListHold& operator=(TListHold&& other) noexcept
    {
        if (this != &other)
            Reset(other.Detach());
        return *this;
    }
    TListHold(const TListHold&) = delete;
    TListHold& operator=(const TListHold&) = delete;
    ~TListHold() { Reset(); }

    TList* Get() const { return m_pList; }
    TList* operator->() const { return m_pList; }
    explicit operator bool() const { return m_pList != nullptr; }

    // Releases the list held, then holds list (none for null).
    void Reset(TList* list = nullptr)
    {
        TList* const old = m_pList;
        m_pList = list;
        if (old && old != list)
            old->Release();
    }
    // Gives up the list without releasing it; the caller releases it.
    TList* Detach() { return std::exchange(m_pList, nullptr); }

private:
    TList* m_pList = nullptr; // the list to release once; null for none
};

} // namespace TARNIX::VRO
