#pragma once

// The themed tabbed control: an AUI notebook with the tab art of the light or dark theme
// (the classic theme keeps the default art), painted in the theme's background colour. It
// re-emits its page changes as standard notebook events so that listeners of those hear them.

#include <wx/aui/auibook.h>

namespace TARNIX::VWX
{

class CNotebookBase : public wxAuiNotebook
{
public:
    CNotebookBase(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style);

private:
    void OnNotebookPageChanged(wxAuiNotebookEvent& event);
};

} // namespace TARNIX::VWX
