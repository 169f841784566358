/*
 * Styles a read-only sample text control and forwards style editing to a dialog registered
 * elsewhere. One SetDetails overload changes just the background, while the other applies a whole
 * display style and refits the height. CStyleDialog holds no state: both its calls look up the
 * runner in the shared services, so a runner registered later is picked up.
 */
#include "vwx/controls/VWXTextPreviewCtrl.h"
#include "vwx/services/VWXServices.h"

#include "vro/VROColours.h"
#include "vwx/controls/VWXFontStyles.h"

namespace TARNIX::VWX
{

CTextPreviewCtrl::CTextPreviewCtrl(wxWindow* parent, const VCM::CString& text,
                                   const wxPoint& position, const wxSize& size)
    : wxTextCtrl(parent, wxID_ANY, text, position, size, wxTE_READONLY | wxTE_RICH | wxTE_CENTRE)
{
}

void CTextPreviewCtrl::SetDetails(const VRO::CColour& colour)
{
    SetBackgroundColour(wxColour(colour.m_nRed, colour.m_nGreen, colour.m_nBlue, 255));
    Refresh();
}

void CTextPreviewCtrl::SetDetails(const VRO::CFontsInfo& style, int pointSize)
{
    const VRO::CColour& text = style.m_tTextColour;
    const VRO::CColour& back = style.m_tBackColour;
    SetForegroundColour(wxColour(text.m_nRed, text.m_nGreen, text.m_nBlue));
    SetBackgroundColour(wxColour(back.m_nRed, back.m_nGreen, back.m_nBlue));
    const wxFont font(wxFontInfo(pointSize)
                          .Style(FontStyleFromSetting(style.m_nStyle))
                          .Weight(FontWeightFromSetting(style.m_nWeight))
                          .Underlined(style.m_bUnderlined)
                          .FaceName(style.m_strFaceName));
    // Must precede the height calculation below, because GetCharHeight measures the control's
    // current font.
    SetFont(font);
    // The rich control keeps its own character attributes: the whole sample takes the style.
    SetStyle(0, GetLastPosition(), wxTextAttr(GetForegroundColour(), GetBackgroundColour(), font));
    // A character height of 16 gives 21 pixels; the minimum size gets the same height so that a
    // sizer layout keeps it.
    const int height = GetCharHeight() + 5;
    SetMinSize(wxSize(GetMinSize().GetWidth(), height));
    SetSize(wxSize(GetSize().GetWidth(), height));
    Refresh(true);
}

namespace
{

CStyleDialog::TRunner& StyleDialogRunner()
{
    return Services().Get<CStyleDialogRunner>().m_fRunner;
}

} // namespace

bool CStyleDialog::IsSet()
{
    return static_cast<bool>(StyleDialogRunner());
}

bool CStyleDialog::Run(wxWindow* parent, const VCM::CString& title, const VCM::CString& sample,
                       VRO::CFontsInfo& style, int pointSize)
{
    const TRunner& runner = StyleDialogRunner();
    // The emptiness test comes first because calling an empty std::function throws
    // std::bad_function_call.
    return runner && runner(parent, title, sample, style, pointSize);
}

} // namespace TARNIX::VWX
