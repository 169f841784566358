#pragma once

// The themed tabbed control: an AUI notebook with the tab art of the light or dark theme
// (the classic theme keeps the default art), painted in the theme's background colour. It
// re-emits its page changes as standard notebook events so that listeners of those hear them.
// Given the keyboard, it passes it on to its current page: the user starts in what the page
// holds, not on the tab strip (one Tab away from it).

#include <wx/aui/auibook.h>

namespace TARNIX::VWX
{

class CNotebookBase : public wxAuiNotebook
{
public:
    CNotebookBase(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style);

    // The current page takes the focus when it can; without one the notebook's own way.
    void SetFocus() override;

private:
    void OnNotebookPageChanged(wxAuiNotebookEvent& event);
};

} // namespace TARNIX::VWX
