#pragma once

// The dark theme's tab palette: the theme background as base, white inactive text.

#include "vwx/controls/VWXNotebookArtCmn.h"

namespace TARNIX::VWX
{

class CNotebookDarkArt : public CNotebookArtCmn
{
public:
    CNotebookDarkArt();
    wxAuiTabArt* Clone() override { return new CNotebookDarkArt(*this); }
};

} // namespace TARNIX::VWX
