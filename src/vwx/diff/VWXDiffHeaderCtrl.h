#pragma once

// The strips round the side-by-side views: the caption above a pane naming the file shown in
// it (the image diff uses it too), and the summary strip beside the panes that shows the whole
// text at once, one coloured bar per run of changed rows (a click goes to the row there).

#include "vwx/controls/VWXTextCtrl.h"
#include "vwx/diff/VWXDiffData.h"

#include <wx/panel.h>

#include <vector>

class wxStaticText;

namespace TARNIX::VRO
{
class CColour;
} // namespace TARNIX::VRO

namespace TARNIX::VWX
{

class CDiffTextCtrlParent;

class CDiffHeaderCtrl : public wxPanel
{
public:
    CDiffHeaderCtrl(wxWindow* parent, const VCM::CString& label);
    ~CDiffHeaderCtrl() override;

    // The caption.
    void SetLabel(const wxString& label) override;
    wxString GetLabel() const override;
    // Caption and margin on the colour.
    void SetColour(const VRO::CColour& colour);

    wxStaticText* GetText() const { return m_pText; }

private:
    wxStaticText* m_pText;
};

class CDiffSummaryCtrl : public CSummaryCtrl
{
public:
    CDiffSummaryCtrl(wxWindow* parent, CDiffTextCtrlParent* view);
    ~CDiffSummaryCtrl() override;

    void OnPaint(wxPaintEvent& event) override;
    // Paints the strip as it shows at that size.
    void PaintSummary(wxDC& dc, const wxSize& size);
    // Selects the view's brush of a status; other values leave the brush.
    void SetColours(wxDC& dc, TLineStatus status);

private:
    void DrawPending(wxDC& dc, int width);

    CDiffTextCtrlParent* m_pView;
    std::vector<TLineStatus> m_aPending; // statuses of the pixel rows of the current bar
    unsigned m_nPendingStart = 0;        // pixel row where the bar starts
};

} // namespace TARNIX::VWX
