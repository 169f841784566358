/*
 * Shows two streams side by side as compare trees, with an optional difference pane below them. A
 * header edit, a browse or a refresh runs RefreshCompare, which copies the header texts into the
 * two sides, loads them through LoadSide and lets ProcessTreeData build the trees. Selecting a
 * modified file goes through OnItemSelected to PopulateDiffWnd, while the menu commands open a
 * separate difference window or a viewer. These paths fetch revisions as temporary files, and each
 * path decides whether to delete them or leave them for a reader. The load-failed flags outlive a
 * refresh, because the toolbar toggles rebuild the trees without loading again.
 */
#include "VWCComparePanel.h"

#include "vcm/VCMDiffHeaders.h"
#include "vdb/VDBMIMETable.h"
#include "vfh/VFHFileReadStream.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposViewProxy.h"
#include "vwc/VWCCompareTreeHeader.h"
#include "vwc/VWCCompareWnd.h"
#include "vwc/VWCOptions.h"
#include "vwccore/VWCStreamData.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/controls/VWXImageId.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/perspectives/VWXFloatingFrame.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwxeditors/VWXDiff.h"

#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

namespace TARNIX::VWC
{

namespace
{

constexpr const wchar_t* kSettings = L"Stream Comparer";
constexpr const wchar_t* kShowDiff = L"ShowDiff";
constexpr const wchar_t* kShowFolders = L"ShowFolders";
// Open flags for files whose type is not binary; binary files are opened with 0 instead.
constexpr unsigned short kTextOpenFlags = 9;

// Accepts an empty name or a file that does not exist, so failure paths can call it without
// knowing how far a fetch got.
void RemoveFile(const VCM::CString& file)
{
    if (!file.empty() && wxFileName::FileExists(file))
        wxRemoveFile(file);
}

// Null when the side is null or has no repository proxy, so callers that use the connection
// directly test it first.
VRM::IConnectionProxyBase* ConnectionOf(IData* side)
{
    VRO::CReposViewProxy* repos = side ? side->GetReposProxy() : nullptr;
    return repos ? repos->GetConnection() : nullptr;
}

} // namespace

// The text-enter entry takes every control ID, so EnterPressed has to sort out which header the
// event came from. The update entries keep the tools enabled or disabled as the state of the sides
// changes.
wxBEGIN_EVENT_TABLE(CComparePanel, wxPanel) EVT_BUTTON(CMD_COMPARE_LEFT_HEADER,
                                                       CComparePanel::ButtonClick)
    EVT_BUTTON(CMD_COMPARE_RIGHT_HEADER,
               CComparePanel::ButtonClick) EVT_MENU(CMD_COMPARE_REFRESH, CComparePanel::OnRefresh)
        EVT_UPDATE_UI(CMD_COMPARE_REFRESH,
                      CComparePanel::OnUpdateCanRefresh) EVT_MENU(CMD_COMPARE_OPTIONS,
                                                                  CComparePanel::OnOptions)
            EVT_UPDATE_UI(CMD_COMPARE_OPTIONS,
                          CComparePanel::OnUpdateTrue) EVT_UPDATE_UI(CMD_COMPARE_SHOW_DIFF,
                                                                     CComparePanel::OnUpdateTrue)
                EVT_UPDATE_UI(CMD_COMPARE_FOLDERS, CComparePanel::OnUpdateTrue)
                    EVT_UPDATE_UI(CMD_COMPARE_MATCHING, CComparePanel::OnUpdateTrue)
                        EVT_MENU(CMD_COMPARE_SHOW_DIFF,
                                 CComparePanel::OnShowDiff) EVT_MENU(CMD_COMPARE_FOLDERS,
                                                                     CComparePanel::OnShowFolders)
                            EVT_MENU(CMD_COMPARE_MATCHING, CComparePanel::OnShowMatchingFiles)
                                EVT_UPDATE_UI(CMD_COMPARE_LEFT_HEADER,
                                              CComparePanel::OnUpdateSelection)
                                    EVT_UPDATE_UI(CMD_COMPARE_RIGHT_HEADER,
                                                  CComparePanel::OnUpdateSelection)
                                        EVT_MENU(CMD_COMPARE_DIFF, CComparePanel::OnDiff)
                                            EVT_MENU(CMD_COMPARE_LEFT_FILE, CComparePanel::OnView)
                                                EVT_MENU(CMD_COMPARE_RIGHT_FILE,
                                                         CComparePanel::OnView)
                                                    EVT_TEXT_ENTER(wxID_ANY,
                                                                   CComparePanel::EnterPressed)
                                                        wxEND_EVENT_TABLE()

                                                            CComparePanel::CComparePanel(
                                                                wxWindow* parent,
                                                                VWX::CPerspectivePtr perspective,
                                                                IData* left, IData* right)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE),
      IWndDetail(perspective, WND_STREAM_COMPARE, false), m_oConfig(kSettings, 0, 0),
      m_oPerspective(perspective), m_pLeftData(left), m_pRightData(right)
{
    // Both settings are read before the controls are made: the toolbar's check marks and the flat
    // mode of the trees below start from them.
    m_oConfig.Read(kShowDiff, &m_bShowDiff);
    m_oConfig.Read(kShowFolders, &m_bShowFolders);

    VWX::CFrameBase* frame = wxGetApp().GetFrame();
    // One flag picks the size of the whole toolbar: 24 by 24 pixels when large, 16 by 16
    // otherwise. Without a main frame it is small.
    const bool large = frame && frame->GetToolbarStatus() == 1;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_pToolBar = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                               wxTB_HORIZONTAL | wxTB_FLAT);
    m_pToolBar->SetToolBitmapSize(large ? wxSize(24, 24) : wxSize(16, 16));
    // Without a frame there is no image source, so a blank bitmap of the matching size keeps the
    // tool in place.
    auto bitmap = [&](int image, bool disabled)
    {
        if (!frame)
            return wxBitmap(large ? 24 : 16, large ? 24 : 16);
        const auto id = static_cast<VWX::ETBImageId>(image);
        if (large)
            return disabled ? frame->GetBigToolbarDisabledBitmap(id)
                            : frame->GetBigToolbarBitmap(id);
        return disabled ? frame->GetToolbarDisabledBitmap(id) : frame->GetToolbarBitmap(id);
    };
    // Adds a toggle tool and sets its starting state, so that the button agrees with the setting
    // it stands for.
    auto check = [&](int id, int image, const wchar_t* shortHelp, const wchar_t* longHelp, bool on)
    {
        m_pToolBar->AddTool(id, wxString(), bitmap(image, false), bitmap(image, true), wxITEM_CHECK,
                            shortHelp, longHelp);
        m_pToolBar->ToggleTool(id, on);
    };
    VWX::CPerspective::AddTBTool(m_pToolBar, CMD_COMPARE_REFRESH, !large,
                                 static_cast<VWX::ETBImageId>(40), L"Refresh Trees",
                                 L"This activates the compares of the streams");
    m_pToolBar->AddSeparator();
    check(CMD_COMPARE_SHOW_DIFF, 30, L"Show/Hide the Diff Window",
          L"Toggles whether the diff window is shown when a file difference is selected",
          m_bShowDiff);
    m_pToolBar->AddSeparator();
    check(CMD_COMPARE_FOLDERS, 49, L"Show/Hide the Folders",
          L"Toggles whether to show the file folders", m_bShowFolders);
    m_pToolBar->AddSeparator();
    VRO::COptionsConfig options;
    // This toggle has no member of its own. Its state is one bit of the shared compare list
    // options, which OnShowMatchingFiles changes.
    check(CMD_COMPARE_MATCHING, 65, L"Show/Hide Matching Items",
          L"Toggles whether to display matching items (files & folders which are identical)",
          (options.GetCompareListOptions() & SHOW_MATCHING) != 0);
    m_pToolBar->AddSeparator();
    VWX::CPerspective::AddTBTool(m_pToolBar, CMD_COMPARE_OPTIONS, !large,
                                 static_cast<VWX::ETBImageId>(14), L"Options",
                                 L"This launches the options dialog");
    m_pToolBar->Realize();
    sizer->Add(m_pToolBar, 0, wxEXPAND);

    // A missing side still gets a header, with empty text and browsing turned off.
    m_pLeftHeader = new CCompareTreeHeader(this, left && left->CanBrowse(),
                                           left ? left->GetHeaderString() : VCM::CString(),
                                           CMD_COMPARE_LEFT_HEADER);
    m_pRightHeader = new CCompareTreeHeader(this, right && right->CanBrowse(),
                                            right ? right->GetHeaderString() : VCM::CString(),
                                            CMD_COMPARE_RIGHT_HEADER);
    auto* headers = new wxBoxSizer(wxHORIZONTAL);
    headers->Add(m_pLeftHeader, 1, wxEXPAND | wxLEFT, 5);
    headers->Add(m_pRightHeader, 1, wxEXPAND | wxLEFT | wxRIGHT, 5);
    sizer->Add(headers, 0, wxEXPAND);

    m_pSplitter =
        new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, L"splitter");
    m_pCompareWnd = new CCompareWnd(m_pSplitter, this);
    // Flat mode is the opposite of showing folders, so the setting is negated here and again in
    // OnShowFolders.
    m_pCompareWnd->SetFlatMode(!m_bShowFolders);
    m_pDiffWnd = new VWX::CDiff(m_pSplitter, large);
    m_pDiffWnd->Hide();
    // The splitter starts with the trees alone. The difference pane exists but stays hidden until
    // OnItemSelected splits the window.
    m_pSplitter->Initialize(m_pCompareWnd);
    // A minimum above zero also stops the user from closing a pane by dragging the sash to the
    // edge, which would unsplit the window.
    m_pSplitter->SetMinimumPaneSize(20);
    sizer->Add(m_pSplitter, 1, wxEXPAND | wxALL, 5);
    SetSizer(sizer);
    Layout();
}

CComparePanel::~CComparePanel()
{
    // The panel owns both sides passed to its constructor, so the caller must not delete them.
    // Either may be null.
    delete m_pLeftData;
    delete m_pRightData;
}

void CComparePanel::Populate()
{
    VRO::COptionsConfig options;
    // With auto-load on, one described side is enough to start loading; with it off, both must be
    // described.
    RefreshCompare(!options.GetCompareAutoLoad());
}

bool CComparePanel::IsDiffShown() const
{
    return m_pSplitter->IsSplit();
}

// Loads one side under its own progress display and tells the user when that fails. Returns true
// only for a load that succeeded and was not cancelled; side must not be null.
bool CComparePanel::LoadSide(IData* side)
{
    bool loaded = false;
    bool cancelled = false;
    {
        VWX::CServerProgressScope progress(ConnectionOf(side), LOADING);
        try
        {
            loaded = side->OnRefresh();
        }
        catch (VRM::EProgressCancel&)
        {
            cancelled = true;
        }
        catch (EBaseException&)
        {
            loaded = false;
        }
        // The flag has to be read while progress still exists. It also catches a cancel that did
        // not arrive as an exception, so a load that reported success still counts as cancelled.
        cancelled |= progress.WasCancelled();
    }
    if (loaded && !cancelled)
        return true;
    VCM::CString text;
    text.Format(cancelled ? L"Loading \"%s\" was cancelled; its files are not shown."
                          : L"\"%s\" could not be loaded; its files are not shown.",
                side->GetHeaderString());
    // Shown after the block above, when the progress display has already ended.
    wxGetApp().DisplayMessage(text, wxOK | wxICON_WARNING | wxCENTRE, this, VCM::CString(),
                              VCM::CString());
    return false;
}

void CComparePanel::RefreshCompare(bool requireBoth)
{
    if (!m_pLeftData || !m_pRightData)
        return;
    // The header controls hold the text the user sees, so it is copied into the sides before they
    // are asked whether they can refresh.
    m_pLeftData->SetHeaderString(m_pLeftHeader->GetHeader());
    m_pRightData->SetHeaderString(m_pRightHeader->GetHeader());
    const bool left = m_pLeftData->CanRefresh(), right = m_pRightData->CanRefresh();
    // Suppose only the left side is described. With requireBoth true nothing happens and the
    // present trees stay; with false the left side is loaded, and ProcessTreeData clears the trees
    // and waits for the right.
    if (requireBoth ? !(left && right) : !(left || right))
        return;
    // A side not described loads nothing and has not failed.
    m_bLeftFailed = left && !LoadSide(m_pLeftData);
    // The right side is loaded even when the left one failed, so each failing side gets its own
    // message.
    m_bRightFailed = right && !LoadSide(m_pRightData);
    ProcessTreeData();
}

void CComparePanel::ProcessTreeData()
{
    // Clearing comes before the early returns below, so a failed or half-described comparison
    // shows empty trees instead of the previous result. Passing null next closes the difference
    // pane, whose file is no longer selected.
    m_pCompareWnd->ResetTrees();
    OnItemSelected(nullptr);
    // A side whose load failed gives no trees until a load succeeds: what it holds is not what
    // the server has.
    if (m_bLeftFailed || m_bRightFailed)
        return;
    // Against a side not yet described every file would show as added: the trees wait for both.
    if (!m_pLeftData->CanRefresh() || !m_pRightData->CanRefresh())
        return;
    CDataManager manager;
    manager.CreateTrees(m_pLeftData->GetData(), m_pRightData->GetData(), m_pCompareWnd);
}

// Decides whether the difference pane is visible. Null stands for no selection; folders and
// entries that are not of the modified type close the pane as well.
void CComparePanel::OnItemSelected(CCompareTreeData* data)
{
    const bool show =
        m_bShowDiff && data && !data->m_bFolder && data->m_eType == CCompareTree::TYPE_MODIFIED;
    if (show)
    {
        // When the pane is already open only its content changes, so the sash stays where the user
        // put it. Position 0 splits the window in half.
        if (!m_pSplitter->IsSplit())
            m_pSplitter->SplitHorizontally(m_pCompareWnd, m_pDiffWnd, 0);
        PopulateDiffWnd();
    }
    else if (m_pSplitter->IsSplit())
        m_pSplitter->Unsplit(m_pDiffWnd);
}

// Fetches the selected pair as temporary files. On true the caller has both files and must see to
// their removal; on false both have been removed. The paths are changed too, since GetFileInfo may
// put the side's folder in front.
bool CComparePanel::FetchBoth(int& leftIndex, VCM::CFilePath& leftPath, VCM::CString& leftFile,
                              VDB::TMIMERecord& leftType, VCM::CString& leftHeader, int& rightIndex,
                              VCM::CFilePath& rightPath, VCM::CString& rightFile,
                              VDB::TMIMERecord& rightType, VCM::CString& rightHeader)
{
    bool left = false, right = false;
    VWX::CServerProgressScope progress(ConnectionOf(m_pLeftData), LOADING);
    try
    {
        left = m_pLeftData->GetFileInfo(leftIndex, leftPath, leftFile, leftType, leftHeader);
        // The right side is not asked once the left one has failed, which saves a server call
        // whose result would be thrown away.
        right = left &&
                m_pRightData->GetFileInfo(rightIndex, rightPath, rightFile, rightType, rightHeader);
    }
    catch (VRM::EProgressCancel&)
    {
    }
    catch (EBaseException&)
    {
    }
    // The cancel check covers the case where both calls returned true although the user had
    // pressed Cancel.
    if (left && right && !progress.WasCancelled())
        return true;
    // Nothing is left behind of a pair that did not come whole.
    RemoveFile(leftFile);
    RemoveFile(rightFile);
    return false;
}

void CComparePanel::PopulateDiffWnd()
{
    int leftIndex = -1, rightIndex = -1;
    VCM::CFilePath leftPath, rightPath;
    // This runs on a mere change of selection, so a missing selection or failed fetch ends it
    // without a message; OnDiff, an explicit command, reports a failed fetch.
    if (!m_pCompareWnd->GetSelectedFiles(leftIndex, leftPath, rightIndex, rightPath))
        return;
    VCM::CString leftFile, rightFile, leftHeader, rightHeader;
    VDB::TMIMERecord leftType, rightType;
    if (!FetchBoth(leftIndex, leftPath, leftFile, leftType, leftHeader, rightIndex, rightPath,
                   rightFile, rightType, rightHeader))
        return;
    {
        // The streams live in this inner block so that they are closed before the files are
        // removed; an open file cannot be deleted on every platform.
        VFH::CFileReadStream left, right;
        const bool opened =
            left.Open(leftFile.wc_str(), leftType.IsBinary() ? 0 : kTextOpenFlags) &&
            right.Open(rightFile.wc_str(), rightType.IsBinary() ? 0 : kTextOpenFlags);
        if (opened)
        {
            // Text from both sides is converted to UTF-32, so two revisions stored in different
            // encodings can still be compared by character. Binary content is left as it is.
            if (!leftType.IsBinary())
                left.SetEncoding(leftType.GetEncodingType(), VFH::ENC_UTF32);
            if (!rightType.IsBinary())
                right.SetEncoding(rightType.GetEncodingType(), VFH::ENC_UTF32);
            // The left path names the comparison unless it has no items, in which case the right
            // path does.
            const VCM::CString title =
                leftPath.GetItemCount() > 0 ? leftPath.GeneratePath() : rightPath.GeneratePath();
            m_pDiffWnd->Populate(ConnectionOf(m_pLeftData), &left, leftFile, &right, rightFile,
                                 leftType, rightType,
                                 VWX::CDiffHeaders(title, leftHeader, rightHeader), 0);
        }
    }
    // The pane has read both: they go now.
    RemoveFile(leftFile);
    RemoveFile(rightFile);
}

void CComparePanel::ButtonClick(wxCommandEvent& event)
{
    const bool left = event.GetId() == CMD_COMPARE_LEFT_HEADER;
    if (!left && event.GetId() != CMD_COMPARE_RIGHT_HEADER)
        return;
    IData* side = left ? m_pLeftData : m_pRightData;
    CCompareTreeHeader* header = left ? m_pLeftHeader : m_pRightHeader;
    if (!side || !header || !side->OnBrowse(this))
        return;
    // The header control must take the new text before RefreshCompare runs, because that copies
    // the control's text back into the side and would otherwise undo the choice.
    header->SetHeader(side->GetHeaderString());
    VRO::COptionsConfig options;
    RefreshCompare(!options.GetCompareAutoLoad());
}

void CComparePanel::OnRefresh(wxCommandEvent&)
{
    // An explicit refresh asks for both sides whatever the auto-load option says, matching the
    // condition under which the button is enabled.
    RefreshCompare(true);
}

void CComparePanel::OnUpdateCanRefresh(wxUpdateUIEvent& event)
{
    if (!m_pLeftData || !m_pRightData)
    {
        event.Enable(false);
        return;
    }
    // Copying the texts here lets the button follow what is being typed, before Enter is pressed.
    // The sides' header strings therefore change during idle updates as well, not just on a
    // refresh.
    m_pLeftData->SetHeaderString(m_pLeftHeader->GetHeader());
    m_pRightData->SetHeaderString(m_pRightHeader->GetHeader());
    event.Enable(m_pLeftData->CanRefresh() && m_pRightData->CanRefresh());
}

void CComparePanel::OnOptions(wxCommandEvent&)
{
    COptions sheet(this);
    if (sheet.RunPropertySheet() != wxID_OK)
        return;
    // The options are read after the sheet has closed, and the sides are then loaded again, not
    // just redrawn.
    VRO::COptionsConfig options;
    RefreshCompare(!options.GetCompareAutoLoad());
}

void CComparePanel::OnUpdateTrue(wxUpdateUIEvent& event)
{
    event.Enable(true);
}

void CComparePanel::OnShowDiff(wxCommandEvent&)
{
    m_bShowDiff = m_pToolBar->GetToolState(CMD_COMPARE_SHOW_DIFF);
    m_oConfig.Write(kShowDiff, m_bShowDiff);
    // Applies the new setting to the current selection at once: the pane opens for a modified file
    // or closes, without the user selecting again.
    OnItemSelected(m_pCompareWnd->GetSelectedData());
}

void CComparePanel::OnShowFolders(wxCommandEvent&)
{
    VWX::CAppDisabler wait;
    m_bShowFolders = m_pToolBar->GetToolState(CMD_COMPARE_FOLDERS);
    m_oConfig.Write(kShowFolders, m_bShowFolders);
    m_pCompareWnd->SetFlatMode(!m_bShowFolders);
    // Rebuilds the trees from the data already loaded; the server is not asked for the sides
    // again.
    ProcessTreeData();
}

void CComparePanel::OnShowMatchingFiles(wxCommandEvent&)
{
    VWX::CAppDisabler wait;
    {
        // Written when the options object goes, before the trees read them again.
        VRO::COptionsConfig options;
        // Only the matching bit is changed, so the other list options packed into the same value
        // are kept.
        int value = options.GetCompareListOptions();
        if (m_pToolBar->GetToolState(CMD_COMPARE_MATCHING))
            value |= SHOW_MATCHING;
        else
            value &= ~SHOW_MATCHING;
        options.SetCompareListOptions(value);
    }
    ProcessTreeData();
}

void CComparePanel::OnUpdateSelection(wxUpdateUIEvent& event)
{
    // Just the two header buttons are bound to this handler, so an ID other than the left one
    // means the right.
    IData* side = event.GetId() == CMD_COMPARE_LEFT_HEADER ? m_pLeftData : m_pRightData;
    event.Enable(side && side->CanBrowse());
}

void CComparePanel::OnDiff(wxCommandEvent&)
{
    if (!m_pLeftData || !m_pRightData)
        return;
    int leftIndex = -1, rightIndex = -1;
    VCM::CFilePath leftPath, rightPath;
    if (!m_pCompareWnd->GetSelectedFiles(leftIndex, leftPath, rightIndex, rightPath))
        return;
    VCM::CString leftFile, rightFile, leftHeader, rightHeader;
    VDB::TMIMERecord leftType, rightType;
    if (!FetchBoth(leftIndex, leftPath, leftFile, leftType, leftHeader, rightIndex, rightPath,
                   rightFile, rightType, rightHeader))
    {
        // By now the fetch has removed its files, so there is nothing to tidy up before returning.
        wxGetApp().DisplayMessage(NO_REVISION, wxOK | wxICON_ERROR | wxCENTRE, nullptr,
                                  VCM::CString(), VCM::CString());
        return;
    }
    auto* frame = new VWX::CFloatingFrame(false);
    const VCM::CString title =
        leftPath.GetItemCount() > 0 ? leftPath.GeneratePath() : rightPath.GeneratePath();
    // The difference runs on the left side's connection, for the right file as well.
    if (VRM::IConnectionProxyBase* connection = ConnectionOf(m_pLeftData))
        connection->RunDiff(this, VWX::CPerspectivePtr(frame),
                            VWX::CDiffHeaders(title, leftHeader, rightHeader), leftFile, rightFile,
                            leftType, rightType, true);
    // The files stay: an external tool reads them after this returns. The program's private
    // temporary folder goes at exit.
}

void CComparePanel::OnView(wxCommandEvent& event)
{
    if (!m_pLeftData || !m_pRightData)
        return;
    int leftIndex = -1, rightIndex = -1;
    VCM::CFilePath leftPath, rightPath;
    if (!m_pCompareWnd->GetSelectedFiles(leftIndex, leftPath, rightIndex, rightPath))
        return;
    const bool left = event.GetId() == CMD_COMPARE_LEFT_FILE;
    IData* side = left ? m_pLeftData : m_pRightData;
    // Index and path are copies because GetFileInfo takes both by reference and may rewrite the
    // path; the rewritten one later titles the viewer.
    int index = left ? leftIndex : rightIndex;
    VCM::CFilePath path = left ? leftPath : rightPath;
    VCM::CString file, header;
    VDB::TMIMERecord type;
    bool fetched = false;
    {
        VWX::CServerProgressScope progress(ConnectionOf(side), LOADING);
        try
        {
            // The cancel flag is tested after the call, so a file that arrived despite a cancel
            // counts as not fetched and is removed below.
            fetched =
                side->GetFileInfo(index, path, file, type, header) && !progress.WasCancelled();
        }
        catch (VRM::EProgressCancel&)
        {
        }
        catch (EBaseException&)
        {
        }
    }
    if (!fetched)
    {
        RemoveFile(file);
        return;
    }
    if (VRM::IConnectionProxyBase* connection = ConnectionOf(side))
        connection->RunEditor(m_oPerspective, file, path.GeneratePath(), type, false,
                              VRM::EDITOR_DEFAULT, static_cast<VWX::EImageId>(13),
                              VCM::TObjectRef<VRW::CWorkspace>(), VCM::CFilePath(), nullptr);
    // The file stays for the viewer, which may read it when first shown or after this
    // returns; the program's private temporary folder goes at exit.
}

void CComparePanel::EnterPressed(wxCommandEvent& event)
{
    // Enter in any other control, or for a side that is null, ends in the plain return and starts
    // no comparison.
    if (event.GetId() == CMD_COMPARE_LEFT_HEADER && m_pLeftData)
        m_pLeftData->SetHeaderString(m_pLeftHeader->GetHeader());
    else if (event.GetId() == CMD_COMPARE_RIGHT_HEADER && m_pRightData)
        m_pRightData->SetHeaderString(m_pRightHeader->GetHeader());
    else
        return;
    // A typed side counts as a chosen one: it compares as a browsed side does.
    VRO::COptionsConfig options;
    RefreshCompare(!options.GetCompareAutoLoad());
}

} // namespace TARNIX::VWC
