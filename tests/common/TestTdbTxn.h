#pragma once

// A transaction for tests of the native engine that do not need the log: it keeps its pages
// privately in the cache and writes them at commit, clearing the bits of the pages it freed and
// storing the large-object file's changes. Logging only counts. Install g_services with
// CDatabase::SetServices before a database begins a transaction.

#include "tdb/TDBBinaryFile.h"
#include "tdb/TDBDatabase.h"
#include "tdb/TDBTable.h"
#include "tdb/TDBTransaction.h"

#include <algorithm>
#include <map>
#include <vector>

namespace TARNIX::TEST
{

using namespace TARNIX::TDB;

class CTestTxn : public CTransaction
{
public:
    CTestTxn(CDatabase* db, unsigned int number) : m_pDb(db), m_nNumber(number) {}
    unsigned int GetTxnNumber() const override { return m_nNumber; }
    ICacheTransaction* GetWaitingFor() const override { return nullptr; }
    void SetWaitingFor(ICacheTransaction*) override {}
    bool IsEnding() const override { return false; }
    void AddModifiedPage(unsigned int page) override
    {
        if (std::find(m_pages.begin(), m_pages.end(), page) == m_pages.end())
        {
            m_pages.push_back(page);
            m_pDb->LockPage(page, true);
        }
    }
    void RemovePage(unsigned int page) override
    {
        auto it = std::find(m_pages.begin(), m_pages.end(), page);
        if (it != m_pages.end())
        {
            m_pages.erase(it);
            m_pDb->UnlockPageForTxn(page, true);
        }
    }
    void AllocBinaryPage(unsigned long long) override {}
    CDatabase* GetDatabase() const override { return m_pDb; }
    void AllocPage(unsigned int page) override { m_allocated.push_back(page); }
    void FreePage(unsigned int page) override
    {
        m_freed.push_back(page);
        auto it = std::find(m_pages.begin(), m_pages.end(), page);
        if (it != m_pages.end())
            m_pages.erase(it);
    }
    void WriteTableOp(TCommand command, const VCM::CString&, bool, const VCM::CDataBuffer&,
                      const VCM::CDataBuffer&) override
    {
        ++m_ops[command];
    }
    void WriteDeleteRecord(const VCM::CString&, bool, const VCM::CDataBuffer&) override
    {
        ++m_ops[cmdDeleteRecord];
    }
    void WriteBeginBinData(const VCM::CString&, unsigned int, unsigned int, unsigned int,
                           unsigned int&) override
    {
    }
    void WriteBinData(unsigned int, const unsigned char*, unsigned long) override {}
    void WriteEndBinData(unsigned int) override {}

    // A transaction deleted without its commit gives up its private pages.
    ~CTestTxn() override
    {
        for (unsigned int page : m_pages)
            m_pDb->UnlockPageForTxn(page, true);
    }

    void Commit()
    {
        std::vector<unsigned int> pages;
        pages.swap(m_pages);
        for (unsigned int page : pages)
        {
            // Read as this transaction, so that its private version is the one written.
            CCursor self(nullptr, this);
            TCacheItem* item = m_pDb->LockAndReadPage(&self, page, false);
            m_pDb->EnsurePageCreated(page);
            m_pDb->WritePage(item, static_cast<unsigned short>(GetPageBytesUsed(item->m_data)));
            item->m_bNewPage = item->m_bDirty = false;
            m_pDb->GetCache()->ReleaseCachePageRef(item);
            m_pDb->UnlockPage(page, false);
            m_pDb->UnlockPageForTxn(page, false);
        }
        for (unsigned int page : m_freed)
            m_pDb->FreePage(page);
        m_freed.clear();
        m_pDb->CommitBitsetChanges();
        if (TDB::CBinaryFile* binary = m_pDb->GetBinaryFile())
        {
            binary->CommitBitsetChanges();
            binary->FlushExtents(true);
        }
        m_pDb->FILE_Flush();
    }

    CDatabase* m_pDb;                  // database of the transaction
    unsigned int m_nNumber;            // its number
    std::vector<unsigned int> m_pages; // write-locked pages still held
    std::vector<unsigned int> m_allocated;
    std::vector<unsigned int> m_freed; // pages released at commit
    std::map<int, int> m_ops;          // logged table operations by command
};

class CTestServices final : public CTableServices
{
public:
    CTransaction* CreateTransaction(CDatabase* db, unsigned int number) override
    {
        return new CTestTxn(db, number);
    }
    void CommitTransaction(CTransaction* txn) override
    {
        CDatabase* db = txn->GetDatabase();
        static_cast<CTestTxn*>(txn)->Commit();
        db->DeleteTransaction(txn);
    }
    void DestroyTransaction(CTransaction* txn) override
    {
        CDatabase* db = txn->GetDatabase();
        delete txn;
        db->OnTxnDelete(nullptr);
    }
};

inline CTestServices g_services;

} // namespace TARNIX::TEST
