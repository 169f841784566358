#pragma once

// Makers of the windows that the program's own editor, diff, merge and project-item parts
// supply, a group of the program's services (VWXServices.h). The perspectives and the
// connection proxy open those windows only through the maker filled here; the part that brings
// a window fills its maker once at start-up. With
// no maker registered nothing is made: the caller warns (through the connection proxy when it
// has one, else in the log) and opens nothing.
//
// A maker makes the window and hands it over; the perspective then shows it (an editor by the
// floating option of editors, a diff view by that of difference windows). Streams given to a
// maker are read before it returns and stay the caller's.

#include "vcm/VCMDiffHeaders.h"
#include "vcm/VCMEncoding.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMRefCounted.h"
#include "vcm/VCMString.h"
#include "vrm/VRMPerspectivePtr.h"

#include <functional>

class wxWindow;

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
namespace TARNIX::VRW
{
class CWorkspace;
}

namespace TARNIX::VWX
{

class CMappingNodeFactory;
class CReposNodeFactory;
class IScriptSource;
class IWndDetail;

// What an editor is opened on: a file (of a workspace, or a temporary copy of a revision), a
// new text in an encoding, or a given text.
struct TEditorRequest
{
    enum TForm : int
    {
        FORM_FILE = 0, // m_pProxy, m_strTitle, m_strTip (the file's path), m_pType, m_bFlag
                       // (editable), m_oWorkspace, m_oPath, m_pFactory
        FORM_NEW = 1,  // m_strTitle, m_strTip, m_eEncoding, m_bFlag
        FORM_TEXT = 2, // m_strTitle (the text), m_strTip
    };

    TForm m_eForm = FORM_FILE;
    wxWindow* m_pParent = nullptr;  // where the window is made
    CPerspectivePtr m_oPerspective; // the perspective that shows it
    VRM::IConnectionProxyBase* m_pProxy = nullptr;
    VCM::CString m_strTitle;
    VCM::CString m_strTip;
    const VDB::TMIMERecord* m_pType = nullptr; // the file's type (FORM_FILE)
    VFH::TEncoding m_eEncoding = VFH::ENC_UTF8;
    bool m_bFlag = false;
    bool m_bSmallToolbar = true; // the main window shows small tool-bar images
    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace;
    VCM::CFilePath m_oPath; // the file's path inside the workspace
    CMappingNodeFactory* m_pFactory = nullptr;
    // FORM_FILE: once open, the editor moves to m_nLine (from 1; 0 stays at the top) and finds
    // m_strFind from there (empty: finds nothing).
    VCM::CString m_strFind;
    unsigned int m_nLine = 0;
};

// The two sides of a difference view.
struct TDiffRequest
{
    wxWindow* m_pParent = nullptr;
    VRM::IConnectionProxyBase* m_pProxy = nullptr;
    VFH::CReadStream* m_pLeft = nullptr;
    VCM::CString m_strLeftName;
    VFH::CReadStream* m_pRight = nullptr;
    VCM::CString m_strRightName;
    const VDB::TMIMERecord* m_pLeftType = nullptr;
    const VDB::TMIMERecord* m_pRightType = nullptr;
    CDiffHeaders m_oHeaders;
    bool m_bSmallToolbar = true;
    // 0: the view opens at the first difference; else scrolled to this line (the line an
    // IDiffTopLine of the view shown before gives).
    unsigned int m_nTopLine = 0;
};

// A three-way merge shown modally; the maker answers whether the merged result was saved to
// the output path. The maker reads the three inputs into its window, then calls
// m_fInputsRead (when set) before it shows the window, and m_fClosed (when set) once the
// window is closed: the caller closes the inputs and gives the workspace database back
// in between.
struct TMergeRequest
{
    wxWindow* m_pParent = nullptr;
    VFH::CReadStream* m_pBase = nullptr;
    VFH::CReadStream* m_pFirst = nullptr;
    VFH::CReadStream* m_pSecond = nullptr;
    VCM::CString m_strOutput;
    const VDB::TMIMERecord* m_pType = nullptr;
    VCM::CString m_strTitle;
    VCM::CString m_strFirstHeader;
    VCM::CString m_strSecondHeader;
    bool m_bLargeToolbar = false;
    std::function<void()> m_fInputsRead; // the inputs are no longer read; may be empty
    std::function<void()> m_fClosed;     // the window is closed; may be empty
};

class CViewMakers
{
public:
    using TEditorMaker = std::function<IWndDetail*(const TEditorRequest&)>;
    using TDiffMaker = std::function<IWndDetail*(const TDiffRequest&)>;
    using TMergeMaker = std::function<bool(const TMergeRequest&)>;
    // type: IWndDetail::WND_STREAM_TYPE_LIST or WND_STREAM_TYPE_CHART; the maker also runs
    // the new view's initialisation.
    using TProjectItemMaker =
        std::function<IWndDetail*(wxWindow* parent, CPerspectivePtr, int type)>;
    // Refreshes a workspace's view after one of its files changed state outside it (the
    // editor's check-out on typing); registered by whoever brings the workspace view.
    using TWorkspaceRefresher = std::function<void(CMappingNodeFactory*)>;
    // The editor of a server script (VWXScriptSource.h); the source is not owned and outlives
    // the window.
    using TScriptEditorMaker =
        std::function<IWndDetail*(wxWindow* parent, CPerspectivePtr, IScriptSource*)>;
    // The stream compare view of two sides of a repository, each described by its header
    // string ("<stream>[`<folder>][^<changeset>]"); registered by the compare tool.
    using TComparePanelMaker =
        std::function<IWndDetail*(wxWindow* parent, CPerspectivePtr, CReposNodeFactory* factory,
                                  const VCM::CString& left, const VCM::CString& right)>;

    // An empty function: no maker.
    TEditorMaker m_fEditor;
    TDiffMaker m_fDiff;
    TMergeMaker m_fMerge;
    TProjectItemMaker m_fProjectItems;
    TWorkspaceRefresher m_fWorkspaceRefresher;
    TScriptEditorMaker m_fScriptEditor;
    TComparePanelMaker m_fComparePanel;

    // The warnings of a missing maker, and who shows them: the proxy when given, else the log.
    static constexpr const wchar_t* NO_EDITOR = L"The built-in editor is not available.";
    static constexpr const wchar_t* NO_DIFF = L"The built-in difference view is not available.";
    static constexpr const wchar_t* NO_MERGE = L"The built-in resolve tool is not available.";
    static constexpr const wchar_t* NO_PROJECT_ITEMS = L"The project item views are not available.";
    static void WarnMissing(VRM::IConnectionProxyBase* proxy, const wchar_t* text);
};

} // namespace TARNIX::VWX
