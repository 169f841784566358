#pragma once

// A hosted view with keyboard shortcuts of its own that a window showing it lends to itself:
// the changeset window puts a difference view's entries ahead of its own two, so that the
// keys reach the view from wherever the focus is inside the window.

#include <wx/accel.h>
#include <wx/vector.h>

namespace TARNIX::VWX
{

class IAcceleratedView
{
public:
    virtual ~IAcceleratedView() = default;
    // The view's entries, in the order its own table holds them.
    virtual wxVector<wxAcceleratorEntry> GetAcceleratorEntries() const = 0;
};

} // namespace TARNIX::VWX
