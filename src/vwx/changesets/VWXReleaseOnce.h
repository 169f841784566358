#pragma once

// Gives a server list back exactly once when the scope ends, however it ends (the server
// counts the releases): an exception thrown while the list is walked releases it too.

namespace TARNIX::VWX
{

template <class TList>
class TReleaseOnce
{
public:
    explicit TReleaseOnce(TList* list) : m_pList(list) {}
    ~TReleaseOnce()
    {
        if (m_pList)
            m_pList->Release();
    }
    TReleaseOnce(const TReleaseOnce&) = delete;
    TReleaseOnce& operator=(const TReleaseOnce&) = delete;

private:
    TList* m_pList; // not owned; released once
};

} // namespace TARNIX::VWX
