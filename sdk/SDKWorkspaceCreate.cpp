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
#include "vroops/VROIntegStateBase.h"
#include "vroops/VROSubmitState.h"
#include "vrw/VRWWorkspacePtr.h"

#include <dirent.h>
#include <string>

using namespace TARNIX;
using namespace TARNIX::SDK;

namespace
{

// Whether a parsed path names a place without stepping up or standing still.
bool HasNoDotItems(const VCM::CFilePath& path)
{
    // A path with no items passes, which is what lets an empty stream folder stand for the
    // stream's root; a caller that needs at least one item has to check the count itself.
    for (unsigned long i = 0; i < path.GetItemCount(); ++i)
    {
        const VCM::CString item(path.GetItemText(i));
        // Whole items are compared, so ".config" or "..old" pass and just an item that is exactly
        // "." or ".." refuses the path.
        if (item == L"." || item == L"..")
            return false;
    }
    return true;
}

// Whether a local root holds anything besides the workspace's database folder.
bool HoldsFiles(const VCM::CFilePath& root)
{
    const std::string path(root.GeneratePath().utf8_str());
    DIR* dir = ::opendir(path.c_str());
    // A folder that is missing or can't be opened counts as holding nothing, and the failed-update
    // path then removes the workspace definition.
    if (!dir)
        return false;
    bool found = false;
    // Once something is found the condition yields null instead of reading on, so the loop ends at
    // the first foreign entry and still reaches closedir.
    while (const dirent* entry = found ? nullptr : ::readdir(dir))
    {
        const std::string name = entry->d_name;
        // A folder with just ".", ".." and ".tarnix" gives false; one more entry such as "src",
        // file or folder, gives true.
        found = name != "." && name != ".." && name != ".tarnix";
    }
    ::closedir(dir);
    return found;
}

// The four options of a creation.
struct TCreateOptions
{
    bool m_bUpdate;   // fetch the stream's files at once
    bool m_bHistory;  // keep historic revision data
    bool m_bHome;     // database in the home folder
    bool m_bReadOnly; // checked-in files are left read-only
};

// Shared body of the three creation entry points. Everything that can be refused without a trace
// in the workspace list (repository, stream, both paths) is checked before AddWorkspace; from
// there on, each failure exit has to decide whether the definition stays or goes.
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
            // The stream list is filled before the lookup by ID. The record found also supplies
            // the stream name that AddWorkspace is given further down.
            streams->GetDataFromServer();
            VRO::TStream stream;
            if (!streams->GetByID(streamID, stream))
                return tnxFailure;

            // Empty text skips the parser and leaves the path without items, so the whole stream
            // is mapped.
            VCM::CFilePath streamFolder;
            const VCM::CString streamText = FromMultibyte(streamPath);
            if ((!streamText.IsEmpty() && !streamFolder.Parse(streamText.wc_str(), -1, false)) ||
                !HasNoDotItems(streamFolder))
                return tnxInvalidPath;
            VCM::CFilePath localRoot;
            const VCM::CString localText = FromMultibyte(localPath);
            // The emptiness test must come first because the next one reads character 0. "work/a"
            // fails for its missing leading slash, and a path that parses to no items is refused
            // too, so the file system root can't become a workspace.
            if (localText.IsEmpty() || localText[0] != L'/' ||
                !localRoot.Parse(localText.wc_str(), -1, false) || localRoot.GetItemCount() == 0 ||
                !HasNoDotItems(localRoot))
                return tnxInvalidPath;
            VCM::TObjectInvokeRef<VRW::CWorkspaceEnum> list = GetWorkspaceList(handle, repos);
            if (!list.IsOk())
                return tnxFailure;
            // The two arrays run in parallel, one entry each. ValidateMappingArrays takes the
            // local roots first while AddWorkspace takes the stream folders first; both have the
            // same type, so the compiler would accept a swap.
            VCM::CArray<VCM::CFilePath> streamFolders;
            streamFolders.Add(streamFolder);
            VCM::CArray<VCM::CFilePath> localRoots;
            localRoots.Add(localRoot);
            // Makes a missing local folder (warnings through the connection).
            if (!list->ValidateMappingArrays(localRoots, streamFolders, true))
                return tnxFailure;
            // Zero means no workspace: the value is set before the call and tested after it, and
            // that test is how a refusal is noticed.
            unsigned int mappingID = 0;
            list->AddWorkspace(streamID, static_cast<VDB::TLineEnding>(1),
                               stream.m_strName.wc_str(), streamFolders, localRoots, &mappingID,
                               options.m_bHistory, options.m_bHome, options.m_bReadOnly,
                               FromMultibyte(friendlyName), false, false);
            // The core told the user why it refused (a folder another workspace uses, ...).
            if (mappingID == 0)
                return tnxFailure;
            // The first attach makes the workspace database.
            VCM::TObjectRef<VRW::CWorkspace> created;
            try
            {
                created = list->GetWorkspaceByID(mappingID);
                VRW::CWorkspacePtr attached(created);
                // Clearing the reference lets one check below cover both a workspace that wasn't
                // found and one that couldn't be attached.
                if (!attached.IsOk())
                    created = VCM::TObjectRef<VRW::CWorkspace>();
            }
            catch (...)
            {
                // The exception would skip the check below, so the definition is removed here
                // before it travels on.
                list->DeleteWorkspace(mappingID);
                throw;
            }
            if (!created.IsOk())
            {
                list->DeleteWorkspace(mappingID);
                return tnxFailure;
            }
            // Without an update the creation is complete once the workspace has been attached; no
            // file has been fetched.
            if (!options.m_bUpdate)
                return tnxSuccess;
            // If UpdateWorkspace throws, the assignment doesn't happen and this starting value is
            // what the handler sees; whether the definition is removed then depends on what
            // HoldsFiles finds in the local folder.
            TUpdateOutcome outcome = UPDATE_REFUSED;
            try
            {
                outcome =
                    UpdateWorkspace(*view.GetObject(), created, VRO::IntegTypeAutoMerge, true);
            }
            catch (...)
            {
                // Before the update committed nothing was written: a retry starts afresh.
                if (outcome == UPDATE_REFUSED && !HoldsFiles(localRoot))
                {
                    // The reference held here is given up before the list is asked to delete the
                    // workspace.
                    created = VCM::TObjectRef<VRW::CWorkspace>();
                    list->DeleteWorkspace(mappingID);
                }
                // The caller gets the error in both cases; if the local folder already holds
                // files, the workspace stays registered with them.
                throw;
            }
            // A refusal reported by return value removes the definition without looking at the
            // folder. With any other outcome the workspace stays, and UpdateStatus alone decides
            // what the caller is told.
            if (outcome == UPDATE_REFUSED)
            {
                created = VCM::TObjectRef<VRW::CWorkspace>();
                list->DeleteWorkspace(mappingID);
            }
            return UpdateStatus(outcome);
        });
}

// The configuration is read anew for each creation, so a changed setting applies to the next call.
// The update choice comes from the entry point, not from the configuration.
TCreateOptions OptionsConfigured(bool update)
{
    const VRO::COptionsConfig config;
    // The values follow the field order of TCreateOptions; all four are bool, so a change of order
    // there would compile here and silently switch options.
    return {update, config.DownloadHistoricData(), config.GetStoreWorkspaceInHomeDir(),
            config.GetMakeCheckInReadOnly()};
}

} // namespace

extern "C"
{

    // All three creation entry points are traced under this function's name, because the trace
    // text sits in the shared body.
    TNX_API uint32_t TNX_CreateClientWorkspace(TNXCONNECTION connection, unsigned int reposID,
                                               unsigned int streamID, const char* streamPath,
                                               const char* localPath, const char* friendlyName)
    {
        const TCreateOptions options = OptionsConfigured(true);
        return CreateClientWorkspace(connection, reposID, streamID, streamPath, localPath,
                                     friendlyName, options);
    }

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

    // Takes the four options from the caller and doesn't consult the configuration.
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

namespace
{

// A folder path of a stream: empty for the root; false when it does not parse or steps up.
bool ParseStreamFolder(const char* text, VCM::CFilePath& path)
{
    const VCM::CString wide = FromMultibyte(text);
    // The path is left untouched for empty text, so the caller must pass a fresh one for it to
    // mean the root.
    if (wide.IsEmpty())
        return true;
    return path.Parse(wide.wc_str(), -1, false) && HasNoDotItems(path);
}

} // namespace

extern "C"
{

    // Runs on the repository's online view without a client workspace. Unlike workspace creation,
    // a path that doesn't parse or holds a dot item gives tnxFailure here, not tnxInvalidPath.
    TNX_API uint32_t TNX_StreamClobber(TNXCONNECTION connection, unsigned int reposID,
                                       const char* description, unsigned int sourceStreamID,
                                       const char* sourcePath, const char* text,
                                       unsigned int targetStreamID, const char* targetPath,
                                       int flag, unsigned int passedID)
    {
        return Frame(connection, L"TNX_StreamClobber(0x%p)\n",
                     [&](CConnectionHandle& handle) -> uint32_t
                     {
                         VRO::CReposViewProxy* repos = nullptr;
                         if (!handle.Proxy().GetReposByID(reposID, repos) || !repos)
                             return tnxFailure;
                         VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
                         if (!view.IsOk())
                             return tnxFailure;
                         VCM::CFilePath source;
                         VCM::CFilePath target;
                         if (!ParseStreamFolder(sourcePath, source) ||
                             !ParseStreamFolder(targetPath, target))
                             return tnxFailure;
                         VCM::TObjectInvokeRef<VRO::CSubmitState> submit = VRO::CSubmitState::Begin(
                             *view.GetObject(), VRW::CWorkspacePtr(), VCM::CString());
                         if (!submit.IsOk())
                             return tnxFailure;
                         // Zero stands for no ID: passedID 0 hands over an empty list, 7 a list
                         // holding just 7.
                         VCM::CArray<unsigned int> ids;
                         if (passedID != 0)
                             ids.Add(passedID);
                         unsigned int newChangeRef = 0;
                         const unsigned char result = submit->ClobberStreamFolder(
                             newChangeRef, FromMultibyte(description), sourceStreamID, 0, source,
                             targetStreamID, target, flag != 0, FromMultibyte(text), ids);
                         // Zero is the core's success value here; every other result becomes the
                         // same tnxFailure, so the caller can't tell the reasons apart by status.
                         return result == 0 ? tnxSuccess : tnxFailure;
                     });
    }

} // extern "C"
