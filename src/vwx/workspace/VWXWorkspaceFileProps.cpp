// The properties of several selected workspace files: one sheet over all of them, its chosen
// file type recorded for each file whose type differs, in one change proxy and one commit on
// the command's background thread.

#include "vwxworkspace/VWXWorkspaceNodeFactory.h"

#include "tdb/TDBError.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWWorkspace.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXFilePropSheet.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwxworkspace/VWXFileCommandParts.h"
#include "vwxworkspace/VWXMappingFileNode.h"

#include <utility>
#include <vector>

namespace TARNIX::VWX
{

namespace
{
// Sets one file type on several workspace files at once. OnEditProperties reduces the selection to
// mapping files, asks for the type in a sheet and passes the files that differ to RecordFileTypes.
// The worker function there reports through flags in the result, and the warnings are shown after
// RunServerPart has returned. Parent nodes are refreshed only after a successful commit.
void WarnBox(const wchar_t* text)
{
    wxGetApp().DisplayMessage(text, wxOK | wxICON_EXCLAMATION, nullptr, VCM::CString(),
                              VCM::CString());
}
} // namespace

// Returns true only when the commit went through; an early return in the worker leaves the flag
// unset and so gives false.
bool FileCmd::RecordFileTypes(const VCM::TObjectRef<VRW::CWorkspace>& workspace,
                              const std::vector<std::pair<unsigned int, VCM::CFilePath>>& files,
                              const VCM::CString& type)
{
    TServerResult result;
    if (!RunServerPart(
            workspace, L"Updating File Type", L"Failed to update File Type",
            [files, type](VRW::CWorkspacePtr& ws, CCommandWait::CRun& run, TServerResult& out)
            {
                // A database error is caught inside the worker function and turned into a flag,
                // which the code after the run translates into a message.
                try
                {
                    VCM::TObjectInvokeRef<VRW::CChangeProxy> proxy = WorkProxy(ws);
                    if (!proxy.IsOk())
                    {
                        out.m_bFailed = true;
                        return;
                    }
                    for (const auto& [id, item] : files)
                    {
                        // Returning before the commit leaves the types recorded so far
                        // uncommitted.
                        if (run.IsCancelled())
                            return;
                        VCM::CFilePath path = item;
                        // A type the proxy cannot record stops the command; it said why.
                        if (proxy->UpdateFileFileType(id, path, type, VCM::CString()) != 0)
                            return;
                        out.m_bRecorded = true;
                    }
                    CommitUnlessCancelled(*proxy.GetObject(), run, out);
                }
                catch (const TDB::EDatabaseError&)
                {
                    out.m_bFailed = true;
                }
            },
            result))
        return false;
    // The failure flag is tested first, so at most one of the two boxes appears.
    if (result.m_bFailed)
        WarnBox(L"Failed to update File Type.\nAn unexpected database error occurred.");
    else if (result.m_bRecorded && !result.m_bCommitted)
        WarnBox(
            L"Failed to update File Type.\nAn unexpected database error occurred during commit.");
    return result.m_bCommitted;
}

void CWorkspaceNodeFactory::OnEditProperties(const VCM::CArray<CNodePtr>& nodes)
{
    VCM::CArray<CMappingFileNodePtr> files;
    for (int i = 0; i < nodes.GetCount(); ++i)
    {
        if (!nodes[i].IsOk())
            continue;
        // A changeset file item stands for a file elsewhere in the tree, so its linked node is
        // used; other nodes are taken as they are.
        CNodePtr node = nodes[i].GetType() == NODE_CURRENT_CHANGESET_FILE_ITEM
                            ? FileCmd::Linked(nodes[i])
                            : nodes[i];
        CMappingFileNodePtr file(node);
        // Nodes that are not mapping files are skipped without a message.
        if (file.IsOk())
            files.Add(file);
    }
    if (files.GetCount() == 0)
        return;
    if (files.GetCount() == 1)
    {
        // A single file is handled by its own node, which does not pass through the code below.
        files[0]->OnEditProperties();
        return;
    }
    const VCM::CString text =
        VCM::CString().Format(L"%s, ...", files[0]->GetFilePath().GeneratePath().wc_str());
    // The sheet gets a preset type only if all files agree: text/plain twice presets text/plain,
    // but text/plain with image/png presets an empty text.
    VCM::CString shared = files[0]->GetFile().m_strMIMEType;
    for (int i = 1; i < files.GetCount(); ++i)
        if (files[i]->GetFile().m_strMIMEType != shared)
        {
            shared.clear();
            break;
        }
    CFrameBase* frame = wxGetApp().GetFrame();
    // Declared outside the block so that the choice outlives the sheet, which is destroyed before
    // the recording starts.
    VCM::CString chosen;
    {
        CFilePropSheet sheet(frame ? frame->GetFrameWindow() : nullptr, m_tWorkspace, text, shared);
        if (sheet.RunPropertySheet() != wxID_OK)
            return;
        chosen = sheet.GetMIMEType();
    }
    // No choice (mixed types left unselected) changes nothing, and a file already of the
    // chosen type gets no record.
    std::vector<std::pair<unsigned int, VCM::CFilePath>> changed;
    VCM::CArray<CNodePtr> refreshed;
    // For types text/plain, text/plain and image/png with text/plain chosen, only the third file
    // is recorded. Both lists are filled together, so exactly the recorded files have their
    // parents refreshed.
    for (int i = 0; i < files.GetCount(); ++i)
        if (!chosen.empty() && files[i]->GetFile().m_strMIMEType != chosen)
        {
            changed.emplace_back(files[i]->GetFileID(), files[i]->GetFilePath());
            refreshed.Add(CNodePtr(files[i]));
        }
    if (changed.empty())
        return;
    if (FileCmd::RecordFileTypes(m_tWorkspace, changed, chosen))
        RefreshParentNodes(refreshed);
}

} // namespace TARNIX::VWX
