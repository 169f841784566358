#pragma once

// The window through which the program shows the differences of two revisions of a file: a
// view (type Diff) a perspective hosts as a page or floating window. It shows the image diff
// window when both contents are pictures, else the text diff window, each a tool bar above
// its control; CDiff::Make is the maker registered for the rest of the program
// (VWXViewMakers.h).

#include "vcm/VCMString.h"
#include "vwx/perspectives/VWXWndDetail.h"
#include "vwx/services/VWXAcceleratedView.h"
#include "vwx/services/VWXDiffTopLine.h"

#include <wx/accel.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/toolbar.h>

class wxBoxSizer;

namespace TARNIX::VDB
{
class TMIMERecord;
}
namespace TARNIX::VFH
{
class CReadStream;
}
namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VWX
{

class CDiffHeaders;
class CImageDiffCtrl;
class CTextDiffCtrl;
struct TDiffRequest;

// The tool bar of a diff window: the control adds its tools; their commands and updates go
// to the control.
class CToolbar : public wxToolBar
{
public:
    CToolbar(wxWindow* parent, CTextDiffCtrl* ctrl, bool largeIcons);
    CToolbar(wxWindow* parent, CImageDiffCtrl* ctrl, bool largeIcons);

    bool ProcessEvent(wxEvent& event) override;

private:
    CTextDiffCtrl* m_pTextCtrl = nullptr;
    CImageDiffCtrl* m_pImageCtrl = nullptr;
};

class CImageDiffWnd : public wxPanel
{
public:
    CImageDiffWnd(wxWindow* parent, wxImage* image1, wxImage* image2, const CDiffHeaders& headers,
                  bool large);

    void Populate(wxImage* image1, wxImage* image2, const CDiffHeaders& headers);
    bool Show(bool show = true) override;

    CImageDiffCtrl* GetCtrl() const { return m_pCtrl; }
    CToolbar* GetToolBar() const { return m_pToolBar; }

private:
    CImageDiffCtrl* m_pCtrl = nullptr;
    CToolbar* m_pToolBar = nullptr;
    bool m_bLarge;
};

class CTextDiffWnd : public wxPanel
{
public:
    CTextDiffWnd(wxWindow* parent, VRM::IConnectionProxyBase* proxy, VFH::CReadStream* stream1,
                 const VCM::CString& name1, VFH::CReadStream* stream2, const VCM::CString& name2,
                 const VDB::TMIMERecord& mime1, const VDB::TMIMERecord& mime2,
                 const CDiffHeaders& headers, bool large, unsigned int topLine);

    void Populate(VRM::IConnectionProxyBase* proxy, VFH::CReadStream* stream1,
                  const VCM::CString& name1, VFH::CReadStream* stream2, const VCM::CString& name2,
                  const VDB::TMIMERecord& mime1, const VDB::TMIMERecord& mime2,
                  const CDiffHeaders& headers, unsigned int topLine);
    wxVector<wxAcceleratorEntry> GetAcceleratorEntries() const;
    void EnsureLinesVisible(unsigned int first, unsigned int count);
    void ShowPrevChanges();
    void ShowNextChanges();
    int GetTopLine() const;

    CTextDiffCtrl* GetCtrl() const { return m_pCtrl; }
    CToolbar* GetToolBar() const { return m_pToolBar; }

private:
    CTextDiffCtrl* m_pCtrl = nullptr;
    CToolbar* m_pToolBar = nullptr;
    bool m_bLarge;
};

class CDiff : public wxPanel, public IWndDetail, public IAcceleratedView, public IDiffTopLine
{
public:
    // Commands the changeset dialog and the history send.
    enum TCommand : int
    {
        CMD_SHOW_PREV_CHANGES = 20324,
        CMD_SHOW_NEXT_CHANGES = 20325,
    };

    CDiff(wxWindow* parent, bool largeIcons);
    CDiff(wxWindow* parent, VRM::IConnectionProxyBase* proxy, VFH::CReadStream* stream1,
          const VCM::CString& name1, VFH::CReadStream* stream2, const VCM::CString& name2,
          const VDB::TMIMERecord& type1, const VDB::TMIMERecord& type2, const CDiffHeaders& headers,
          bool largeIcons, unsigned int topLine);

    // The maker registered with CViewMakers.
    static IWndDetail* Make(const TDiffRequest& request);

    // Each side is a local file by name, or the stream when the name is empty.
    void Populate(VRM::IConnectionProxyBase* proxy, VFH::CReadStream* stream1,
                  const VCM::CString& name1, VFH::CReadStream* stream2, const VCM::CString& name2,
                  const VDB::TMIMERecord& type1, const VDB::TMIMERecord& type2,
                  const CDiffHeaders& headers, unsigned int topLine);

    bool Show(bool show = true) override;
    wxWindow* GetWxWnd() override { return this; }
    void Populate() override {}

    wxVector<wxAcceleratorEntry> GetAcceleratorEntries() const override;
    void EnsureLinesVisible(unsigned int first, unsigned int count);
    unsigned GetTopLine() const override;
    CTextDiffWnd* GetTextDiffWnd() const { return m_pTextWnd; }
    CImageDiffWnd* GetImageDiffWnd() const { return m_pImageWnd; }

    // Whether the contents are pictures: the first side tried decides; the other side that is
    // no picture becomes a null image. A picture is one whose header gives a listed format
    // and a size inside the bound, so that nothing declaring a huge size is decoded. Streams
    // are read from their start and left rewound for the text diff.
    static bool ImageCheck(VFH::CReadStream* stream1, const VCM::CString& name1,
                           VFH::CReadStream* stream2, const VCM::CString& name2, wxImage& image1,
                           wxImage& image2);
    // A new file in the program's private temporary folder holding the stream's bytes.
    static void CreateTempFile(VFH::CReadStream* stream, VCM::CString& path);

private:
    void OnShowPrevChanges(wxCommandEvent& event);
    void OnShowNextChanges(wxCommandEvent& event);
    // A command a window showing this view hands it (its keys, its tools) goes on to the
    // control that carries it out; commands from inside the view pass by.
    void OnForwardedCommand(wxEvent& event);

    CTextDiffWnd* m_pTextWnd = nullptr;
    CImageDiffWnd* m_pImageWnd = nullptr;
    wxBoxSizer* m_pSizer = nullptr;
    bool m_bLargeIcons;
    bool m_bForwarding = false; // a command is being handed to the control
};

} // namespace TARNIX::VWX
