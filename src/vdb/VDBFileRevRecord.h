#pragma once

// The record of one file revision, table "filerev".
//
// Columns in order: ID, StreamID, Revision, ChangeRef, ChangeItem, Options, Timestamp, RevHash,
// Props, MIMEType, Integrations. This declaration holds the columns the foundation reads; the
// table's schema definition adds the others.

#include "vcm/VCMIntegration.h"
#include "vcm/VCMTimestamp.h"

namespace TARNIX::VDB
{

struct TFileRevRecord
{
    unsigned int ID = 0;             // the file identifier
    unsigned int StreamID = 0;       // the stream the revision belongs to
    unsigned int Revision = 0;       // the revision number, from 1
    VCM::CTimestamp Timestamp;       // when the revision was made; unset when not known
    VCM::TIntegrations Integrations; // the revisions of other streams merged into this one
};

} // namespace TARNIX::VDB
