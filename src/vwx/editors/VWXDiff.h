#pragma once

// The window through which the program shows the differences of two revisions of a file: a
// view (type Diff) a perspective hosts as a page or floating window. It shows the text diff
// window, a tool bar above the text diff control; CDiff::Make is the maker registered for
// the rest of the program (VWXViewMakers.h).

#include "vcm/VCMString.h"
#include "vwx/VWXWndDetail.h"

#include <wx/accel.h>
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
class CTextDiffCtrl;
struct TDiffRequest;

// The tool bar of a diff window: the control adds its tools; their commands and updates go
// to the control.
class CToolbar : public wxToolBar
{
public:
    CToolbar(wxWindow* parent, CTextDiffCtrl* ctrl, bool largeIcons);

    bool ProcessEvent(wxEvent& event) override;

private:
    CTextDiffCtrl* m_pTextCtrl;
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

class CDiff : public wxPanel, public IWndDetail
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

    wxVector<wxAcceleratorEntry> GetAcceleratorEntries() const;
    void EnsureLinesVisible(unsigned int first, unsigned int count);
    unsigned GetTopLine() const;
    CTextDiffWnd* GetTextDiffWnd() const { return m_pTextWnd; }

private:
    void OnShowPrevChanges(wxCommandEvent& event);
    void OnShowNextChanges(wxCommandEvent& event);

    CTextDiffWnd* m_pTextWnd = nullptr;
    wxBoxSizer* m_pSizer = nullptr;
    bool m_bLargeIcons;
};

} // namespace TARNIX::VWX
