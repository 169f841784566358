#include "vwx/frame/VWXToolLabel.h"

#include <wx/stattext.h>

namespace TARNIX::VWX
{

void FitToolLabel(wxStaticText& label)
{
    // The extent at the label's font is right at once, whatever the toolkit has applied yet.
    const wxSize text = label.GetTextExtent(label.GetLabelText());
    wxSize size = label.GetBestSize();
    size.IncTo(text + wxSize(label.GetCharWidth() / 2, text.GetHeight() / 8 + 1));
    label.SetMinSize(size);
    label.SetSize(size);
}

} // namespace TARNIX::VWX
