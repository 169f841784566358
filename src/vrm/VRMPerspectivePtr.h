#pragma once

// The handle by which perspectives (task areas of the main window) are passed around. It
// holds no GUI state of its own, so core interfaces can take it by value and pass it through
// unread. It keeps the GUI program's namespace (TARNIX::VWX) and lives beside the connection
// proxy interface whose editor and diff operations carry it, so the core has its definition.
//
// Dereferencing an empty handle opens a new floating frame and keeps its perspective in the
// handle, so a window opened through it lands in a frame of its own; later uses of the same
// handle reach that frame. The GUI installs the maker (CPerspectivePtr::SetHooks); without
// one (the SDK, the core's tests) an empty handle dereferences to null as before.

class wxWindow;

namespace TARNIX::VWX
{

class CPerspective;

// Non-owning handle of a perspective; null for none.
class CPerspectivePtr
{
public:
    CPerspectivePtr(CPerspective* perspective = nullptr) : m_pPerspective(perspective) {}

    CPerspective* GetPerspective() const { return m_pPerspective; }
    // The perspective; an empty handle first gets a new floating frame's.
    CPerspective* operator->() const;
    // The window new views of the perspective are made in; without a perspective the
    // application's visible frame. Never makes a frame.
    wxWindow* GetContainingWnd() const;
    // Handles are equal when they name the same perspective.
    bool operator==(const CPerspectivePtr& other) const
    {
        return m_pPerspective == other.m_pPerspective;
    }
    bool operator!=(const CPerspectivePtr& other) const { return !operator==(other); }

    // What only the GUI can do for a handle: make a floating frame's perspective, and find the
    // window a perspective (or, for null, the application) makes new views in.
    using TMakeFloating = CPerspective* (*)();
    using TContainingWnd = wxWindow* (*)(CPerspective*);
    static void SetHooks(TMakeFloating makeFloating, TContainingWnd containing);

private:
    mutable CPerspective* m_pPerspective; // not owned; the main window owns its perspectives
};

} // namespace TARNIX::VWX
