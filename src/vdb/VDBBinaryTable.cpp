#include "vdb/VDBBinaryTable.h"

#include <memory>

#include "vdb/VDBDatabase.h"
#include "vdb/VDBException.h"

namespace TARNIX::VDB
{

namespace
{

const TFileDef s_tBinaryFile = {L"binary", false};
const TFieldDef s_atBinaryFields[] = {{nullptr, Int8, 0}};
const TIndexDef s_atBinaryIndexes[] = {
    {false, 2, {0, 1}, nullptr, nullptr, nullptr},
    {false, 0, {0}, nullptr, nullptr, nullptr},
};

} // namespace

const TFileDef* CBinaryTable::GetFileDef() const
{
    return &s_tBinaryFile;
}

const TFieldDef* CBinaryTable::GetFieldDefs() const
{
    return s_atBinaryFields;
}

const TIndexDef* CBinaryTable::GetIndexDefs() const
{
    return s_atBinaryIndexes;
}

void CBinaryTable::OpenBinary(CDatabase* db, const wchar_t* name, CTransaction* txn)
{
    if (IsOpen() || !db)
        return;
    m_pDatabase = db;
    m_nIndexCount = CountIndexes(GetIndexDefs());
    m_nFieldCount = 0;
    std::unique_ptr<CTablePeer> peer(db->CreateTablePeer(this));
    if (peer && peer->Open(name, txn, false, true))
        m_pPeer = peer.release();
}

CBinReadPeer* CBinaryTable::ReadFile(CTransaction* txn, unsigned int fileID, unsigned int streamID,
                                     unsigned int revision)
{
    if (!m_pPeer)
        throw EDatabaseError(VCM::CString(L"binary"), VCM::CString(L"The table is not open"));
    return m_pPeer->GetBinReadPeer(txn, fileID, streamID, revision);
}

CBinWritePeer* CBinaryTable::WriteFile(CTransaction* txn, unsigned int fileID,
                                       unsigned int streamID, unsigned int revision)
{
    if (!m_pPeer)
        throw EDatabaseError(VCM::CString(L"binary"), VCM::CString(L"The table is not open"));
    return m_pPeer->GetBinWritePeer(txn, fileID, streamID, revision);
}

bool CBinaryTable::UsingDataHashing()
{
    return m_pPeer && m_pPeer->UsingDataHashing();
}

void CBinaryTable::DoGarbageCollection(CTransaction* txn)
{
    if (m_pPeer)
        m_pPeer->DoGarbageCollection(txn);
}

void CBinaryTable::FastCopyRevision(CTransaction* txn, unsigned int fromFile,
                                    unsigned int fromStream, unsigned int fromRevision,
                                    unsigned int toFile, unsigned int toStream,
                                    unsigned int toRevision)
{
    if (m_pPeer)
        m_pPeer->FastCopyRevision(txn, fromFile, fromStream, fromRevision, toFile, toStream,
                                  toRevision);
}

void CBinaryTable::CheckDataHashes(IIntegReport* report, CTransaction* txn)
{
    if (UsingDataHashing())
        m_pPeer->CheckDataHashes(report, txn);
}

} // namespace TARNIX::VDB
