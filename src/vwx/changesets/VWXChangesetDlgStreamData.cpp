// The changeset window's data of a submitted changeset and of a shelveset. Downloads go into
// the dialog's own temporary folder and are shown read-only: an edit of such a copy would go
// with the folder.

#include "vwxchangesets/VWXChangesetDlgStreamData.h"
#include "vro/VROReposAccess.h"

#include "vcm/VCMDiffHeaders.h"
#include "vcm/VCMEncoding.h"
#include "vcm/VCMFilePath.h"
#include "vdb/VDBMIMETable.h"
#include "vfh/VFHFileReadStream.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROListHold.h"
#include "vro/VROMIMEEnum.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXChangesetNode.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/perspectives/VWXWndDetail.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwxchangesets/VWXChangesetDlg.h"

#include <wx/image.h>
#include <wx/splitter.h>

#include <memory>

namespace TARNIX::VWX
{

namespace
{

bool StreamDataSmallToolbar()
{
    CFrameBase* frame = wxGetApp().GetFrame();
    return !frame || frame->GetToolbarStatus() == TOOLBAR_SMALL;
}

void WarnDescription(const wchar_t* format, const VCM::CString& changeID)
{
    wxGetApp().DisplayMessage(VCM::CString().Format(format, changeID.wc_str()),
                              wxOK | wxICON_EXCLAMATION, nullptr, VCM::CString(), VCM::CString());
}

} // namespace

// ---- a submitted changeset ----

CChangesetDlgStreamData::CChangesetDlgStreamData(const TChangesetDlgAction& action,
                                                 const VRO::TChange& change,
                                                 CStreamNodeFactory* streamFactory)
    : CChangesetDlgData(action, change), m_pStreamFactory(streamFactory)
{
}

CChangesetDlgStreamData::~CChangesetDlgStreamData() = default;

CReposNodeFactory* CChangesetDlgStreamData::GetReposFactory() const
{
    CStreamNodeFactory* factory = GetStreamFactory();
    return factory ? factory->GetReposFactory() : nullptr;
}

VRM::IConnectionProxyBase* CChangesetDlgStreamData::GetConnectionProxy() const
{
    CStreamNodeFactory* factory = GetStreamFactory();
    return factory ? factory->GetConnection() : nullptr;
}

bool CChangesetDlgStreamData::RunLookup(const wchar_t* text,
                                        const std::function<void()>& lookup) const
{
    return RunCancellableLookup(GetConnectionProxy(), text, lookup);
}

VCM::TObjectInvokeRef<VRO::CReposView> CChangesetDlgStreamData::GetOnlineView() const
{
    VCM::TObjectInvokeRef<VRO::CReposView> view;
    CStreamNodeFactory* factory = GetStreamFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    if (!repos || !connection || !connection->IsConnected())
        return view;
    RunLookup(L"Connecting to the repository", [&] { view = repos->GetReposViewOnline(); });
    return view;
}

unsigned int CChangesetDlgStreamData::GetReposAccess() const
{
    CStreamNodeFactory* factory = GetStreamFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    return repos ? repos->GetReposAccess() : 0;
}

bool CChangesetDlgStreamData::CanEditDescription() const
{
    return m_eAction != CSDLG_VIEW || (GetReposAccess() & VRO::ACCESS_CHANGESET_ADMIN) != 0;
}

bool CChangesetDlgStreamData::SaveDescription(const VCM::CString& text)
{
    // The typed text is kept whenever the server did not take it.
    VCM::TObjectInvokeRef<VRO::CReposView> view = GetOnlineView();
    if (!view.IsOk())
    {
        WarnDescription(L"Unable to update change '%s' description. The repository is offline.",
                        m_tChange.m_strChangeID);
        return false;
    }
    bool found = false;
    unsigned char result = 1;
    const bool ran = RunLookup(L"Updating the description",
                               [&]
                               {
                                   VRO::CChangeEnum* changes = view->EnumSubmittedChange(
                                       m_tChange.m_nRefNo, 0, VCM::CString());
                                   VRO::TListHold<VRO::CChangeEnum> release(changes);
                                   if (!changes)
                                       return;
                                   found = true;
                                   result = changes->UpdateDescription(m_tChange.m_nRefNo, text);
                               });
    if (!ran)
        return false;
    if (!found)
    {
        WarnDescription(L"Unable to update change '%s' description. The changeset was not found "
                        L"on the server.",
                        m_tChange.m_strChangeID);
        return false;
    }
    switch (result)
    {
    case 0:
        m_tChange.m_strDescription = text;
        if (CStreamNodeFactory* factory = GetStreamFactory())
            factory->GetChangesetNode(m_tChange);
        return true;
    case 4:
        WarnDescription(L"Unable to update change '%s' description. You do not have permission. "
                        L"Check you have the 'Changeset Administrator' policy enabled.",
                        m_tChange.m_strChangeID);
        return false;
    case 7:
        WarnDescription(L"Unable to update change '%s' description. You must install the 2007/2 "
                        L"server or later to perform this operation.",
                        m_tChange.m_strChangeID);
        return false;
    default:
        WarnDescription(L"Unable to update change '%s' description. Check the event log for "
                        L"further details.",
                        m_tChange.m_strChangeID);
        return false;
    }
}

VCM::CString CChangesetDlgStreamData::GetDisplayChange() const
{
    return m_tChange.m_strChangeID;
}

VCM::CString CChangesetDlgStreamData::GetDisplayStream() const
{
    VCM::CString text = L"Unknown";
    CStreamNodeFactory* factory = GetStreamFactory();
    VRM::IConnectionProxyBase* connection = factory ? factory->GetConnection() : nullptr;
    if (!connection || !connection->WorkOnline())
        return text;
    VCM::TObjectInvokeRef<VRO::CReposView> view = GetOnlineView();
    if (!view.IsOk())
        return text;
    RunLookup(L"Reading the streams",
              [&]
              {
                  if (VRO::CStreamEnum* streams = view->GetStreamEnum())
                  {
                      const VCM::CString path =
                          streams->GetPathFromID(m_tChange.m_nStreamID, false);
                      if (!path.IsEmpty())
                          text = path;
                  }
              });
    return text;
}

CChangesetLinkedTasksNodePtr CChangesetDlgStreamData::GetLinkedTasksNode()
{
    CReposNodeFactory* repos = GetReposFactory();
    VRM::IConnectionProxyBase* connection = repos ? repos->GetConnection() : nullptr;
    // The version is asked of a connected server only: building the window never connects.
    if (!connection || !connection->IsServerVersionAtLeast(2009, 2, false))
        return CChangesetLinkedTasksNodePtr();
    const unsigned int ref =
        m_tChange.m_nServerRefNo ? m_tChange.m_nServerRefNo : m_tChange.m_nRefNo;
    return repos->GetChangesetLinkedTasksNode(ref);
}

CNodePtr CChangesetDlgStreamData::GetNode(bool&)
{
    CStreamNodeFactory* factory = GetStreamFactory();
    if (!factory)
        return CNodePtr();
    CNodePtr node = CNodePtr(factory->GetChangesetNode(m_tChange));
    if (node.IsOk())
        node->Refresh(0, true, false);
    return node;
}

bool CChangesetDlgStreamData::GetFileOptions(unsigned short& options) const
{
    options = 9;
    return true;
}

void CChangesetDlgStreamData::FormatTitle(VCM::CString& title) const
{
    title = VCM::CString().Format(L"%s changeset '%s'", title.wc_str(),
                                  m_tChange.m_strChangeID.wc_str());
}

VDB::TMIMERecord CChangesetDlgStreamData::MIMERecordOf(const VCM::CString& mimeType)
{
    VDB::TMIMERecord record;
    record.Type = mimeType;
    VCM::TObjectInvokeRef<VRO::CReposView> view = GetOnlineView();
    if (!view.IsOk())
        return record;
    RunLookup(L"Reading the file types",
              [&]
              {
                  if (VRO::CMIMEEnum* types = view->GetMIMEEnum(true))
                  {
                      VDB::TMIMERecord found;
                      if (types->GetByType(mimeType, found))
                          record = found;
                  }
              });
    return record;
}

VCM::CString CChangesetDlgStreamData::FetchRevision(unsigned int revision,
                                                    const VRO::TChangeItem& item,
                                                    VDB::TMIMERecord& type, bool& forDiff,
                                                    bool imageRule)
{
    VCM::TObjectInvokeRef<VRO::CReposView> view = GetOnlineView();
    if (!view.IsOk() || m_oTempDir.IsEmpty())
        return VCM::CString();
    const unsigned int streamID = m_tChange.m_nStreamID;
    VCM::CString file;
    bool done = false;
    auto fetch = [&](bool flag)
    {
        file = VCM::CString();
        done = false;
        RunLookup(L"Downloading the revision",
                  [&]
                  {
                      done = view->GetFileRevisionFile(streamID, item.m_nFileID, revision,
                                                       item.m_oPath, file, m_oTempDir, type, flag);
                  });
    };
    fetch(forDiff);
    if (!done)
        return VCM::CString();
    if (imageRule && forDiff && wxImage::CanRead(wxString(file.wc_str())))
    {
        // An image is shown as the file itself, not as the text a difference view reads.
        forDiff = false;
        fetch(false);
        if (!done)
            return VCM::CString();
    }
    return file;
}

wxWindow* CChangesetDlgStreamData::ShowInEditor(const VCM::CString& file,
                                                const VRO::TChangeItem& item,
                                                const VDB::TMIMERecord& type)
{
    const CViewMakers::TEditorMaker& maker = Services().Get<CViewMakers>().m_fEditor;
    if (!maker || !m_pDlg || file.IsEmpty())
        return m_pNullWnd;
    (void)item;
    TEditorRequest request;
    request.m_eForm = TEditorRequest::FORM_FILE;
    request.m_pParent = m_pDlg->GetSplitter();
    request.m_oPerspective = m_pDlg->GetPerspective();
    request.m_pProxy = GetConnectionProxy();
    request.m_strTitle = file;
    request.m_strTip = file;
    request.m_pType = &type;
    request.m_bFlag = false;
    request.m_bSmallToolbar = StreamDataSmallToolbar();
    IWndDetail* view = maker(request);
    wxWindow* window = KeepItemWindow(view ? view->GetWxWnd() : nullptr);
    return window ? window : m_pNullWnd;
}

wxWindow*
CChangesetDlgStreamData::ShowDiff(const VCM::CString& leftFile, VFH::TEncoding leftEncoding,
                                  const VDB::TMIMERecord& leftType, const VCM::CString& rightFile,
                                  VFH::TEncoding rightEncoding, const VDB::TMIMERecord& rightType,
                                  unsigned short options, const CDiffHeaders& headers)
{
    const CViewMakers::TDiffMaker& maker = Services().Get<CViewMakers>().m_fDiff;
    if (!maker || !m_pDlg)
        return m_pNullWnd;
    auto left = std::make_unique<VFH::CFileReadStream>();
    auto right = std::make_unique<VFH::CFileReadStream>();
    left->Open(leftFile.wc_str(), options);
    right->Open(rightFile.wc_str(), options);
    if (left->GetHandle() < 0 || right->GetHandle() < 0)
        return m_pNullWnd;
    left->SetEncoding(leftEncoding, VFH::ENC_UTF32);
    right->SetEncoding(rightEncoding, VFH::ENC_UTF32);
    TDiffRequest request;
    request.m_pParent = m_pDlg->GetSplitter();
    request.m_pProxy = GetConnectionProxy();
    request.m_pLeft = left.get();
    request.m_strLeftName = leftFile;
    request.m_pRight = right.get();
    request.m_strRightName = rightFile;
    request.m_pLeftType = &leftType;
    request.m_pRightType = &rightType;
    request.m_oHeaders = headers;
    request.m_bSmallToolbar = StreamDataSmallToolbar();
    IWndDetail* view = maker(request);
    left->Close();
    right->Close();
    wxWindow* window = KeepItemWindow(view ? view->GetWxWnd() : nullptr);
    return window ? window : m_pNullWnd;
}

wxWindow* CChangesetDlgStreamData::CreateWindowFromAddChangeItem(const VRO::TChangeItem& item,
                                                                 const unsigned short&)
{
    VDB::TMIMERecord type;
    bool forDiff = true;
    const VCM::CString file = FetchRevision(item.m_nServerNewRevision, item, type, forDiff, true);
    return file.IsEmpty() ? m_pNullWnd : ShowInEditor(file, item, type);
}

wxWindow* CChangesetDlgStreamData::CreateWindowFromEditChangeItem(const VRO::TChangeItem& item,
                                                                  const unsigned short& options)
{
    VDB::TMIMERecord baseType;
    bool forDiff = true;
    const VCM::CString base =
        FetchRevision(item.m_nServerBaseRevision, item, baseType, forDiff, true);
    if (base.IsEmpty())
        return m_pNullWnd;
    VDB::TMIMERecord newType;
    const VCM::CString next =
        FetchRevision(item.m_nServerNewRevision, item, newType, forDiff, false);
    if (next.IsEmpty())
        return m_pNullWnd;
    const VCM::CString path = item.m_oPath.GeneratePath();
    return ShowDiff(base, baseType.GetEncodingType(), baseType, next, newType.GetEncodingType(),
                    newType, options,
                    CDiffHeaders(path, HFT_REVISION, item.m_nServerBaseRevision, HFT_REVISION,
                                 item.m_nServerNewRevision));
}

wxWindow* CChangesetDlgStreamData::CreateWindowFromDeleteChangeItem(const VRO::TChangeItem& item,
                                                                    const unsigned short&)
{
    VDB::TMIMERecord type;
    bool forDiff = true;
    const VCM::CString file = FetchRevision(item.m_nServerBaseRevision, item, type, forDiff, true);
    return file.IsEmpty() ? m_pNullWnd : ShowInEditor(file, item, type);
}

// ---- a shelveset ----

CChangesetDlgViewShelvesetData::CChangesetDlgViewShelvesetData(const VRO::TChange& change,
                                                               CStreamNodeFactory* streamFactory)
    : CChangesetDlgStreamData(CSDLG_VIEW_SHELVESET, change, streamFactory)
{
}

VCM::CString CChangesetDlgViewShelvesetData::GetDisplayChange() const
{
    return VCM::CString().Format(L"shelveset/%d", static_cast<int>(m_tChange.m_nChangeID));
}

CNodePtr CChangesetDlgViewShelvesetData::GetNode(bool&)
{
    CStreamNodeFactory* factory = GetStreamFactory();
    if (!factory)
        return CNodePtr();
    CNodePtr node = factory->GetShelveChangesetNode(m_tChange);
    if (node.IsOk())
        node->Refresh(0, true, false);
    return node;
}

void CChangesetDlgViewShelvesetData::FormatTitle(VCM::CString& title) const
{
    title = VCM::CString().Format(L"%s changeset 'shelveset/%d'", title.wc_str(),
                                  static_cast<int>(m_tChange.m_nChangeID));
}

VCM::CString CChangesetDlgViewShelvesetData::FetchShelved(const VRO::TChangeItem& item, bool base,
                                                          VFH::TEncoding& encoding,
                                                          VCM::CString& mimeType)
{
    VCM::TObjectInvokeRef<VRO::CReposView> view = GetOnlineView();
    if (!view.IsOk() || m_oTempDir.IsEmpty())
        return VCM::CString();
    // A name of its own for every download inside the dialog's folder; the view adds the
    // item's extension.
    static unsigned int s_nDownload = 0;
    const VCM::CString prefix = VCM::CString().Format(L"%s/%s%u", m_oTempDir.wc_str(),
                                                      base ? L"base-" : L"shelved-", ++s_nDownload);
    VCM::CString file;
    bool done = false;
    RunLookup(L"Downloading the shelved file",
              [&]
              {
                  done = view->GetShelveFile(m_tChange.m_nStreamID, item, file, prefix, encoding,
                                             mimeType, base);
              });
    return done ? file : VCM::CString();
}

wxWindow*
CChangesetDlgViewShelvesetData::CreateWindowFromAddChangeItem(const VRO::TChangeItem& item,
                                                              const unsigned short&)
{
    VFH::TEncoding encoding = VFH::ENC_UNKNOWN;
    VCM::CString mimeType;
    const VCM::CString file = FetchShelved(item, false, encoding, mimeType);
    if (file.IsEmpty())
        return m_pNullWnd;
    const VDB::TMIMERecord type = MIMERecordOf(mimeType);
    return ShowInEditor(file, item, type);
}

wxWindow*
CChangesetDlgViewShelvesetData::CreateWindowFromEditChangeItem(const VRO::TChangeItem& item,
                                                               const unsigned short&)
{
    VFH::TEncoding baseEncoding = VFH::ENC_UNKNOWN;
    VFH::TEncoding newEncoding = VFH::ENC_UNKNOWN;
    VCM::CString baseMIME;
    VCM::CString newMIME;
    const VCM::CString base = FetchShelved(item, true, baseEncoding, baseMIME);
    if (base.IsEmpty())
        return m_pNullWnd;
    const VCM::CString next = FetchShelved(item, false, newEncoding, newMIME);
    if (next.IsEmpty())
        return m_pNullWnd;
    const VDB::TMIMERecord baseType = MIMERecordOf(baseMIME);
    const VDB::TMIMERecord newType = MIMERecordOf(newMIME);
    const VCM::CString path = item.m_oPath.GeneratePath();
    return ShowDiff(base, baseEncoding, baseType, next, newEncoding, newType, 9,
                    CDiffHeaders(path, HFT_BASE, 0, HFT_NEW, 0));
}

wxWindow*
CChangesetDlgViewShelvesetData::CreateWindowFromDeleteChangeItem(const VRO::TChangeItem& item,
                                                                 const unsigned short&)
{
    VDB::TMIMERecord type;
    bool forDiff = true;
    const VCM::CString file = FetchRevision(item.m_nServerBaseRevision, item, type, forDiff, false);
    return file.IsEmpty() ? m_pNullWnd : ShowInEditor(file, item, type);
}

} // namespace TARNIX::VWX
