// Creation of a client workspace: one stream folder mapped onto one local folder (made when
// missing), registered in the repository's workspace list with its definition and its
// workspace database.
//
// Paths: the stream folder and the local folder must parse, hold no "." or ".." item, and the
// local folder must be absolute (tnxInvalidPath otherwise). A creation that fails after the
// core registered the workspace removes the definition again, so that a retry is not blocked.

#include "sdk/SDKFrameHelpers.h"
#include "sdk/SDKWorkspaces.h"
#include "vcm/VCMFilePath.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vrw/VRWWorkspacePtr.h"

using namespace TARNIX;
using namespace TARNIX::SDK;

namespace
{

// Whether a parsed path names a place without stepping up or standing still.
bool HasNoDotItems(const VCM::CFilePath& path)
{
    for (unsigned long i = 0; i < path.GetItemCount(); ++i)
    {
        const VCM::CString item(path.GetItemText(i));
        if (item == L"." || item == L"..")
            return false;
    }
    return true;
}

// The four options of a creation.
struct TCreateOptions
{
    bool m_bUpdate;   // fetch the stream's files at once
    bool m_bHistory;  // keep historic revision data
    bool m_bHome;     // database in the home folder
    bool m_bReadOnly; // checked-in files are left read-only
};

uint32_t CreateClientWorkspace(void* connection, unsigned int reposID, unsigned int streamID,
                               const char* streamPath, const char* localPath,
                               const char* friendlyName, const TCreateOptions& options)
{
    return Frame(
        connection, L"TNX_CreateClientWorkspace(0x%p)\n",
        [&](CConnectionHandle& handle) -> uint32_t
        {
            VRO::CReposViewProxy* repos = nullptr;
            if (!handle.Proxy().GetReposByID(reposID, repos) || !repos)
                return tnxFailure;
            VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
            if (!view.IsOk())
                return tnxFailure;
            VRO::CStreamEnum* streams = view->GetStreamEnum();
            if (!streams)
                return tnxFailure;
            VCM::TObjectInvokeRef<VRO::CStreamEnum> heldStreams(streams);
            streams->GetDataFromServer();
            VRO::TStream stream;
            if (!streams->GetByID(streamID, stream))
                return tnxFailure;

            VCM::CFilePath streamFolder;
            const VCM::CString streamText = FromMultibyte(streamPath);
            if ((!streamText.IsEmpty() && !streamFolder.Parse(streamText.wc_str(), -1, false)) ||
                !HasNoDotItems(streamFolder))
                return tnxInvalidPath;
            VCM::CFilePath localRoot;
            const VCM::CString localText = FromMultibyte(localPath);
            if (localText.IsEmpty() || localText[0] != L'/' ||
                !localRoot.Parse(localText.wc_str(), -1, false) || localRoot.GetItemCount() == 0 ||
                !HasNoDotItems(localRoot))
                return tnxInvalidPath;
            if (options.m_bUpdate)
            {
                // Nothing is registered for a creation that could not bring the files.
                handle.HandleError(L"Updating a new workspace is not available: create it "
                                   L"without update");
                return tnxFailure;
            }

            VCM::TObjectInvokeRef<VRW::CWorkspaceEnum> list = GetWorkspaceList(handle, repos);
            if (!list.IsOk())
                return tnxFailure;
            VCM::CArray<VCM::CFilePath> streamFolders;
            streamFolders.Add(streamFolder);
            VCM::CArray<VCM::CFilePath> localRoots;
            localRoots.Add(localRoot);
            // Makes a missing local folder (warnings through the connection).
            if (!list->ValidateMappingArrays(localRoots, streamFolders, true))
                return tnxFailure;
            unsigned int mappingID = 0;
            list->AddWorkspace(streamID, static_cast<VDB::TLineEnding>(1),
                               stream.m_strName.wc_str(), streamFolders, localRoots, &mappingID,
                               options.m_bHistory, options.m_bHome, options.m_bReadOnly,
                               FromMultibyte(friendlyName), false, false);
            // The core told the user why it refused (a folder another workspace uses, ...).
            if (mappingID == 0)
                return tnxFailure;
            // The first attach makes the workspace database.
            try
            {
                VRW::CWorkspacePtr workspace(list->GetWorkspaceByID(mappingID));
                if (workspace.IsOk())
                    return tnxSuccess;
            }
            catch (...)
            {
                list->DeleteWorkspace(mappingID);
                throw;
            }
            list->DeleteWorkspace(mappingID);
            return tnxFailure;
        });
}

TCreateOptions OptionsConfigured(bool update)
{
    const VRO::COptionsConfig config;
    return {update, config.DownloadHistoricData(), config.GetStoreWorkspaceInHomeDir(),
            config.GetMakeCheckInReadOnly()};
}

} // namespace

extern "C"
{

    TNX_API uint32_t TNX_CreateClientWorkspaceNoUpdate(TNXCONNECTION connection,
                                                       unsigned int reposID, unsigned int streamID,
                                                       const char* streamPath,
                                                       const char* localPath,
                                                       const char* friendlyName)
    {
        const TCreateOptions options = OptionsConfigured(false);
        return CreateClientWorkspace(connection, reposID, streamID, streamPath, localPath,
                                     friendlyName, options);
    }

    TNX_API uint32_t TNX_CreateClientWorkspaceAdvanced(
        TNXCONNECTION connection, unsigned int reposID, unsigned int streamID,
        const char* streamPath, const char* localPath, const char* friendlyName, bool update,
        bool downloadHistory, bool storeInHome, bool readOnlyCheckIn)
    {
        return CreateClientWorkspace(connection, reposID, streamID, streamPath, localPath,
                                     friendlyName,
                                     {update, downloadHistory, storeInHome, readOnlyCheckIn});
    }

} // extern "C"
