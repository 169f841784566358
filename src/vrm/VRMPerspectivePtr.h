#pragma once

// The handle by which perspectives (task areas of the main window) are passed around. It
// holds no GUI state of its own, so core interfaces can take it by value and pass it through
// unread. It keeps the GUI program's namespace (TARNIX::VWX) and lives beside the connection
// proxy interface whose editor and diff operations carry it, so the core has its definition.

namespace TARNIX::VWX
{

class CPerspective;

// Non-owning handle of a perspective; null for none.
class CPerspectivePtr
{
public:
    CPerspectivePtr(CPerspective* perspective = nullptr) : m_pPerspective(perspective) {}

    CPerspective* GetPerspective() const { return m_pPerspective; }
    CPerspective* operator->() const { return m_pPerspective; }
    // Handles are equal when they name the same perspective.
    bool operator==(const CPerspectivePtr& other) const
    {
        return m_pPerspective == other.m_pPerspective;
    }
    bool operator!=(const CPerspectivePtr& other) const { return !operator==(other); }

private:
    CPerspective* m_pPerspective; // not owned; the main window owns its perspectives
};

} // namespace TARNIX::VWX
