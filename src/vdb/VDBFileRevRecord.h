#pragma once

// The record of one file revision, table "filerev" of a workspace database (the table class
// is CFileRevTable in VDBWSFileTables.h). The update and submit code write it; the revision
// contents lie in the binary revision tables.
//
// Properties (Props): 2: integrated revision, 32-bit big-endian; absent means none.

#include "vcm/VCMIntegration.h"
#include "vcm/VCMProperties.h"
#include "vcm/VCMString.h"
#include "vcm/VCMTimestamp.h"
#include "vdb/VDBTable.h"

namespace TARNIX::VDB
{

// Bit of TFileRevRecord::Options that the stored query "_findcopyofintegrevs" selects.
constexpr unsigned int FILEREV_OPTION_COPY_OF_INTEG = 0x10;

struct TFileRevRecord : TRecord<TFileRevRecord>
{
    unsigned int ID = 0;             // the file identifier
    unsigned int StreamID = 0;       // the stream the revision belongs to
    unsigned int Revision = 0;       // the revision number, from 1
    unsigned int ChangeRef = 0;      // changeset reference number that made it
    unsigned int ChangeItem = 0;     // item within that changeset
    unsigned int Options = 0;        // revision option bits (FILEREV_OPTION_...)
    VCM::CTimestamp Timestamp;       // when the revision was made; unset when not known
    unsigned char RevHash[20] = {};  // SHA-1 of the contents; all zero when absent
    VCM::CProperties Props;          // see above
    VCM::CString MIMEType;           // file type name
    VCM::TIntegrations Integrations; // the revisions of other streams merged into this one

    void* GetFieldAddress(int field) override;

    // Any byte of RevHash non-zero.
    bool HasHash() const;
    // 0 removes property 2.
    void SetIntegRevision(unsigned int revision);
    unsigned int GetIntegRevision() const;

    // The key of index 0 (ID, StreamID, Revision): the same as other's, or before it.
    bool HasKeyOf(const TFileRevRecord& other) const
    {
        return ID == other.ID && StreamID == other.StreamID && Revision == other.Revision;
    }
    bool KeyBefore(const TFileRevRecord& other) const
    {
        if (ID != other.ID)
            return ID < other.ID;
        if (StreamID != other.StreamID)
            return StreamID < other.StreamID;
        return Revision < other.Revision;
    }
};

} // namespace TARNIX::VDB
