#include "vdb/VDBBinPeerNative.h"

#include "tdb/TDBBinaryFile.h"
#include "tdb/TDBError.h"
#include "tdb/TDBTable.h"
#include "tdb/TDBTransaction.h"
#include "vcm/VCMByteOrder.h"
#include "vdb/VDBDBWriteStream.h"
#include "vdb/VDBNativeDatabase.h"

#include <cstring>
#include <memory>

namespace TARNIX::VDB
{

namespace
{

constexpr unsigned int PAGE_DATA = TDB::BINARY_PAGE_SIZE - TDB::BINARY_PAGE_DATA; // 500
// Bound on the pages of one chain, so that a damaged chain that loops cannot run forever.
constexpr unsigned long long MAX_CHAIN = 1ull << 32;

// Releases a page handle of the table's large-object file on every way out.
class CPageHold
{
public:
    CPageHold(TDB::CTable* table, TDB::TBinaryPage* page) : m_pTable(table), m_pPage(page) {}
    ~CPageHold() { m_pTable->ReleaseBinaryPage(m_pPage); }
    CPageHold(const CPageHold&) = delete;
    CPageHold& operator=(const CPageHold&) = delete;
    TDB::TBinaryPage* operator->() const { return m_pPage; }

private:
    TDB::CTable* m_pTable;     // owner of the large-object file
    TDB::TBinaryPage* m_pPage; // the handle
};

} // namespace

// --- reading -------------------------------------------------------------------------------

CBinReadPeerNative::CBinReadPeerNative(TDB::CTable* table, unsigned long long first,
                                       unsigned long length)
    : m_pTable(table), m_nFirst(first), m_nLength(length), m_nPage(first)
{
}

unsigned long CBinReadPeerNative::Read(unsigned char* buffer, unsigned long length)
{
    return CallEngine(nullptr,
                      [&]() -> unsigned long
                      {
                          if (m_nPage == 0 || m_nDelivered >= m_nLength || length == 0)
                              return 0;
                          CPageHold page(m_pTable, m_pTable->ReadBinaryPage(m_nPage, false));
                          unsigned long n = PAGE_DATA - m_nOffset;
                          if (n > m_nLength - m_nDelivered)
                              n = m_nLength - m_nDelivered;
                          if (n > length)
                              n = length;
                          std::memcpy(buffer, page->m_pData + TDB::BINARY_PAGE_DATA + m_nOffset, n);
                          m_nOffset += static_cast<unsigned int>(n);
                          m_nDelivered += n;
                          if (m_nOffset == PAGE_DATA)
                          {
                              m_nPage = page->GetNextPage();
                              m_nOffset = 0;
                          }
                          return n;
                      });
}

void CBinReadPeerNative::Rewind()
{
    m_nPage = m_nFirst;
    m_nOffset = 0;
    m_nDelivered = 0;
}

void CBinReadPeerNative::Release()
{
    delete this;
}

// --- writing -------------------------------------------------------------------------------

CBinWritePeerNative::CBinWritePeerNative(TDB::CTable* table, TDB::CTransaction* txn,
                                         unsigned int fileID, unsigned int streamID,
                                         unsigned int revision)
    : m_pTable(table), m_pTxn(txn), m_nFileID(fileID), m_nStreamID(streamID), m_nRevision(revision)
{
}

CBinWritePeerNative::~CBinWritePeerNative()
{
    if (m_pPage)
        m_pTable->ReleaseBinaryPage(m_pPage);
}

void CBinWritePeerNative::MakeKey(unsigned int fileID, unsigned int streamID, unsigned int revision,
                                  VCM::CDataBuffer& key)
{
    key.Reset();
    key.Add(fileID);
    key.Add(streamID);
    key.Add(revision);
}

bool CBinWritePeerNative::ParseRecord(const VCM::CDataBuffer& record, unsigned long long& first,
                                      unsigned long& length)
{
    if (record.GetLength() < 12)
        return false;
    const char* b = record.GetBuffer();
    first = VCM::GetBE64(b);
    length = VCM::GetBE32(b + 8);
    return true;
}

void CBinWritePeerNative::StartPage()
{
    TDB::TBinaryPage* page = m_pTable->AllocBinaryPage(m_pTxn);
    std::memset(page->m_pData, 0, TDB::BINARY_PAGE_SIZE);
    if (!m_bBegun)
    {
        m_bBegun = true;
        m_nFirst = page->m_nPage;
        m_pTable->WriteBeginBinData(m_pTxn, m_nFileID, m_nStreamID, m_nRevision, m_nHandle);
    }
    else
    {
        m_pPage->SetNextPage(page->m_nPage);
        TDB::TBinaryPage* full = m_pPage;
        m_pPage = nullptr;
        m_pTable->GetDatabase()->GetBinaryFile()->WritePage(full);
    }
    m_pPage = page;
    m_nFill = 0;
}

void CBinWritePeerNative::Write(const unsigned char* data, unsigned long length)
{
    CallEngine(nullptr,
               [&]() -> void
               {
                   while (length > 0)
                   {
                       if (!m_pPage || m_nFill == PAGE_DATA)
                           StartPage();
                       unsigned long n = PAGE_DATA - m_nFill;
                       if (n > length)
                           n = length;
                       std::memcpy(m_pPage->m_pData + TDB::BINARY_PAGE_DATA + m_nFill, data, n);
                       if (m_nHandle)
                           m_pTable->WriteBinData(m_pTxn, m_nHandle, data, n);
                       m_nFill += static_cast<unsigned int>(n);
                       m_nLength += n;
                       data += n;
                       length -= n;
                   }
               });
}

void CBinWritePeerNative::Close()
{
    CallEngine(nullptr,
               [&]() -> void
               {
                   if (m_pPage)
                   {
                       std::memset(m_pPage->m_pData + TDB::BINARY_PAGE_DATA + m_nFill, 0,
                                   PAGE_DATA - m_nFill);
                       m_pPage->SetNextPage(0);
                       TDB::TBinaryPage* last = m_pPage;
                       m_pPage = nullptr;
                       m_pTable->GetDatabase()->GetBinaryFile()->WritePage(last);
                   }
                   VCM::CDataBuffer key, record;
                   MakeKey(m_nFileID, m_nStreamID, m_nRevision, key);
                   record.Add(m_nFirst);
                   record.Add(static_cast<unsigned int>(m_nLength));
                   std::unique_ptr<TDB::CCursor> cursor(m_pTable->GetCursor(m_pTxn));
                   cursor->Add(key, record, false);
                   if (m_nHandle)
                       m_pTable->WriteEndBinData(m_pTxn, m_nHandle);
                   m_nHandle = 0;
               });
}

bool CBinWritePeerNative::RevisionDataExists()
{
    return CallEngine(nullptr,
                      [&]() -> bool
                      {
                          VCM::CDataBuffer key, record;
                          MakeKey(m_nFileID, m_nStreamID, m_nRevision, key);
                          std::unique_ptr<TDB::CCursor> cursor(m_pTable->GetCursor(m_pTxn));
                          return cursor->GetEqual(key, record, false);
                      });
}

void CBinWritePeerNative::RemoveAt(TDB::CCursor& cursor, const VCM::CDataBuffer& record)
{
    unsigned long long page = 0;
    unsigned long length = 0;
    if (ParseRecord(record, page, length))
    {
        for (unsigned long long guard = 0; page != 0 && guard < MAX_CHAIN; ++guard)
        {
            unsigned long long next;
            {
                CPageHold hold(m_pTable, m_pTable->ReadBinaryPage(page, false));
                next = hold->GetNextPage();
            }
            m_pTxn->FreeBinaryPage(page);
            page = next;
        }
    }
    cursor.Delete(false);
}

void CBinWritePeerNative::RemoveData()
{
    CallEngine(nullptr,
               [&]() -> void
               {
                   VCM::CDataBuffer key, record;
                   MakeKey(m_nFileID, m_nStreamID, m_nRevision, key);
                   std::unique_ptr<TDB::CCursor> cursor(m_pTable->GetCursor(m_pTxn));
                   if (cursor->GetEqual(key, record, true))
                       RemoveAt(*cursor, record);
               });
}

void CBinWritePeerNative::RemoveAllRevisions()
{
    CallEngine(nullptr,
               [&]() -> void
               {
                   std::unique_ptr<TDB::CCursor> cursor(m_pTable->GetCursor(m_pTxn));
                   for (;;)
                   {
                       VCM::CDataBuffer key, record;
                       MakeKey(m_nFileID, m_nStreamID, 0, key);
                       if (!cursor->GetGTE(key, record, true) || key.GetLength() < 12)
                           return;
                       if (VCM::GetBE32(key.GetBuffer()) != m_nFileID ||
                           VCM::GetBE32(key.GetBuffer() + 4) != m_nStreamID)
                           return;
                       RemoveAt(*cursor, record);
                   }
               });
}

namespace
{

class CStreamBlobWriter final : public TDB::IBlobWriter
{
public:
    explicit CStreamBlobWriter(CBinWritePeer* peer) { m_stream.Open(peer, 0x40); }
    void Write(const unsigned char* data, unsigned long length) override
    {
        m_stream.Write(data, length);
    }
    void Close() override { m_stream.Close(); }
    void Release() override { delete this; }

private:
    ~CStreamBlobWriter() = default;

    VFH::CDBWriteStream m_stream; // owns the peer; deleting it unclosed records nothing
};

} // namespace

TDB::IBlobWriter* CNativeBlobWriters::CreateBlobWriter(TDB::CTable* table, TDB::CTransaction* txn,
                                                       unsigned int fileID, unsigned int streamID,
                                                       unsigned int revision)
{
    return new CStreamBlobWriter(new CBinWritePeerNative(table, txn, fileID, streamID, revision));
}

} // namespace TARNIX::VDB
