#pragma once

// The stored font settings (VRO::CFont, VRO::CFontsInfo) keep the toolkit's classic numbers:
// style 90 normal, 93 italic, 94 slanted; weight 90 normal, 91 light, 92 bold. The toolkit of
// today weighs fonts from 100 to 900; these turn one form into the other. A number outside
// the classic sets reads as normal.

#include <wx/font.h>

namespace TARNIX::VWX
{

wxFontStyle FontStyleFromSetting(int style);
wxFontWeight FontWeightFromSetting(int weight);
int FontStyleToSetting(wxFontStyle style);
// Light below the normal weight, bold above the medium one, else normal.
int FontWeightToSetting(int weight);

} // namespace TARNIX::VWX
