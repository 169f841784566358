/*
 * Translates font styles and weights between the stored classic numbers and the wxWidgets
 * enumerators. Styles survive a round trip, but weights are folded into three stored values, so a
 * finer weight is lost once it has been saved.
 */
#include "vwx/controls/VWXFontStyles.h"

namespace TARNIX::VWX
{

namespace
{
constexpr int SETTING_NORMAL = 90;
constexpr int SETTING_LIGHT = 91;
constexpr int SETTING_BOLD = 92;
constexpr int SETTING_ITALIC = 93;
constexpr int SETTING_SLANT = 94;
} // namespace

wxFontStyle FontStyleFromSetting(int style)
{
    switch (style)
    {
    case SETTING_ITALIC:
        return wxFONTSTYLE_ITALIC;
    case SETTING_SLANT:
        return wxFONTSTYLE_SLANT;
    default:
        return wxFONTSTYLE_NORMAL;
    }
}

wxFontWeight FontWeightFromSetting(int weight)
{
    switch (weight)
    {
    case SETTING_LIGHT:
        return wxFONTWEIGHT_LIGHT;
    case SETTING_BOLD:
        return wxFONTWEIGHT_BOLD;
    default:
        return wxFONTWEIGHT_NORMAL;
    }
}

int FontStyleToSetting(wxFontStyle style)
{
    switch (style)
    {
    case wxFONTSTYLE_ITALIC:
        return SETTING_ITALIC;
    case wxFONTSTYLE_SLANT:
        return SETTING_SLANT;
    default:
        return SETTING_NORMAL;
    }
}

int FontWeightToSetting(int weight)
{
    // Everything from normal to medium is stored as normal: 300 gives 91, 500 gives 90 and 600
    // gives 92.
    if (weight < wxFONTWEIGHT_NORMAL)
        return SETTING_LIGHT;
    if (weight > wxFONTWEIGHT_MEDIUM)
        return SETTING_BOLD;
    return SETTING_NORMAL;
}

} // namespace TARNIX::VWX
