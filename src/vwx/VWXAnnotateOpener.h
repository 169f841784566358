#pragma once

// The annotate view of a workspace file ("Show Annotated History"), which the annotate views
// bring (src/vwa/gui registers it at start-up). Without it the command is disabled.

#include "vcm/VCMRefCounted.h"
#include "vrm/VRMPerspectivePtr.h"

#include <functional>

class wxWindow;

namespace TARNIX::VCM
{
class CFilePath;
}

namespace TARNIX::VRW
{
class CWorkspace;
}

namespace TARNIX::VWX
{

class CReposNodeFactory;

class CWorkspaceAnnotateOpener
{
public:
    // Builds the annotation of the file's disk text over its local revisions and opens it in
    // the perspective; reports its own failures. False when nothing was opened.
    using TOpener = std::function<bool(
        const VCM::TObjectRef<VRW::CWorkspace>& workspace, unsigned int fileID,
        const VCM::CFilePath& path, bool ignoreWhitespace, bool ignoreCase,
        CReposNodeFactory* factory, CPerspectivePtr perspective, wxWindow* parent)>;
    // An empty function takes it away again.
    static void Set(TOpener opener);
    static const TOpener& Get();
};

} // namespace TARNIX::VWX
