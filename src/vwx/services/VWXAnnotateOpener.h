#pragma once

// The annotate views of a workspace file and of a revision of a stream's file ("Show Annotated
// History"), which the annotate views bring (src/vwa/gui registers them at start-up). Without
// them the commands are disabled.

#include "vcm/VCMRefCounted.h"
#include "vcm/VCMString.h"
#include "vrm/VRMPerspectivePtr.h"

#include <functional>

class wxWindow;

namespace TARNIX::VCM
{
class CFilePath;
}

namespace TARNIX::VDB
{
class TMIMERecord;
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

    // Filled in the program's services (VWXServices.h); an empty function: none.
    TOpener m_fOpener;
};

class CRevisionAnnotateOpener
{
public:
    // Builds the annotation of the revision of the stream's file, its text downloaded to
    // `localFile` with its type, over the comparison records the server sends, and opens it in
    // the perspective; reports its own failures. False when nothing was opened.
    using TOpener = std::function<bool(CReposNodeFactory* factory, unsigned int streamID,
                                       unsigned int fileID, unsigned int revision,
                                       const VCM::CFilePath& path, const VCM::CString& localFile,
                                       const VDB::TMIMERecord& type, CPerspectivePtr perspective)>;

    // Filled in the program's services (VWXServices.h); an empty function: none.
    TOpener m_fOpener;
};

} // namespace TARNIX::VWX
