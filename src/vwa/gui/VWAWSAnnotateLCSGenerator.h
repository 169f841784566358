#pragma once
// The revision comparison list of a workspace file, newest first, for its annotation:
//
// | entry              | stream  | revision | change  | runs                                |
// |--------------------|---------|----------|---------|-------------------------------------|
// | pending edits      | 0       | 0        | 0       | the disk file against the current   |
// | local revision r+1 | 0       | r+1      | 0       | revision r+1 against revision r     |
// | server history     | as sent | as sent  | as sent | as the annotate request gives them  |
//
// The pending-edits entry is made only for a file checked out in the workspace's own stream.
// The local walk covers the revisions above the highest one h such that each of 1..h is an
// integration; the server is asked from h's integration revision (from revision 1 when
// revision 1 is none). Stored revisions are read from their file type's storage encoding, the
// disk file from the type's working encoding.
//
// The caller runs Generate with the connection's progress up: the server part pumps the
// connection until the server answers or the user cancels.

#include "vcm/VCMArray.h"
#include "vcm/VCMDiffFile.h"
#include "vcm/VCMDiffManager.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMRefCounted.h"
#include "vdb/VDBMIMETable.h"
#include "vdb/VDBWSFileTables.h"
#include "vdb/VDBWSStreamTables.h"
#include "vwa/VWAFileData.h"

namespace TARNIX::VRW
{
class CWorkspace;
}

namespace TARNIX::VWX
{

class CWSAnnotateLCSGenerator
{
public:
    CWSAnnotateLCSGenerator() {}
    CWSAnnotateLCSGenerator(const CWSAnnotateLCSGenerator&) = delete;
    CWSAnnotateLCSGenerator& operator=(const CWSAnnotateLCSGenerator&) = delete;

    // Builds the list. True when building it FAILED (the list then holds what was made so
    // far); false when it was built. fileType receives the type of the annotated text.
    // localStream: the workspace's own stream, with the pending edits; localOnly: no server.
    bool Generate(const VCM::TObjectRef<VRW::CWorkspace>& workspace, unsigned fileId,
                  const VCM::CFilePath& path, bool localStream, bool localOnly,
                  bool ignoreWhitespace, bool ignoreCase, VDB::TMIMERecord& fileType);
    const VCM::CArray<VWA::TRevLCS>& GetLCSList() const { return m_aLCSList; }

private:
    bool AddCheckedOutLCS(VDB::TMIMERecord& fileType);
    bool AddLocalLCSList();
    bool AddServerLCSList();
    // Loads and hashes a stored revision of the file into text.
    bool InitialiseDiffFile(unsigned revision, VCM::CDiffFile* text);
    void AppendEntry(unsigned revision);

    VCM::CArray<VWA::TRevLCS> m_aLCSList;          // the result, newest first
    unsigned m_nFileID = 0;                        // workspace database ID of the file
    VCM::CFilePath m_oPath;                        // workspace path of the file
    bool m_bIgnoreWhitespace = false;              // diff option of every line hash
    bool m_bIgnoreCase = false;                    // diff option of every line hash
    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace; // the workspace
    VCM::CDiffManager m_oDiff;                     // computes each pair
    VCM::CDiffFile m_aTexts[2];                    // the two sides; m_nNewer says which
    int m_nNewer = 0;                              // index of the newer side in m_aTexts
    VDB::TStreamRecord m_oStream;                  // stream record chosen by Generate
    unsigned m_nStreamKind = 2;                    // 2 the local stream record, 1 the parent
    VDB::TFileRecord m_oFile;                      // the file's record
    unsigned m_nCurrentRevision = 0;               // the file's revision in the stream found
    unsigned m_nLowestLocalRevision = 0;           // the local walk stops here
    unsigned m_nServerStartRevision = 0;           // the server continues from here
    VFH::TEncoding m_eStorage = VFH::ENC_UTF8;     // storage encoding of the revisions
};

} // namespace TARNIX::VWX
