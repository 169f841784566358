/*
 * Builds the annotation of one revision of a repository file and opens it as a history node. The
 * file type's settings are read first, then the server computes the comparison records, and the
 * local copy of the text is combined with them into a CFileData. All server work happens inside
 * one block that holds the progress display and the cancellable wait. Failure is reported after
 * that block, while a cancel returns null without a message.
 */
#include "vwagui/VWARevisionAnnotateRequest.h"

#include "vcm/VCMException.h"
#include "vdb/VDBMIMETable.h"
#include "vfh/VFHFileReadStream.h"
#include "vrm/VRMException.h"
#include "vrm/VRMProgressHelper.h"
#include "vro/VROMIMEAppConfig.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vroops/VROAnnotateState.h"
#include "vwa/VWAFileData.h"
#include "vwagui/VWAAnnotateHistoryNode.h"
#include "vwagui/VWAFileDataHelpers.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXPerspective.h"

#include <memory>

namespace TARNIX::VWX
{

namespace
{

void ShowFailure(const VCM::CFilePath& path)
{
    VCM::CString text;
    text.Format(L"Failed to show annotated history for file '%s'. Failed to initialise server "
                L"annotation data.",
                path.GeneratePath().wc_str());
    // wxGetApp needs an existing application object, so wxTheApp is tested first; without a frame
    // the message is dropped.
    if (CFrameBase* frame = wxTheApp ? wxGetApp().GetFrame() : nullptr)
        frame->DisplayErrorMsg(text, false);
}

} // namespace

CAnnotateHistoryNode* ShowRevisionAnnotation(CReposNodeFactory* factory, unsigned int streamID,
                                             unsigned int fileID, unsigned int revision,
                                             const VCM::CFilePath& path,
                                             const VCM::CString& localFile,
                                             const VDB::TMIMERecord& type,
                                             CPerspectivePtr perspective)
{
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (!repos)
        return nullptr;
    // The file type's settings, by the type and the file's name.
    VRO::CMIMEAppConfig config;
    VRO::TMIMEAppFilter filter;
    // An empty path has no last item to ask for, so the filter lookup then gets an empty name.
    const VCM::CString name =
        path.GetItemCount() > 0 ? VCM::CString(path.GetLastItemText()) : VCM::CString();
    config.GetMIMEFilterFromType(type.Type, name, filter);
    const bool ignoreWhitespace = config.IgnoreMIMEWhitespace(filter);
    const bool ignoreCase = config.IgnoreMIMECase(filter);
    const int32_t tabSize = config.GetMIMETabSize(filter);

    // Declared outside the block so that it outlives the progress display; still null afterwards
    // means that some step failed.
    std::unique_ptr<VWA::CFileData> data;
    {
        VRM::CProgressBarAuto progress(repos->GetConnection(), L"Generating annotation data...");
        // Every wait on the server below keeps the window alive and ends at the user's cancel.
        CProgressServerWait waits;
        try
        {
            VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
            VRO::CAnnotateState* state =
                view.IsOk() ? VRO::CAnnotateState::FromView(*view.GetObject()) : nullptr;
            // Initialise answers true when it failed.
            if (state &&
                !state->Initialise(fileID, streamID, revision, true, ignoreWhitespace, ignoreCase))
            {
                VFH::CFileReadStream text;
                // A file that cannot be opened leaves data null and ends in the same message as a
                // server failure.
                if (text.Open(localFile.wc_str(), VFH::STREAM_TEXT | VFH::STREAM_LF))
                {
                    text.EnableTextMode();
                    text.SetEncoding(type.GetEncodingType(), VFH::ENC_UTF32);
                    VWA::CFileDataGeneratorHelperRepos helper(repos);
                    // A negative tab size from the settings is passed on as 0.
                    data = std::make_unique<VWA::CFileData>(&text, state->GetLCSList(), helper,
                                                            tabSize < 0 ? 0 : tabSize);
                }
            }
        }
        catch (const VRM::EProgressCancel&)
        {
            // Leads to the WasCancelled check below, which is what separates a silent cancel from
            // a reported failure.
            data.reset();
        }
        catch (const EBaseException&)
        {
            data.reset();
        }
        // A cancel that a callee caught ends the request all the same, and says nothing.
        if (waits.WasCancelled())
            return nullptr;
    }
    if (!data)
    {
        ShowFailure(path);
        return nullptr;
    }
    // The node receives the plain pointer while data still owns the object, so a failed creation
    // frees it on return.
    CAnnotateHistoryNodePtr node = factory->GetAnnotateHistoryNode(path, data.get());
    if (!node.IsOk())
        return nullptr;
    // The node exists and now has the annotation; giving up ownership here prevents a second
    // delete.
    data.release();
    // Without a perspective the node is still created and returned, but no window opens.
    if (perspective.GetPerspective())
        perspective->OpenWindow(CNodePtr(node.operator->()), 0, 0);
    return node.operator->();
}

} // namespace TARNIX::VWX
