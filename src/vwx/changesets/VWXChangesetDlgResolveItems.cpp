// The resolve mode's item windows: by an item's conflict type and resolution, the merge
// window, a difference window, the editor or a message page; their titles and headers; and
// the copy of an accepted side into the item's merge file.

#include "vwxchangesets/VWXChangesetDlgResolveData.h"

#include "vcm/VCMDiffHeaders.h"
#include "vcm/VCMException.h"
#include "vfh/VFHFileReadStream.h"
#include "vfh/VFHFileWriteStream.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vroops/VROIntegStateBase.h"
#include "vrw/VRWGenFileRevParams.h"
#include "vrw/VRWTextForm.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/perspectives/VWXFloatingFrame.h"
#include "vwx/services/VWXEmbeddedMerge.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwxchangesets/VWXChangesetDlg.h"
#include "vwxchangesets/VWXChangesetDlgPages.h"

#include <wx/splitter.h>

#include <memory>

namespace TARNIX::VWX
{

namespace
{

// A revision stream as the merge reads it: text in the wide form, from what it holds.
void WideText(VFH::CReadStream* stream)
{
    // A missing stream is left alone, so a caller may pass the result of a failed lookup and test
    // it itself.
    if (!stream)
        return;
    stream->EnableTextMode();
    // Only the output side changes: the bytes are still decoded by the encoding the stream already
    // has, and Read then delivers UTF-32.
    stream->SetEncoding(stream->GetInputEncoding(), VFH::ENC_UTF32);
}

VCM::CString ResolveLastName(const VCM::CFilePath& path)
{
    // A path without a last item gives its whole text instead, so the title is not built from a
    // null pointer.
    const wchar_t* name = path.GetLastItemText();
    return name ? VCM::CString(name) : path.GeneratePath();
}

} // namespace

// ---- titles and headers ----

CDiffHeaders CChangesetDlgResolveData::GetDiffHeaders(const VRO::TChangeItem& item)
{
    // The same test picks the revisions in the ConflictNone branch of
    // CreateWindowFromEditChangeItem; the two have to agree, or the headers would name other
    // revisions than the panes show.
    const bool local = m_oChangeStream.ID == 2;
    unsigned int base = local ? item.m_nLocalBaseRevision : item.m_nServerBaseRevision;
    unsigned int next = local ? item.m_nLocalNewRevision : item.m_nServerNewRevision;
    // An item an update after the first brought keeps no local numbers: the server's name
    // the two revisions, never "Revision 0".
    if (local && base == 0 && next == 0)
    {
        // Both local numbers have to be 0 for this. With local 0 and 0 and server 4 and 5 the
        // headers read 4 and 5; local 0 and 1, a first revision, keeps its own numbers.
        base = item.m_nServerBaseRevision;
        next = item.m_nServerNewRevision;
    }
    return CDiffHeaders(item.m_oPath.GeneratePath(), HFT_REVISION, base, HFT_REVISION, next);
}

CDiffHeaders CChangesetDlgResolveData::GetDiffLocalHeaders(const VRO::TChangeItem& item)
{
    // The local side comes first, as in the MakeDiff call that uses these headers. It has no
    // revision number, so 0 only fills the place.
    return CDiffHeaders(item.m_oPath.GeneratePath(), HFT_LOCAL, 0, HFT_REVISION,
                        item.m_nServerNewRevision);
}

unsigned int CChangesetDlgResolveData::GetLeftStreamID(unsigned int workspaceStream) const
{
    // A merge changeset names the changesets it brings in, each with its stream: the first
    // of them that names one is the source.
    const bool merge = m_tChange.m_bIsMergeChange || (m_pIntegState && m_pIntegState->IsMerge());
    // Either sign is enough: the flag of the changeset itself, or the integration state when there
    // is one.
    if (!merge)
        return workspaceStream;
    // A null position starts the walk, and GetNextChildOf moves it on with each call.
    __POSITION* pos = nullptr;
    VDB::TChangeInteg integ;
    // Entries whose stream is 0 name none and are passed over: with streams 0, 7 and 9 the result
    // is 7.
    while (m_tChange.m_oIntegrations.GetNextChildOf(pos, 0, integ))
        if (integ.StreamID != 0)
            return integ.StreamID;
    // Reached when a merge changeset has no integrations or none of them names a stream.
    return workspaceStream;
}

VCM::CString CChangesetDlgResolveData::GetMergeLeftTitle(const VRO::TChangeItem& item)
{
    // Stays empty when there is no factory, workspace, online view or stream list, or when the
    // stream is not found; the emptiness is what selects the short title below.
    VCM::CString stream;
    VRO::CReposViewProxy* repos = m_pFactory ? m_pFactory->GetRepos() : nullptr;
    VCM::TObjectRef<VRW::CWorkspace> workspace =
        m_pFactory ? m_pFactory->GetWorkspace() : VCM::TObjectRef<VRW::CWorkspace>();
    if (repos && workspace.IsOk())
    {
        // Worked out before the lookup starts, so the lambda carries a plain number and needs
        // neither the workspace nor the changeset.
        const unsigned int id = GetLeftStreamID(workspace.GetObject()->GetStreamID());
        RunCancellableLookup(repos->GetConnection(), L"Reading the stream",
                             [repos, id, &stream]
                             {
                                 // The view reference is held for the whole lambda, because the
                                 // stream list below is a raw pointer obtained from it.
                                 VCM::TObjectInvokeRef<VRO::CReposView> view =
                                     repos->GetReposViewOnline();
                                 VRO::CStreamEnum* streams =
                                     view.IsOk() ? view->GetStreamEnum() : nullptr;
                                 if (streams)
                                     stream = streams->GetPathFromID(id, false);
                             });
    }
    if (stream.IsEmpty())
        return L"Server Version";
    // The two paths are joined without a separator: stream "/main" and item "/src/a.cpp" end as
    // "/main/src/a.cpp", so the item's path has to bring its own slash.
    return VCM::CString().Format(L"Server Version : %s%s", stream.wc_str(),
                                 item.m_oPath.GeneratePath().wc_str());
}

VCM::CString CChangesetDlgResolveData::GetMergeRightTitle(const VRO::TChangeItem& item)
{
    VCM::TObjectRef<VRW::CWorkspace> workspace =
        m_pFactory ? m_pFactory->GetWorkspace() : VCM::TObjectRef<VRW::CWorkspace>();
    // Shows where the file lies for the user; without a workspace there is nothing to map with,
    // and the item's own path stands in.
    const VCM::CString path = workspace.IsOk()
                                  ? workspace.GetObject()->MakeExternalPath(item.m_oPath)
                                  : item.m_oPath.GeneratePath();
    return VCM::CString().Format(L"Local Version : %s", path.wc_str());
}

// ---- the windows made once ----

bool CChangesetDlgResolveData::KeepsWindow(wxWindow* window) const
{
    // The test for null has to come first: until the message page is made its pointer is null too,
    // and a null window would match it. Both windows are used again for later items through their
    // members, so whoever replaces the bottom pane has to ask here before destroying one.
    return window && ((m_pMergeWnd && window == m_pMergeWnd->GetWindow()) ||
                      window == static_cast<wxWindow*>(m_pMessagePg));
}

CChangesetDlgMessagePg* CChangesetDlgResolveData::EnsureMsgWndExists()
{
    // Made at the first need, because the splitter that becomes its parent exists only with the
    // dialog. Without one the result is null, which each caller turns into the null window.
    if (!m_pMessagePg && m_pDlg && m_pDlg->GetSplitter())
    {
        m_pMessagePg = new CChangesetDlgMessagePg(m_pDlg->GetSplitter());
        // Hidden at first: the page is a child of the splitter from now on, but not yet the pane
        // it shows.
        m_pMessagePg->Hide();
    }
    return m_pMessagePg;
}

IEmbeddedMerge* CChangesetDlgResolveData::EnsureMergeWnd()
{
    // An existing window is returned at once. With no dialog, no splitter or no registered maker
    // the member is still null, and a later call tries again.
    if (m_pMergeWnd || !m_pDlg || !m_pDlg->GetSplitter() ||
        !Services().Get<CEmbeddedMergeMakers>().m_fWindow)
        return m_pMergeWnd;
    m_pMergeWnd = Services().Get<CEmbeddedMergeMakers>().m_fWindow(m_pDlg->GetSplitter(), nullptr);
    if (m_pMergeWnd && m_pMergeWnd->GetWindow())
    {
        // Takes the size of the pane shown now, so the merge is laid out for its place before it
        // is swapped in.
        if (wxWindow* shown = m_pDlg->GetBottomPane())
            m_pMergeWnd->GetWindow()->SetSize(shown->GetSize());
        m_pMergeWnd->GetWindow()->Hide();
    }
    return m_pMergeWnd;
}

// ---- the item windows ----

wxWindow* CChangesetDlgResolveData::CreateWindowFromAddChangeItem(const VRO::TChangeItem& item,
                                                                  const unsigned short&)
{
    try
    {
        // An added item that is in conflict has no view here; only a conflict type of 0 goes on to
        // the editor.
        if (!m_pIntegState || m_pIntegState->GetItemConflictType(item.m_nItemNo) != 0)
            return m_pNullWnd;
        if (m_tChange.m_bIsMergeChange)
        {
            std::unique_ptr<VFH::CReadStream> stream(GetMergeFileStream(item, false));
            // The editor works on a file, so the stream is copied to a temporary one. An empty
            // name means that there is nothing to open.
            const VCM::CString file = WriteTempFile(stream.get(), item.m_oPath.GeneratePath());
            if (file.IsEmpty())
                return m_pNullWnd;
            VRW::CWorkspacePtr workspace(m_pFactory->GetWorkspace());
            const VDB::TMIMERecord type = GetMIMERecordFromType(item.m_strMIMEType, workspace);
            wxWindow* window = MakeEditor(file, ResolveLastName(item.m_oPath), &type, false);
            return window ? window : m_pNullWnd;
        }
        // The revision the server added, as the workspace database keeps it: the file on disk
        // may hold something else by now.
        VRW::CWorkspacePtr workspace(m_pFactory ? m_pFactory->GetWorkspace()
                                                : VCM::TObjectRef<VRW::CWorkspace>());
        VRW::CWSDatabase* db = workspace.IsOk() ? workspace->GetDB() : nullptr;
        if (!db)
            return m_pNullWnd;
        VCM::CString name;
        // A copy that is already at hand is preferred; the revision is generated below only when
        // this finds none.
        bool available = db->CheckRevisionFileExists(item.m_nFileID, m_oWorkspaceStream.ID,
                                                     item.m_nServerNewRevision, item.m_oPath,
                                                     GetTempDir(), name);
        if (!available)
        {
            VDB::TFileRecord record;
            // The file's ID is all the lookup needs to be given; the revision record it fills
            // supplies the MIME type for generating the file.
            record.ID = item.m_nFileID;
            VDB::TFileRevRecord rev;
            VDB::CIterator<VDB::TFileRevRecord> it;
            if (db->GetFileRevData(m_oWorkspaceStream, record, item.m_nServerNewRevision, rev, it,
                                   item.m_oPath))
            {
                VRW::CGenFileRevParams params;
                params.SetFileRecord(record);
                params.SetStreamID(m_oWorkspaceStream.ID);
                params.SetRevision(item.m_nServerNewRevision);
                PopulateMIMEType(params, GetMIMERecordFromType(rev.MIMEType, workspace));
                // The outcome decides afresh whether there is a file; when the revision data was
                // not found either, the flag is still false and the null window results.
                available = db->WriteFileRevisionToTempFile(params, item.m_oPath, name);
            }
        }
        if (!available)
            return m_pNullWnd;
        const VDB::TMIMERecord type = GetMIMERecordFromType(item.m_strMIMEType, workspace);
        // The editor is titled with the item's name, since the file it opens has a temporary one.
        wxWindow* window = MakeEditor(name, ResolveLastName(item.m_oPath), &type, false);
        return window ? window : m_pNullWnd;
    }
    catch (const EBaseException& error)
    {
        // Without a connection proxy the error goes untold, but the caller still gets the null
        // window and no exception leaves this method.
        if (VRM::IConnectionProxyBase* proxy = GetConnectionProxy())
            proxy->DisplayErrorMsg(L"Failed to display add change item - %s",
                                   error.GetErrorMessage().wc_str());
        return m_pNullWnd;
    }
}

// The conflict type chooses the kind of window, and for text and binary conflicts the item's entry
// in the merge data map chooses between the unresolved and the resolved view. Anything that cannot
// be shown ends as the null window, never as a null pointer.
wxWindow*
CChangesetDlgResolveData::CreateWindowFromEditChangeItem(const VRO::TChangeItem& given,
                                                         const unsigned short& givenOptions)
{
    if (!m_pIntegState || !m_pFactory)
        return m_pNullWnd;
    // Working copies: the MIME type may be filled in and the options cleared below, while the
    // handlers at the end pass the arguments as they were given to TurnBinary, which starts over
    // with them.
    VRO::TChangeItem item = given;
    unsigned short options = givenOptions;
    try
    {
        unsigned int head = 0;
        VCM::CString headType;
        if (!GetMappingHeadRevInfo(item, head, headType))
            return m_pNullWnd;
        VRW::CWorkspacePtr workspace(m_pFactory->GetWorkspace());
        if (!workspace.IsOk())
            return m_pNullWnd;
        const VDB::TConflictType type = m_pIntegState->GetItemConflictType(item.m_nItemNo);
        const VDB::TMIMERecord headRecord =
            m_pIntegState->GetMIMERecordFromType(headType, workspace);
        // An item without a type of its own takes the head revision's, both as text and as record,
        // so the calls below that are given the item see a type as well.
        VDB::TMIMERecord itemRecord = headRecord;
        if (item.m_strMIMEType.IsEmpty())
            item.m_strMIMEType = headType;
        else
            itemRecord = m_pIntegState->GetMIMERecordFromType(item.m_strMIMEType, workspace);
        // The options given apply to text only; binary content is opened with none.
        if (itemRecord.IsBinary())
            options = 0;
        const VCM::CString path = item.m_oPath.GeneratePath();
        switch (type)
        {
        case VDB::ConflictNone:
        {
            // May be null. The first and third views below need the database and are skipped
            // without it; the merge view and the comparison with the local file do not ask for it.
            VRW::CWSDatabase* db = workspace->GetDB();
            if (m_tChange.m_bIsOurChange && db)
            {
                // Our own changeset: its two revisions as the workspace database keeps them.
                const bool local = m_oChangeStream.ID == 2;
                const unsigned int base =
                    local ? item.m_nLocalBaseRevision : item.m_nServerBaseRevision;
                const unsigned int next =
                    local ? item.m_nLocalNewRevision : item.m_nServerNewRevision;
                std::unique_ptr<VFH::CReadStream> left(
                    db->GetFileRevisionStream(m_oChangeStream, item.m_nFileID, base, item.m_oPath));
                std::unique_ptr<VFH::CReadStream> right(
                    db->GetFileRevisionStream(m_oChangeStream, item.m_nFileID, next, item.m_oPath));
                // One side alone cannot be compared, so both streams have to be there before
                // either is touched.
                if (!left || !right)
                    return m_pNullWnd;
                WideText(left.get());
                WideText(right.get());
                wxWindow* window = MakeDiff(left.get(), VCM::CString(), right.get(), VCM::CString(),
                                            &itemRecord, &itemRecord, GetDiffHeaders(item));
                return window ? window : m_pNullWnd;
            }
            if (m_tChange.m_bIsMergeChange)
            {
                std::unique_ptr<VFH::CReadStream> left(GetMergeFileStream(item, true));
                std::unique_ptr<VFH::CReadStream> right(GetMergeFileStream(item, false));
                if (!left || !right)
                    return m_pNullWnd;
                // The input encoding is stated as UTF-8 here and not taken from the stream, unlike
                // in WideText.
                left->SetEncoding(VFH::ENC_UTF8, VFH::ENC_UTF32);
                right->SetEncoding(VFH::ENC_UTF8, VFH::ENC_UTF32);
                wxWindow* window =
                    MakeDiff(left.get(), VCM::CString(), right.get(), VCM::CString(), &itemRecord,
                             &itemRecord, CDiffHeaders(path, HFT_BASE, 0, HFT_NEW, 0));
                return window ? window : m_pNullWnd;
            }
            if (item.m_bReinstate && db)
            {
                // A reinstated file: the revision it comes back with.
                VRW::CGenFileRevParams params;
                params.SetFileID(item.m_nFileID);
                params.SetStreamID(m_oWorkspaceStream.ID);
                params.SetRevision(item.m_nServerNewRevision);
                VCM::CString file;
                if (!db->GetFileRevisionFile(params, item.m_oPath, file, GetTempDir()))
                    return m_pNullWnd;
                wxWindow* window = MakeEditor(file, file, &headRecord, false);
                return window ? window : m_pNullWnd;
            }
            // The local file against the server's revision.
            std::unique_ptr<VFH::CReadStream> server(
                m_pIntegState->GetServerRevision(workspace, m_oWorkspaceStream, item));
            VCM::CString localPath;
            // The call also fills the local path, which the difference view gets together with the
            // stream; the server's side has no file and gets an empty path. A binary type passes
            // UTF-32 in place of its own encoding.
            std::unique_ptr<VFH::CReadStream> local(m_pIntegState->GetLocalFile(
                workspace, m_oChangeStream, item, options, localPath,
                itemRecord.IsBinary() ? VFH::ENC_UTF32 : itemRecord.GetEncodingType()));
            if (!server || !local)
                return m_pNullWnd;
            wxWindow* window = MakeDiff(local.get(), localPath, server.get(), VCM::CString(),
                                        &itemRecord, &itemRecord, GetDiffLocalHeaders(item));
            return window ? window : m_pNullWnd;
        }
        case VDB::ConflictTextMerge:
        {
            // Three outcomes follow: no entry builds a model now, an entry with a model opens the
            // merge, and a null entry skips both blocks and reaches the comparison with the
            // result.
            auto found = m_oMergeData.find(item.m_nFileID);
            if (found == m_oMergeData.end() && Services().Get<CEmbeddedMergeMakers>().m_fModel)
            {
                std::unique_ptr<VFH::CReadStream> base(
                    m_pIntegState->GetCmnBaseRevision(item.m_nItemNo));
                std::unique_ptr<VFH::CReadStream> server(
                    m_pIntegState->GetServerRevision(item.m_nItemNo));
                std::unique_ptr<VFH::CReadStream> local(
                    m_pIntegState->GetLocalRevision(item.m_nItemNo));
                // With one of the three revisions missing no entry is made, so the next selection
                // of the item tries again.
                if (base && server && local)
                {
                    WideText(base.get());
                    WideText(server.get());
                    WideText(local.get());
                    std::unique_ptr<IMergeModel> model(
                        Services().Get<CEmbeddedMergeMakers>().m_fModel());
                    // Init runs before the model enters the map: if it throws on an encoding, the
                    // map holds no half-filled model that would pass for a conflict already shown.
                    model->Init(base.get(), server.get(), local.get());
                    found = m_oMergeData.emplace(item.m_nFileID, std::move(model)).first;
                }
            }
            if (found != m_oMergeData.end() && found->second)
            {
                // Asked before EnsureMergeWnd, which may create the window: a new one has no
                // earlier merge to save.
                const bool existed = m_pMergeWnd != nullptr;
                IEmbeddedMerge* merge = EnsureMergeWnd();
                if (!merge)
                    return m_pNullWnd;
                // The merge shown before goes to its own merge file first.
                if (existed && m_nMergeFileID != 0)
                    merge->SaveFile();
                VCM::CString output;
                // The path is fetched after the save above, so a failure here does not cost the
                // edits of the item shown before.
                if (!m_pIntegState->GetMergeTempPath(item.m_nItemNo, output))
                    return m_pNullWnd;
                // The map keeps ownership of the model and the window gets a plain pointer, so the
                // entry has to stay while the window shows it.
                merge->Populate(found->second.get(), output, itemRecord,
                                ResolveLastName(item.m_oPath), GetMergeLeftTitle(item),
                                GetMergeRightTitle(item));
                // The stored ID can outlast its frame, because the user may close that at any
                // time; 0 tells the merge that there is none to scroll.
                merge->SetOrigDiffWnd(OriginalChangeWindow() ? m_nOrigWndID : 0);
                // Set only once the window really holds this item: the next selection relies on it
                // to know that there is a merge to save.
                m_nMergeFileID = item.m_nFileID;
                return merge->GetWindow();
            }
            // Resolved (or its revisions are missing): the local revision against the result.
            VCM::CString output;
            if (!m_pIntegState->GetMergeTempPath(item.m_nItemNo, output))
                return m_pNullWnd;
            auto merged = std::make_unique<VFH::CFileReadStream>();
            // A successful Open is not taken as enough; the handle has to be valid too before the
            // stream is read.
            if (!merged->Open(output.wc_str(), options) || merged->GetHandle() < 0)
                return m_pNullWnd;
            // The result is decoded by the merge file's encoding, the one WriteAccepted writes it
            // in, which may differ from that of the local revision.
            merged->SetEncoding(m_pIntegState->GetMergeEncodingType(item.m_nItemNo),
                                VFH::ENC_UTF32);
            std::unique_ptr<VFH::CReadStream> local(
                m_pIntegState->GetLocalRevision(item.m_nItemNo));
            if (!local)
                return m_pNullWnd;
            WideText(local.get());
            wxWindow* window =
                MakeDiff(local.get(), VCM::CString(), merged.get(), output, &itemRecord,
                         &itemRecord, CDiffHeaders(path, HFT_LOCAL, 0, HFT_MERGED, 0));
            return window ? window : m_pNullWnd;
        }
        case VDB::ConflictBinaryChanged:
        {
            auto found = m_oMergeData.find(item.m_nFileID);
            // The model made here is never given Init. Its presence alone marks the conflict as
            // shown and open, which keeps it apart from a null entry.
            if (found == m_oMergeData.end() && Services().Get<CEmbeddedMergeMakers>().m_fModel)
                found = m_oMergeData
                            .emplace(item.m_nFileID,
                                     std::unique_ptr<IMergeModel>(
                                         Services().Get<CEmbeddedMergeMakers>().m_fModel()))
                            .first;
            // No entry, possible when no model maker is registered, counts as unresolved as well.
            // Only a null entry goes on to compare the local file with the result.
            if (found == m_oMergeData.end() || found->second)
            {
                CChangesetDlgMessagePg* page = EnsureMsgWndExists();
                if (!page)
                    return m_pNullWnd;
                page->SetMessage(CChangesetDlgMessagePg::MSG_BINARY_CONFLICT);
                return page;
            }
            VCM::CString localPath;
            std::unique_ptr<VFH::CReadStream> local(
                m_pIntegState->GetLocalFile(workspace, m_oChangeStream, item, options, localPath,
                                            m_pIntegState->GetMergeEncodingType(item.m_nItemNo)));
            VCM::CString output;
            if (!local || !m_pIntegState->GetMergeTempPath(item.m_nItemNo, output))
                return m_pNullWnd;
            auto merged = std::make_unique<VFH::CFileReadStream>();
            if (!merged->Open(output.wc_str(), 0) || merged->GetHandle() < 0)
                return m_pNullWnd;
            merged->SetEncoding(itemRecord.GetEncodingType(), VFH::ENC_UTF32);
            // The two sides can differ in type: the local file is shown by the head revision's,
            // the result by the item's.
            wxWindow* window =
                MakeDiff(local.get(), localPath, merged.get(), output, &headRecord, &itemRecord,
                         CDiffHeaders(path, HFT_LOCAL, 0, HFT_MERGED, 0));
            return window ? window : m_pNullWnd;
        }
        case VDB::ConflictBinaryEditDelete:
        case VDB::ConflictDeleteEdited:
        {
            CChangesetDlgMessagePg* page = EnsureMsgWndExists();
            if (!page)
                return m_pNullWnd;
            page->SetMessage(type == VDB::ConflictBinaryEditDelete
                                 ? CChangesetDlgMessagePg::MSG_DELETE_EDITED
                                 : CChangesetDlgMessagePg::MSG_EDIT_DELETED);
            return page;
        }
        default:
            return m_pNullWnd;
        }
    }
    catch (const VFH::EEncodingException& error)
    {
        // The two encoding handlers have to stand before the general one: both exceptions derive
        // from EBaseException, and the first handler that fits is taken.
        return TurnBinary(given, givenOptions, error);
    }
    catch (const VFH::EConversionException& error)
    {
        return TurnBinary(given, givenOptions, error);
    }
    catch (const EBaseException& error)
    {
        if (VRM::IConnectionProxyBase* proxy = GetConnectionProxy())
            proxy->DisplayErrorMsg(L"Failed to display edit change item - %s",
                                   error.GetErrorMessage().wc_str());
        return m_pNullWnd;
    }
}

wxWindow* CChangesetDlgResolveData::TurnBinary(const VRO::TChangeItem& item,
                                               const unsigned short& options,
                                               const EBaseException& error)
{
    if (VRM::IConnectionProxyBase* proxy = GetConnectionProxy())
        proxy->DisplayErrorMsg(L"Failed to display edit change item - %s",
                               error.GetErrorMessage().wc_str());
    // Only a text conflict can be turned. This also ends the recursion: once the type is binary, a
    // second encoding failure comes back here and leaves with the null window.
    if (!m_pIntegState ||
        m_pIntegState->GetItemConflictType(item.m_nItemNo) != VDB::ConflictTextMerge)
        return m_pNullWnd;
    // The entry belongs to the text merge. Left in place, a null one would make the binary branch
    // treat the item as resolved; without it that branch puts in its own marker, and the conflict
    // is open.
    m_oMergeData.erase(item.m_nFileID);
    m_pIntegState->SetItemConflictType(item.m_nItemNo, VDB::ConflictBinaryChanged);
    // The type has to be changed before this call, which reads it again to choose its branch.
    return CreateWindowFromEditChangeItem(item, options);
}

wxWindow* CChangesetDlgResolveData::CreateWindowFromDeleteChangeItem(const VRO::TChangeItem& item,
                                                                     const unsigned short& options)
{
    // Without an integration state there can be no conflict, so the item gets the plain view of
    // the base class.
    const VDB::TConflictType type =
        m_pIntegState ? m_pIntegState->GetItemConflictType(item.m_nItemNo) : VDB::ConflictNone;
    if (type == VDB::ConflictNone)
        return CChangesetDlgWorkspaceData::CreateWindowFromDeleteChangeItem(item, options);
    CChangesetDlgMessagePg* page = EnsureMsgWndExists();
    if (!page)
        return m_pNullWnd;
    if (type == VDB::ConflictDeleteDeleted)
        page->SetMessage(CChangesetDlgMessagePg::MSG_DELETE_DELETED);
    else if (type == VDB::ConflictDeleteEdited)
        page->SetMessage(CChangesetDlgMessagePg::MSG_EDIT_DELETED);
    else
        page->SetMessage(CChangesetDlgMessagePg::MSG_OTHER_CONFLICT);
    return page;
}

// ---- the original change ----

void CChangesetDlgResolveData::ViewOriginalChange(const VRO::TChangeItem& item)
{
    if (!m_pIntegState || !m_pFactory)
        return;
    std::unique_ptr<VFH::CReadStream> base(m_pIntegState->GetCmnBaseRevision(item.m_nItemNo));
    std::unique_ptr<VFH::CReadStream> server(m_pIntegState->GetServerRevision(item.m_nItemNo));
    // Both streams belong to this method and end with it; the request further down only points to
    // them, and to the type record, so it must not be kept.
    if (!base || !server)
        return;
    // The difference view reads text in the wide form, as the merge does.
    WideText(base.get());
    WideText(server.get());
    VRW::CWorkspacePtr workspace(m_pFactory->GetWorkspace());
    const VDB::TMIMERecord type =
        m_pIntegState->GetMIMERecordFromType(item.m_strMIMEType, workspace);
    const CViewMakers::TDiffMaker& maker = Services().Get<CViewMakers>().m_fDiff;
    // Checked before the frame is made, so that leaving here has no window to clean up.
    if (!maker)
        return;
    // A frame of its own, which the user closes.
    auto* frame = new CFloatingFrame(false);
    TDiffRequest request;
    request.m_pParent = frame->GetContainingWnd();
    request.m_pLeft = base.get();
    request.m_pRight = server.get();
    request.m_pLeftType = &type;
    request.m_pRightType = &type;
    request.m_oHeaders = GetDiffHeaders(item);
    IWndDetail* view = maker(request);
    if (!view)
    {
        // A wxWidgets frame is given up through Destroy, not delete, which lets events still
        // pending for it finish.
        frame->Destroy();
        return;
    }
    frame->OpenWndDetail(IWndDetail::WND_DIFF, view, request.m_oHeaders.GetTitle(), VCM::CString(),
                         static_cast<EImageId>(28));
    // The window open already shows the new item instead: the new frame takes its place.
    if (wxWindow* previous = OriginalChangeWindow())
    {
        // Has to happen before the new ID is stored, since OriginalChangeWindow finds the old
        // frame by the stored one. The rectangle carries both position and size over.
        frame->SetSize(previous->GetRect());
        previous->Destroy();
    }
    m_nOrigWndID = frame->GetId();
    // The merge scrolls it to its selection (View Original Change).
    if (m_pMergeWnd)
        m_pMergeWnd->SetOrigDiffWnd(m_nOrigWndID);
    frame->Show();
}

wxWindow* CChangesetDlgResolveData::OriginalChangeWindow() const
{
    if (m_nOrigWndID == 0)
        return nullptr;
    // The frame is looked up by ID and not kept as a pointer, because the user can close it
    // without this object hearing of it. A destroyed frame may linger until idle time, so one that
    // is being deleted counts as closed.
    wxWindow* window = wxWindow::FindWindowById(m_nOrigWndID);
    return window && !window->IsBeingDeleted() ? window : nullptr;
}

void CChangesetDlgResolveData::CloseOriginalChange()
{
    if (wxWindow* window = OriginalChangeWindow())
        window->Destroy();
    // Cleared even when no window was found, so an outdated ID cannot later match another window.
    m_nOrigWndID = 0;
}

// ---- accepting a side ----

bool CChangesetDlgResolveData::WriteAccepted(VFH::CReadStream* source,
                                             const VRO::TChangeItem& given)
{
    VRM::IConnectionProxyBase* proxy = GetConnectionProxy();
    VCM::CString output;
    if (!m_pIntegState || !m_pIntegState->GetMergeTempPath(given.m_nItemNo, output))
    {
        if (proxy)
            proxy->DisplayWarningMsg(L"Failed to get merge file.");
        return false;
    }
    // GetFileOptions gets a copy, which leaves the caller's item as it was.
    VRO::TChangeItem item = given;
    int options = 0;
    VRW::CWorkspacePtr workspace(m_pFactory ? m_pFactory->GetWorkspace()
                                            : VCM::TObjectRef<VRW::CWorkspace>());
    if (!m_pIntegState->GetFileOptions(workspace, item, options))
        options = 1;
    try
    {
        VFH::CFileWriteStream target;
        if (!target.Open(output.wc_str(), static_cast<unsigned short>(options), 0))
        {
            if (proxy)
                proxy->DisplayWarningMsg(L"Failed to open file '%s' for writing.", output.wc_str());
            return false;
        }
        const VFH::TEncoding encoding = m_pIntegState->GetMergeEncodingType(item.m_nItemNo);
        // Content that is binary or of undetermined encoding is copied byte for byte: text mode is
        // switched off on both ends, so neither line ends nor characters are converted.
        if (encoding == VFH::ENC_BINARY || encoding == VFH::ENC_DETECT)
        {
            source->DisableTextMode();
            source->SetEncoding(VFH::ENC_BINARY, VFH::ENC_BINARY);
            target.SetEncoding(VFH::ENC_BINARY, VFH::ENC_BINARY);
            target.EnableTextMode(false);
        }
        else
        {
            // The side's text in the wide form, written in the merge file's encoding.
            WideText(source);
            // The input side has to match what WideText made the source deliver; the target then
            // converts from UTF-32 to the merge file's encoding as it writes.
            target.SetEncoding(VFH::ENC_UTF32, encoding);
        }
        char buffer[512];
        // The first block is read ahead of the loop: the source is asked about its byte-order mark
        // only after this read, and the answer has to reach the target before the first Write.
        size_t got = source->Read(buffer, sizeof buffer);
        // Both sides come in their stored form: the merge file begins with a byte-order mark
        // as an update writes the type's workspace files.
        bool mark = source->HadByteOrderMark();
        // For text the type's rule decides, with the source's own mark as one input; binary
        // content simply keeps what the source had.
        if (encoding != VFH::ENC_BINARY && encoding != VFH::ENC_DETECT)
            mark = VRW::WritesByteOrderMark(
                m_pIntegState->GetMIMERecordFromType(item.m_strMIMEType, workspace), mark,
                VRW::TTextTarget::File);
        target.AllowByteOrderMark(mark);
        // With full reads, 1200 bytes go out as 512, 512 and 176, and the next read returns 0 and
        // ends the loop. An empty source writes nothing and still succeeds, leaving an empty merge
        // file.
        for (; got > 0; got = source->Read(buffer, sizeof buffer))
            target.Write(buffer, got);
        // Closed explicitly within the try block, so that an error raised while the last data goes
        // out is caught below and gives false instead of a success.
        target.Close();
        return true;
    }
    catch (const EBaseException& error)
    {
        // The merge file keeps what it held; the item stays unresolved.
        if (proxy)
            proxy->DisplayWarningMsg(L"Failed to write the merge file '%s' (%s).", output.wc_str(),
                                     error.GetErrorMessage().wc_str());
        return false;
    }
}

} // namespace TARNIX::VWX
