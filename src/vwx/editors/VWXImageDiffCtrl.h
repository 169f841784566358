#pragma once

// Two pictures side by side under their captions, zoomed together; the image half of the
// difference view.

#include "vcm/VCMString.h"

#include <wx/panel.h>

class wxBoxSizer;
class wxImage;
class wxSplitterWindow;
class wxToolBar;

namespace TARNIX::VWX
{

class CDiffHeaderCtrl;
class CDiffHeaders;
class CImageEditorCtrl;

class CImageDiffCtrl : public wxPanel
{
public:
    enum : int
    {
        CMD_ZOOM_IN = 20333,
        CMD_ZOOM_OUT = 20334,
    };

    explicit CImageDiffCtrl(wxWindow* parent);

    // A null or invalid picture leaves its pane empty, never showing what it showed before.
    void Populate(wxImage* image1, wxImage* image2, const CDiffHeaders& headers);
    void LayoutControls();
    // Puts the sash in the middle and lays the control out.
    void Initialize();
    bool Show(bool show = true) override;
    void AppendToolbarTools(wxToolBar* bar, bool largeIcons);
    wxColour GetBackgroundColour() const { return wxPanel::GetBackgroundColour(); }
    wxWindow* GetWnd() { return this; }

    CImageEditorCtrl* GetLeftImage() const { return m_pLeftImage; }
    CImageEditorCtrl* GetRightImage() const { return m_pRightImage; }
    CDiffHeaderCtrl* GetLeftHeader() const { return m_pLeftHeader; }
    CDiffHeaderCtrl* GetRightHeader() const { return m_pRightHeader; }
    wxSplitterWindow* GetSplitter() const { return m_pSplitter; }

private:
    void CreateControls();
    // The pane's view, made anew when the picture is missing.
    void PopulatePane(CImageEditorCtrl*& view, wxPanel* panel, wxBoxSizer* sizer, wxImage* image);
    void OnSize(wxSizeEvent& event);
    void OnCloseEvt(wxCloseEvent& event);
    void OnZoom(wxCommandEvent& event);
    void OnUpdateZoom(wxUpdateUIEvent& event);

    wxWindow* m_pParent;
    VCM::CString m_strLeftHeader;
    VCM::CString m_strRightHeader;
    CImageEditorCtrl* m_pLeftImage = nullptr;
    CImageEditorCtrl* m_pRightImage = nullptr;
    CDiffHeaderCtrl* m_pLeftHeader = nullptr;
    CDiffHeaderCtrl* m_pRightHeader = nullptr;
    wxPanel* m_pLeftPanel = nullptr;
    wxPanel* m_pRightPanel = nullptr;
    wxBoxSizer* m_pTopSizer = nullptr;
    wxBoxSizer* m_pLeftSizer = nullptr;
    wxBoxSizer* m_pRightSizer = nullptr;
    wxSplitterWindow* m_pSplitter = nullptr;
    wxSize m_oLastSize;
    bool m_bInitialised = false;
};

} // namespace TARNIX::VWX
