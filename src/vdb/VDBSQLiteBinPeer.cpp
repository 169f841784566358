#include "vdb/VDBSQLiteTable.h"

#include "vdb/VDBException.h"

namespace TARNIX::VDB
{

void CTablePeerSQLite::OpenBinaryTable(CTransaction*, sqlite3*)
{
    throw EDatabaseError(m_pTable, VCM::CString(L"Unexpected number of fields in binary table"));
}
CBinReadPeer* CTablePeerSQLite::GetBinReadPeer(CTransaction*, unsigned, unsigned, unsigned)
{
    return nullptr;
}
CBinWritePeer* CTablePeerSQLite::GetBinWritePeer(CTransaction*, unsigned, unsigned, unsigned)
{
    return nullptr;
}
void CTablePeerSQLite::ReleaseReadPeer(CBinReadPeerSQLite*) {}
void CTablePeerSQLite::ReadSegment(CTransaction*, const VCM::TSHA256Digest&, VCM::CBinaryData&) {}
void CTablePeerSQLite::WriteSegment(CTransaction*, const VCM::TSHA256Digest&,
                                    const VCM::CBinaryData&)
{
}
void CTablePeerSQLite::CheckDataHashes(IIntegReport*, CTransaction*) {}
void CTablePeerSQLite::DoGarbageCollection(CTransaction*) {}
void CTablePeerSQLite::FastCopyRevision(CTransaction*, unsigned, unsigned, unsigned, unsigned,
                                        unsigned, unsigned)
{
}

} // namespace TARNIX::VDB
