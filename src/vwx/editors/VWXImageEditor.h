#pragma once

// The image view: one picture in a scrolled window with stepwise zoom, drawn centred while it
// is smaller than the window. Zoom steps run from 0 to 8; the picture is shown at its own
// size times 2^(step - 4), scaled afresh from the picture given, so step 4 is always its own
// size. A zoom is offered only while it gives a picture of at least one pixel each way and at
// most TImageProbe::MAX_PIXELS, and never without a valid picture.
//
// The image editor window shows one view under its tool bar (Zoom In, Zoom Out); the image
// diff control has two of them. Nothing here changes or saves a picture.

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/toolbar.h>

namespace TARNIX::VWX
{

class CImageEditorCtrl : public wxScrolledWindow
{
public:
    enum : int
    {
        CMD_ZOOM_IN = 20333,
        CMD_ZOOM_OUT = 20334,
        CMD_CLOSE = 20107,
        OWN_SIZE_STEP = 4,
        MAX_STEP = 8,
    };

    explicit CImageEditorCtrl(wxWindow* parent);

    // Shows the picture at its own size (an invalid one leaves what was shown); the zoom step
    // returns to 4 in both cases. Always true.
    bool Populate(wxImage* image);
    bool EnableZoomIn() const;
    bool EnableZoomOut() const;
    int GetZoomStep() const { return m_nStep; }
    const wxBitmap& GetBitmap() const { return m_oBitmap; }
    // The picture's size at a zoom step.
    wxSize GetSizeAt(int step) const;
    void OnZoomIn(wxCommandEvent& event);
    void OnZoomOut(wxCommandEvent& event);
    void AppendToolbarTools(wxToolBar* toolbar, bool largeIcons);
    // Draws what the window shows into a device context prepared for the scroll position.
    void Draw(wxDC& dc);

private:
    void ZoomTo(int step);
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnIdle(wxIdleEvent& event);
    void OnUpdateZoomIn(wxUpdateUIEvent& event);
    void OnUpdateZoomOut(wxUpdateUIEvent& event);

    wxBitmap m_oBitmap;          // the picture at the current step; invalid: none
    wxImage m_oImage;            // the picture as given; every step scales from it
    int m_nStep = OWN_SIZE_STEP; // 0..MAX_STEP
    bool m_bScrollSet = false;   // the scroll range fits the current bitmap
    bool m_bSizeChanged = true;  // a size event waits for idle time
    wxSize m_oAdjustedClient;    // the client size the scroll bars were last fitted to

    wxDECLARE_EVENT_TABLE();
};

class CImageEditorToolbar : public wxToolBar
{
public:
    // handler: where the tools' commands go; null: the view.
    CImageEditorToolbar(wxWindow* parent, CImageEditorCtrl* ctrl, bool largeIcons,
                        wxEvtHandler* handler);
    bool ProcessEvent(wxEvent& event) override;

private:
    CImageEditorCtrl* m_pCtrl; // not owned
    wxEvtHandler* m_pHandler;  // not owned; may be null
};

class CImageEditorWnd : public wxPanel
{
public:
    CImageEditorWnd(wxWindow* parent, wxImage* image, bool largeIcons);
    virtual wxWindow* GetWxWnd() { return this; }
    CImageEditorCtrl* GetCtrl() const { return m_pCtrl; }
    CImageEditorToolbar* GetToolbar() const { return m_pToolbar; }

private:
    void OnExit(wxCommandEvent& event);

    CImageEditorCtrl* m_pCtrl = nullptr;       // child
    CImageEditorToolbar* m_pToolbar = nullptr; // child

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(CImageEditorWnd);
    wxDECLARE_EVENT_TABLE();
    CImageEditorWnd() {}
};

} // namespace TARNIX::VWX
