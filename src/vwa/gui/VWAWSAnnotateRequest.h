#pragma once
// The request behind "show annotated history" on a workspace file: the comparison list of the
// file (VWAWSAnnotateLCSGenerator.h) with the connection's progress up, the annotation of the
// disk text with the workspace's change provider, and a new annotate-history node in the
// perspective. A failure shows "Failed to show annotated history for file '%s'. Unable to
// generate annotation data." and opens nothing; an error of the database, stream or
// connection layers ends the request with its message. The waits on the server let the
// program's events run under the progress dialog, and its Cancel ends the request at once
// with the failure message.

#include "vcm/VCMFilePath.h"
#include "vcm/VCMRefCounted.h"
#include "vrm/VRMPerspectivePtr.h"

class wxWindow;

namespace TARNIX::VRW
{
class CWorkspace;
}

namespace TARNIX::VWX
{

class CAnnotateHistoryNode;
class CReposNodeFactory;

// The node made (not yet opened when the perspective is empty); null when nothing was made.
CAnnotateHistoryNode* ShowWorkspaceAnnotation(const VCM::TObjectRef<VRW::CWorkspace>& workspace,
                                              unsigned fileID, const VCM::CFilePath& path,
                                              bool ignoreWhitespace, bool ignoreCase,
                                              CReposNodeFactory* factory,
                                              CPerspectivePtr perspective, wxWindow* parent);

} // namespace TARNIX::VWX
