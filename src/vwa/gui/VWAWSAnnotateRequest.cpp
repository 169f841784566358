/*
 * Builds the annotation of a workspace file and puts it into a history node.
 * ShowWorkspaceAnnotation checks its arguments, raises the progress display and calls Annotate,
 * which first generates the revision list and then reads the disk file using the text type found
 * on the way. A cancel and an error both end as empty data, which becomes one message after the
 * progress display is gone. A unique_ptr holds the data until a node has been obtained for it.
 */
#include "vwagui/VWAWSAnnotateRequest.h"

#include "vcm/VCMException.h"
#include "vdb/VDBMIMETable.h"
#include "vfh/VFHFileReadStream.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vrm/VRMProgressHelper.h"
#include "vrw/VRWWorkspace.h"
#include "vwa/VWAFileData.h"
#include "vwagui/VWAAnnotateHistoryNode.h"
#include "vwagui/VWAFileDataHelpers.h"
#include "vwagui/VWAWSAnnotateLCSGenerator.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXPerspective.h"

#include <memory>

namespace TARNIX::VWX
{

namespace
{

// The annotation of the workspace file; null when the list cannot be made.
VWA::CFileData* Annotate(const VCM::TObjectRef<VRW::CWorkspace>& workspace, unsigned fileID,
                         const VCM::CFilePath& path, bool ignoreWhitespace, bool ignoreCase)
{
    CWSAnnotateLCSGenerator generator;
    VDB::TMIMERecord type;
    // Generate answers true when it failed.
    if (generator.Generate(workspace, fileID, path, true, false, ignoreWhitespace, ignoreCase,
                           type))
        return nullptr;
    VFH::CFileReadStream disk;
    if (!disk.Open(workspace.GetObject()->MakeExternalPath(path).wc_str(),
                   VFH::STREAM_TEXT | VFH::STREAM_LF))
        return nullptr;
    disk.EnableTextMode();
    // The encoding comes from type, which Generate fills, so the list has to be built before the
    // disk text can be decoded.
    disk.SetEncoding(type.GetEncodingType(), VFH::ENC_UTF32);
    VWA::CFileDataGeneratorHelperWS helper(workspace, fileID);
    return new VWA::CFileData(&disk, generator.GetLCSList(), helper, 4);
}

} // namespace

CAnnotateHistoryNode* ShowWorkspaceAnnotation(const VCM::TObjectRef<VRW::CWorkspace>& workspace,
                                              unsigned fileID, const VCM::CFilePath& path,
                                              bool ignoreWhitespace, bool ignoreCase,
                                              CReposNodeFactory* factory,
                                              CPerspectivePtr perspective, wxWindow* parent)
{
    if (!workspace.IsOk() || !factory)
        return nullptr;
    std::unique_ptr<VWA::CFileData> data;
    VCM::CString error;
    {
        // The inner block takes the progress bar down before the message below is shown. waits is
        // declared after the bar and is therefore destroyed before it.
        VRM::CProgressBarAuto progress(workspace.GetObject()->GetConnection(),
                                       L"Generating annotation data...");
        // Every wait on the server below keeps the window alive and ends at the user's cancel.
        CProgressServerWait waits;
        try
        {
            data.reset(Annotate(workspace, fileID, path, ignoreWhitespace, ignoreCase));
        }
        catch (VRM::EProgressCancel&)
        {
            data.reset();
        }
        catch (EBaseException& e)
        {
            data.reset();
            error = e.GetErrorMessage();
        }
        // A cancel that a callee caught ends the request all the same.
        if (waits.WasCancelled())
        {
            // Data already made and an error text already caught are both dropped on a cancel, so
            // the message then carries no second line.
            data.reset();
            error.clear();
        }
    }
    if (!data)
    {
        VCM::CString message;
        message.Format(L"Failed to show annotated history for file '%s'. Unable to generate "
                       L"annotation data.",
                       path.GeneratePath());
        if (!error.empty())
            message += L"\n" + error;
        wxGetApp().DisplayMessage(message, wxOK | wxICON_ERROR, parent, L"", L"");
        return nullptr;
    }
    CAnnotateHistoryNodePtr node = factory->GetAnnotateHistoryNode(path, data.get());
    if (!node.IsOk())
        return nullptr;
    // Ownership is given up only once the node is known to be good; on the return above, the
    // unique_ptr still deletes the data.
    data.release();
    if (perspective.GetPerspective())
        perspective->SelectNode(CNodePtr(node.operator->()));
    return node.operator->();
}

} // namespace TARNIX::VWX
