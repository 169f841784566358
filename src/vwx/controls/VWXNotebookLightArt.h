#pragma once

// The light theme's tab palette: the system button face as base, black inactive text.

#include "vwx/controls/VWXNotebookArtCmn.h"

namespace TARNIX::VWX
{

class CNotebookLightArt : public CNotebookArtCmn
{
public:
    CNotebookLightArt();
    wxAuiTabArt* Clone() override { return new CNotebookLightArt(*this); }
};

} // namespace TARNIX::VWX
