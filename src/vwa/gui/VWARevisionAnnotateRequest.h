#pragma once
// The request behind "show annotated history" on a revision of a stream's file: the server's
// comparison records of the revision (VRO::CAnnotateState) with the connection's progress up,
// the annotation of the downloaded text with the repository's change provider, and an
// annotate-history node opened in the perspective. The file type's settings decide whether
// white space and case count, and the tab size. A request the server fails shows "Failed to
// show annotated history for file '%s'. Failed to initialise server annotation data." and
// opens nothing; so does a text that cannot be read. The waits on the server let the
// program's events run under the progress dialog, and its Cancel ends the request with
// nothing opened.

#include "vcm/VCMFilePath.h"
#include "vcm/VCMString.h"
#include "vrm/VRMPerspectivePtr.h"

namespace TARNIX::VDB
{
class TMIMERecord;
}

namespace TARNIX::VWX
{

class CAnnotateHistoryNode;
class CReposNodeFactory;

// The node made and opened (only made without a perspective); null when nothing was made.
CAnnotateHistoryNode* ShowRevisionAnnotation(CReposNodeFactory* factory, unsigned int streamID,
                                             unsigned int fileID, unsigned int revision,
                                             const VCM::CFilePath& path,
                                             const VCM::CString& localFile,
                                             const VDB::TMIMERecord& type,
                                             CPerspectivePtr perspective);

} // namespace TARNIX::VWX
