#pragma once

// The merge tool's windows: the merge window (a tool bar above the merge control), and the
// modal dialog that merges three versions of a file into an output file and tells its caller
// whether the result was saved. The dialog asks before it closes: to discard while conflicts
// remain, to save otherwise; a failed save keeps it open with the user's work.

#include "vwm/VWMMergeCtrl.h"
#include "vwx/dialogs/VWXDialog.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/services/VWXServices.h"

#include <wx/panel.h>

#include <memory>

class wxToolBar;

namespace TARNIX::VFH
{
class CReadStream;
}

namespace TARNIX::VWX
{
struct TMergeRequest;
}

namespace TARNIX::VWM
{

class CMergeWnd : public wxPanel
{
public:
    // The tool that shows or hides the original server change of the item being resolved.
    // The merge control has no server change of its own: the host that has one (the resolve
    // page of the changeset dialog) handles it; in the merge tool alone it stays off.
    enum : int
    {
        TOOL_VIEW_ORIGINAL_CHANGE = 20332,
    };

    // withSave: the bar has the Save tool; statusBar: the host's own (may be null).
    CMergeWnd(wxWindow* parent, bool withSave, VWX::CDiffStatusbar* statusBar);
    ~CMergeWnd() override;

    CMergeCtrl* GetMergeCtrl() const { return m_pCtrl; }
    wxToolBar* GetToolBar() const { return m_pToolBar; }
    static void AppendToolbarTools(wxToolBar* toolBar, bool largeImages, bool withSave);

private:
    CMergeCtrl* m_pCtrl = nullptr;
    wxToolBar* m_pToolBar = nullptr;
};

class CMergeFrame : public VWX::CDialog
{
public:
    // The streams are read whole here and stay the caller's.
    CMergeFrame(wxWindow* parent, VFH::CReadStream* base, VFH::CReadStream* file1,
                VFH::CReadStream* file2, const VCM::CString& outputPath,
                const VDB::TMIMERecord& type, const CMergeHeaders& headers, bool largeToolBar);
    ~CMergeFrame() override;

    bool Show(bool show = true) override;
    bool IsSaved() const;
    CMergeWnd* GetMergeWnd() const { return m_pWnd; }
    CMergeData& GetMergeData() { return *m_pData; }
    VWX::CDiffStatusbar* GetStatusBar() const { return m_pStatusBar; }

    // The maker of the connection proxy's built-in merge: runs the dialog modally.
    static bool Make(const VWX::TMergeRequest& request);

private:
    void OnFileExit(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    std::unique_ptr<CMergeData> m_pData;
    CMergeWnd* m_pWnd = nullptr;
    VWX::CDiffStatusbar* m_pStatusBar = nullptr;
    VWX::CDlgConfig m_oConfig;
    [[maybe_unused]] bool m_bLargeToolBar;
};

// Registers the merge maker (CViewMakers::m_fMerge).
void InstallMergeTool(VWX::CServices& services);
// Registers the merge window and model the resolve dialog embeds (VWXEmbeddedMerge.h).
void InstallResolveMerge(VWX::CServices& services);

} // namespace TARNIX::VWM
