#pragma once

// The windows that the commands of a stream or stream folder node open, registered once at
// start-up by the family that brings each (stream administration for the stream wizard, move,
// delete and property dialogs; workspace management for the workspace sheet and the import
// wizard; merging for the merge wizard; administration for the custom actions; the compare and
// search views). A command
// whose window has no opener is disabled.

#include "vcm/VCMArray.h"
#include "vcm/VCMString.h"
#include "vrm/VRMPerspectivePtr.h"

#include <functional>

class wxWindow;

namespace TARNIX::VCM
{
class CFilePath;
}
namespace TARNIX::VRM
{
class IConnectionProxyBase;
}
namespace TARNIX::VRO
{
class CReposViewProxy;
struct TCustomAction;
struct TStream;
} // namespace TARNIX::VRO

namespace TARNIX::VWX
{

class CReposNodeFactory;
class IWndDetail;

struct CStreamOpeners
{
    // The stream wizard in a stream folder: a new stream (`folder` false; `offerImport` lets
    // it offer to import files into a new top-level stream) or a new stream folder. True when
    // it created one; `createdWorkspace` tells whether it also made a workspace.
    using TNewStream = std::function<bool(wxWindow* parent, VRO::CReposViewProxy* repository,
                                          unsigned int folderID, bool folder, bool offerImport,
                                          bool& createdWorkspace)>;
    // The stream wizard of a child of the stream: true when it created one.
    using TStreamFrom = std::function<bool(wxWindow* parent, VRO::CReposViewProxy* repository,
                                           const VRO::TStream& stream)>;
    // The stream wizard of a child of the stream made from one of its changesets (the change
    // ID text), which it does not ask for again: true when it created one.
    using TStreamFromChangeset =
        std::function<bool(wxWindow* parent, VRO::CReposViewProxy* repository,
                           const VRO::TStream& stream, const VCM::CString& changeID)>;
    // Downloads the stream's files as they were after the changeset (the change ID text) into
    // the folder, through a temporary workspace that is gone again afterwards: true when they
    // were downloaded. Brought by the workspace windows.
    using TGetFiles =
        std::function<bool(wxWindow* parent, CReposNodeFactory* factory, const VRO::TStream& stream,
                           const VCM::CString& changeID, const VCM::CFilePath& folder)>;
    // A modal dialog on the stream's record (move or rename, properties): its result (5100 OK).
    using TStreamDialog = std::function<int(wxWindow* parent, VRO::CReposViewProxy* repository,
                                            const VRO::TStream& stream)>;
    // The question before streams are deleted: its result (5100 OK). The name of the one
    // stream, empty for several.
    using TDeleteQuestion = std::function<int(wxWindow* parent, const VCM::CString& name)>;
    // The workspace property sheet of a new workspace on the stream.
    using TWorkspaceSheet =
        std::function<void(wxWindow* parent, CReposNodeFactory* factory, unsigned int streamID,
                           const VCM::CFilePath& folder)>;
    // The wizard that imports files into an empty stream of the repository: true when it
    // imported.
    using TImportWizard =
        std::function<bool(wxWindow* parent, VRO::CReposViewProxy* repository,
                           unsigned int streamID, const VCM::CString& streamName)>;
    // The merge wizard of a server merge into the stream (the source chosen in it).
    using TMergeWizard = std::function<void(wxWindow* parent, CReposNodeFactory* factory,
                                            unsigned int dstStreamID, unsigned int srcStreamID)>;
    // The node of a view on the stream's path, opened in the perspective: the stream compare
    // (the stream's path), Find in Files (its linked path when it has one).
    using TPathNode = std::function<void(CPerspectivePtr perspective, CReposNodeFactory* factory,
                                         const VCM::CString& streamPath)>;
    // The dialog that picks one of the stream's actions and runs it.
    using TCustomActions =
        std::function<void(wxWindow* parent, VRM::IConnectionProxyBase* connection,
                           const VCM::CArray<VRO::TCustomAction>& actions, unsigned int reposID,
                           unsigned int streamID, unsigned int changeID)>;

    TNewStream m_fNewStream;
    TStreamFrom m_fStreamFrom;
    TStreamFromChangeset m_fStreamFromChangeset;
    TGetFiles m_fGetFiles;
    TStreamDialog m_fMoveStream;
    TStreamDialog m_fStreamProperties;
    TDeleteQuestion m_fDeleteQuestion;
    TWorkspaceSheet m_fWorkspaceSheet;
    TImportWizard m_fImportWizard;
    TMergeWizard m_fMergeWizard;
    TCustomActions m_fCustomActions;

    TPathNode m_fCompare;
    TPathNode m_fFindInFiles;
};

} // namespace TARNIX::VWX
