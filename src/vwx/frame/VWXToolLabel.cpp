#include "vwx/frame/VWXToolLabel.h"

#include <wx/font.h>
#include <wx/stattext.h>

namespace TARNIX::VWX
{

void FitToolLabel(wxStaticText& label)
{
    // The extent at the label's font is right at once, whatever the toolkit has applied yet.
    const wxSize text = label.GetTextExtent(label.GetLabelText());
    // The toolkit's measure without the least size given last time: a label drawn bold once
    // and light again takes its light width back, rather than keeping the widest it ever was.
    label.SetMinSize(wxDefaultSize);
    label.InvalidateBestSize();
    wxSize size = label.GetBestSize();
    size.IncTo(text + wxSize(label.GetCharWidth() / 2, text.GetHeight() / 8 + 1));
    label.SetMinSize(size);
    label.SetSize(size);
}

int ToolLabelWidth(const wxStaticText& label, const wxFont& font)
{
    int width = 0, height = 0;
    label.GetTextExtent(label.GetLabelText(), &width, &height, nullptr, nullptr, &font);
    int charWidth = 0;
    label.GetTextExtent(L"x", &charWidth, &height, nullptr, nullptr, &font);
    return width + charWidth / 2;
}

} // namespace TARNIX::VWX
