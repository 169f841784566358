#pragma once

// Text labels placed on a tool bar as controls (the captions of the perspective tools, the
// repository bar's " server/repository"). A tool bar gives such a label the size the label
// itself reports; the toolkit's own measure of a label lags behind a font set on it, or
// taken from its parents, until the label has been laid out on screen, and a label given
// less room than its text wraps it onto lines that the bar cuts off.

class wxFont;
class wxStaticText;

namespace TARNIX::VWX
{

// Sizes the label for its whole text on one line at its present font: never smaller than the
// text's extent at that font with room for the label's own padding, nor than the toolkit's
// measure. Call it after every change of the label's text or font.
void FitToolLabel(wxStaticText& label);

// The width FitToolLabel gives the label's text at the font, whichever font it has now.
int ToolLabelWidth(const wxStaticText& label, const wxFont& font);

} // namespace TARNIX::VWX
