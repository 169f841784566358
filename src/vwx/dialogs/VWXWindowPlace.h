#pragma once

// Where a window manager put a top-level window, and putting it back where the program placed
// it. A window manager may place a new window by rules of its own (a corner, the middle of the
// screen) rather than where the program asked, and the toolkit's own account of a window's
// place follows whichever of the frame or the window inside it its last news spoke of.

#include <wx/gdicmn.h>

class wxTopLevelWindow;
class wxWindow;

namespace TARNIX::VWX
{

// The top-left corner of the window's frame as the window manager placed it, once the window
// is mapped; false before, or where the toolkit cannot say.
bool FramePlace(wxTopLevelWindow* window, wxPoint& place);

// Moves the window's frame to the place, keeping the size it has on the screen.
void MoveFrame(wxTopLevelWindow* window, const wxPoint& place);

// Centres the top-level window on the window it belongs to: its parent, or for a dialog the
// window it is modal to; a dialog without either on the middle of the screen.
void CentreOnOwner(wxWindow* window);
// Once the window manager has mapped the window being shown, moves it to the place it was given
// before the showing, if it stands elsewhere.
void KeepPlaceOnceShown(wxTopLevelWindow* window, const wxPoint& place);

// A shown window that has just grown: moved as little as it needs to lie wholly on its display
// at its new size, from the window manager's account of its place once it is mapped.
void KeepGrownOnDisplay(wxTopLevelWindow* window);

// A window placed at its first-time or stored size that needs more room to show its content
// whole: grows to at least that size and is centred again as it was placed (on its owner, or
// the screen for a dialog without one), so that it stands in the middle and not where the
// smaller window would have had its corner.
void GrowToFit(wxWindow* window, const wxSize& fitted);

} // namespace TARNIX::VWX
