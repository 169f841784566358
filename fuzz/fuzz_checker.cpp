// Runs the database checker in report mode over a small database whose files the input
// damages. Whatever the pages hold, the checker must end with an error count: no crash, no
// endless walk, no read outside a buffer, and not one byte written to the data or
// large-object file.
//
// The database is built once: a table of several leaves with continued records and its field
// list, a secondary index table and a revision store with large objects. The input is a list
// of 5-byte edits applied to a fresh copy of its files:
//   byte 0    bit 0: edit the large-object file (else the data file); bit 1: store a matching
//             checksum after the edit, so that the page passes the readers' check; bit 2: cut
//             the file at the edit's place instead (never to nothing)
//   byte 1    page, modulo the file's pages (from 1)
//   bytes 2-3 offset in the page (big-endian), modulo the page size
//   byte 4    value XORed into that byte
#include "FuzzEngineFiles.h"
#include "FuzzStart.h"
#include "FuzzToolkit.h"
#include "tdb/TDBBinaryFile.h"
#include "tdb/TDBDatabase.h"
#include "tdb/TDBDatabaseChecker.h"
#include "tdb/TDBPage.h"
#include "tdb/TDBTable.h"
#include "tdb/TDBTransaction.h"
#include "vcm/VCMDataBuffer.h"
#include "vdb/VDBNativeChecker.h"
#include "vdb/VDBTable.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace TARNIX;
using namespace TARNIX::TDB;

namespace
{

std::string g_path;                          // database path without extension
std::vector<unsigned char> g_data, g_binary; // the pristine files

using FUZZ::ReadAll;

void RemoveLog()
{
    std::remove((g_path + ".tlf").c_str());
    std::remove((g_path + ".tpf").c_str());
}

void AddField(CDatabase* db, CTransaction* txn, unsigned int root, unsigned int number,
              unsigned int type)
{
    CTable schema;
    schema.Open(db, L"$schema", txn, 0);
    std::unique_ptr<CCursor> cursor(schema.GetCursor(txn));
    VCM::CDataBuffer key, record;
    key.Add(root);
    key.Add(number);
    record.AddString1(L"field");
    record.Add(type);
    record.Add(static_cast<unsigned short>(0));
    cursor->Add(key, record, false);
}

void Build()
{
    g_path = FUZZ::MakeTempFolder("tarnix-fuzz-checker") + "/db";
    CDatabase db;
    VCM::CString path = VCM::CString::FromUTF8(g_path.c_str());
    if (!db.Initialise(path.wc_str(), 64, DB_CREATE, nullptr))
        std::abort();
    CTransaction* txn = db.BeginTransaction(0);
    CTable items, index, store;
    items.Open(&db, L"items", txn, TABLE_AUTO_INCREMENT);
    AddField(&db, txn, items.GetRootPage(), 0, VDB::UInt32);
    AddField(&db, txn, items.GetRootPage(), 1, VDB::String4);
    index.Open(&db, L"items_1", txn, TABLE_DUPLICATES);
    store.Open(&db, L"revision", txn, TABLE_NO_ADD_LOG);
    {
        std::unique_ptr<CCursor> cursor(items.GetCursor(txn));
        for (int i = 0; i < 200; ++i)
        {
            VCM::CDataBuffer key, record;
            key.Add(0u);
            record.Add(0u);
            record.AddString4(
                VCM::CString(static_cast<wchar_t>(L'a' + i % 26), i % 90 == 3 ? 2000 : 30));
            cursor->Add(key, record, false);
        }
        cursor.reset(index.GetCursor(txn));
        for (unsigned int i = 0; i < 20; ++i)
        {
            VCM::CDataBuffer key, record;
            key.AppendData("name", 4);
            record.Add(i);
            cursor->Add(key, record, false);
        }
        cursor.reset(store.GetCursor(txn));
        CBinaryFile* binary = db.GetBinaryFile();
        for (unsigned int revision = 1; revision <= 3; ++revision)
        {
            std::vector<TBinaryPage*> pages;
            for (unsigned int i = 0; i < revision; ++i)
                pages.push_back(binary->AllocNewPage(txn));
            for (size_t i = 0; i < pages.size(); ++i)
            {
                std::memset(pages[i]->m_pData + BINARY_PAGE_DATA, 'a' + revision, 500);
                pages[i]->SetNextPage(i + 1 < pages.size() ? pages[i + 1]->m_nPage : 0);
            }
            unsigned long long first = pages[0]->m_nPage;
            for (TBinaryPage* page : pages)
                binary->WritePage(page);
            VCM::CDataBuffer key, record;
            key.Add(1u);
            key.Add(1u);
            key.Add(revision);
            record.Add(first);
            record.Add(revision * 500 - 10);
            cursor->Add(key, record, false);
        }
    }
    txn->Commit(false, nullptr);
    db.Close();
    g_data = ReadAll(g_path + ".tdf");
    g_binary = ReadAll(g_path + ".tbf");
}

void Edit(std::vector<unsigned char>& file, size_t pageSize, const uint8_t* edit)
{
    size_t pages = file.size() / pageSize;
    if (pages == 0)
        return;
    size_t page = edit[1] % pages;
    size_t offset = ((size_t(edit[2]) << 8) | edit[3]) % pageSize;
    if (edit[0] & 4)
    {
        // An empty file is made anew when the database opens; that is not the checker's doing.
        file.resize(std::max<size_t>(1, page * pageSize + offset));
        return;
    }
    unsigned char* p = file.data() + page * pageSize;
    p[offset] ^= edit[4];
    if (!(edit[0] & 2))
        return;
    if (pageSize == PAGE_SIZE)
        StorePageChecksum(p);
    else
    {
        TBinaryPage handle(nullptr, page + 1);
        std::memcpy(handle.m_pData, p, BINARY_PAGE_SIZE);
        handle.CalculateCRC();
        std::memcpy(p, handle.m_pData, BINARY_PAGE_SIZE);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The log's worker thread needs the toolkit.
    FUZZ::StartToolkit();
    if (g_path.empty())
        Build();
    // The working copies and the read-back keep their room from input to input: megabytes
    // taken anew and faulted in each time cost more than the check.
    static std::vector<unsigned char> dataFile, binaryFile, now;
    dataFile = g_data;
    binaryFile = g_binary;
    for (size_t at = 0; at + 5 <= size && at < 5 * 64; at += 5)
    {
        if (data[at] & 1)
            Edit(binaryFile, BINARY_PAGE_SIZE, data + at);
        else
            Edit(dataFile, PAGE_SIZE, data + at);
    }
    FUZZ::StoreFile(g_path + ".tdf", dataFile);
    FUZZ::StoreFile(g_path + ".tbf", binaryFile);
    RemoveLog();
    {
        CDatabase db;
        VCM::CString path = VCM::CString::FromUTF8(g_path.c_str());
        if (db.Initialise(path.wc_str(), 64, 0, nullptr))
        {
            VDB::CNativeDatabaseChecker checker;
            checker.m_nOutputMode = 2;
            try
            {
                checker.DoReport(&db, nullptr);
            }
            catch (const EBaseException&)
            {
                // Errors outside the walk reach the caller; that is allowed, a crash is not.
            }
            db.Close();
        }
    }
    // The report mode writes nothing.
    for (const auto& file :
         {std::make_pair(".tdf", &dataFile), std::make_pair(".tbf", &binaryFile)})
    {
        if (FUZZ::FileHolds(g_path + file.first, *file.second, now))
            continue;
        now = ReadAll(g_path + file.first);
        size_t at = 0;
        while (at < now.size() && at < file.second->size() && now[at] == (*file.second)[at])
            ++at;
        std::fprintf(stderr, "the report changed %s at byte %zu (size %zu, was %zu)\n", file.first,
                     at, now.size(), file.second->size());
        std::abort();
    }
    return 0;
}
