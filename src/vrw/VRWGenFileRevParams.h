#pragma once

// The parameter block that names one stored revision of a workspace file for regeneration
// (CWSDatabase::GenerateFileRev). The file revision record is "resolved" when its ID is not
// 0; the setters of stream, revision and file record make it unresolved again, so that the
// next regeneration reads it anew.

#include "vcm/VCMFilePath.h"
#include "vdb/VDBFileRevRecord.h"
#include "vdb/VDBMIMETable.h"
#include "vdb/VDBWSFileTables.h"

namespace TARNIX::VDB
{
class CTransaction;
}

namespace TARNIX::VRW
{

class CWSDatabase;

class CGenFileRevParams
{
public:
    CGenFileRevParams() {}

    // The resolved record's revision, else the revision field.
    unsigned int GetRevision() const
    {
        return m_oFileRev.ID != 0 ? m_oFileRev.Revision : m_nRevision;
    }
    // A copy of the file type field when its Type is set, else the revision's own type.
    VDB::TMIMERecord GetMIMERec(CWSDatabase* db) const;

    void SetFileID(unsigned int id) { m_nFileID = id; }
    void SetStreamID(unsigned int id)
    {
        m_nStreamID = id;
        m_oFileRev.ID = 0;
    }
    void SetRevision(unsigned int revision)
    {
        m_nRevision = revision;
        m_oFileRev.ID = 0;
    }
    void SetFileRecord(const VDB::TFileRecord& file)
    {
        m_oFile = file;
        m_oFileRev.ID = 0;
    }
    void SetPath(const VCM::CFilePath& path) { m_oPath = path; }
    void SetMIMERec(const VDB::TMIMERecord& type) { m_oMIMEType = type; }

    VDB::TFileRecord m_oFile;               // read by m_nFileID when its ID is 0
    VDB::TFileRevRecord m_oFileRev;         // the resolved revision; ID 0: not resolved
    unsigned int m_nFileID = 0;             // file to use when m_oFile is empty
    unsigned int m_nStreamID = 0;           // 1 parent stream, 2 local stream
    unsigned int m_nRevision = 0;           // revision wanted
    VCM::CFilePath m_oPath;                 // workspace path: messages, keyword ID, disk
    VDB::CTransaction* m_pTransaction = {}; // transaction of every read; null: none
    bool m_bRaw = true;                     // false: text revisions marked for conversion
    VDB::TMIMERecord m_oMIMEType;           // used instead of the revision's when Type is set
};

} // namespace TARNIX::VRW
