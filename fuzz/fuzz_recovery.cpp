// The native engine's recovery at open, from the files as a crash leaves them: a log whose
// transactions were committed after the last checkpoint and data pages that never got them.
// Whatever the log and the data file then hold (damaged commands behind good checksums, torn
// pages, a header pointing anywhere, a cut file), the open must end in a database or an engine
// error, never in a crash, an endless walk or a read outside a page; an open database must
// read back whole.
//
// The crash image is made once: a table of several leaves with long records, committed in
// several transactions while the log runs, copied before the database is closed. The input is a
// list of 5-byte edits applied to a fresh copy of its files:
//   byte 0    bit 0: edit the data file (else the log); bit 1: store a matching checksum after
//             the edit, so that the page passes the readers' check; bit 2: cut the file at the
//             edit's place instead
//   byte 1    page, modulo the file's pages (the log's header counts as its page 0)
//   bytes 2-3 offset in the page (big-endian), modulo the page size
//   byte 4    value XORed into that byte
#include "FuzzEngineFiles.h"
#include "FuzzToolkit.h"
#include "tdb/TDBDatabase.h"
#include "tdb/TDBLogFile.h"
#include "tdb/TDBLogPage.h"
#include "tdb/TDBPage.h"
#include "tdb/TDBTable.h"
#include "tdb/TDBTransaction.h"
#include "vcm/VCMDataBuffer.h"

#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace TARNIX;
using namespace TARNIX::TDB;

namespace
{

const char* const s_apExtensions[] = {".tdf", ".tlf", ".tbf", ".tpf"};

struct TImage
{
    std::string m_strPath;                            // database path without extension
    std::vector<std::vector<unsigned char>> m_aFiles; // per extension, as the crash left them
};

using FUZZ::ReadAll;

using FUZZ::Adler;
using FUZZ::Put32;

const TImage& Image()
{
    static const TImage image = []
    {
        TImage made;
        made.m_strPath = FUZZ::MakeTempFolder("tarnix-fuzz-recovery") + "/db";
        {
            CDatabase db;
            const VCM::CString path = VCM::CString::FromUTF8(made.m_strPath.c_str());
            if (!db.Initialise(path.wc_str(), 64, DB_CREATE | DB_LOG_TABLE_OPS, nullptr))
                std::abort();
            for (int round = 0; round < 4; ++round)
            {
                CTransaction* txn = db.BeginTransaction(0);
                CTable items;
                items.Open(&db, L"items", txn, TABLE_AUTO_INCREMENT);
                std::unique_ptr<CCursor> cursor(items.GetCursor(txn));
                for (int i = 0; i < 40; ++i)
                {
                    VCM::CDataBuffer key, record;
                    key.Add(0u);
                    record.Add(static_cast<unsigned int>(round));
                    record.AddString4(
                        VCM::CString(static_cast<wchar_t>(L'a' + i % 26), i % 17 == 3 ? 1500 : 40));
                    cursor->Add(key, record, false);
                }
                if (round == 2)
                {
                    // Some records changed and deleted, so that the log holds every kind.
                    VCM::CDataBuffer key, record;
                    for (bool more = cursor->GetFirst(key, record, true); more;
                         more = cursor->GetNext(key, record, true))
                    {
                        unsigned int number = 0;
                        key.Rewind();
                        key.Get(number);
                        if (number % 5 == 0)
                            cursor->Delete(true);
                    }
                }
                cursor.reset();
                txn->Commit(false, nullptr);
            }
            // The crash: the files as they are now, before any checkpoint of the close.
            for (const char* extension : s_apExtensions)
                made.m_aFiles.push_back(ReadAll(made.m_strPath + extension));
        }
        return made;
    }();
    return image;
}

void Edit(std::vector<unsigned char>& file, bool log, const uint8_t* edit)
{
    const size_t pageSize = log ? CLogPage::kPageSize : PAGE_SIZE;
    // The log's header (512 bytes) counts as page 0, its pages follow it.
    const size_t base = log ? LOG_HEADER_SIZE : 0;
    if (file.size() <= base)
        return;
    const size_t pages = log ? 1 + (file.size() - base) / pageSize : file.size() / pageSize;
    if (pages == 0)
        return;
    const size_t page = edit[1] % pages;
    const size_t start = log ? (page == 0 ? 0 : base + (page - 1) * pageSize) : page * pageSize;
    const size_t length =
        std::min(log && page == 0 ? size_t(LOG_HEADER_SIZE) : pageSize, file.size() - start);
    const size_t offset = ((size_t(edit[2]) << 8) | edit[3]) % length;
    if (edit[0] & 4)
    {
        // An empty file is made anew when the database opens; that is not recovery's doing.
        file.resize(std::max<size_t>(1, start + offset));
        return;
    }
    unsigned char* p = file.data() + start;
    p[offset] ^= edit[4];
    if (!(edit[0] & 2) || length < 8)
        return;
    if (!log)
        StorePageChecksum(p);
    else
        Put32(p, Adler(p + 4, length - 4));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The log's worker thread needs the toolkit, for the whole process.
    FUZZ::StartToolkitForLife();
    static const bool services = []
    {
        InstallEngineServices();
        return true;
    }();
    (void)services;
    const TImage& image = Image();
    // The working copies keep their room from input to input (see FuzzEngineFiles.h).
    static std::vector<std::vector<unsigned char>> files(image.m_aFiles.size());
    for (size_t i = 0; i < files.size(); ++i)
        files[i] = image.m_aFiles[i];
    for (size_t at = 0; at + 5 <= size && at < 5 * 64; at += 5)
        Edit(files[(data[at] & 1) ? 0 : 1], (data[at] & 1) == 0, data + at);
    for (size_t i = 0; i < files.size(); ++i)
        FUZZ::StoreFile(image.m_strPath + s_apExtensions[i], files[i]);
    try
    {
        CDatabase db;
        const VCM::CString path = VCM::CString::FromUTF8(image.m_strPath.c_str());
        if (db.Initialise(path.wc_str(), 64, 0, nullptr))
        {
            // What recovery left must read back, record by record.
            CTable probe;
            if (probe.Exists(&db, L"items"))
            {
                CTable items;
                items.Open(&db, L"items", nullptr, TABLE_AUTO_INCREMENT);
                std::unique_ptr<CCursor> cursor(items.GetCursor(nullptr));
                VCM::CDataBuffer key, record;
                size_t records = 0;
                for (bool more = cursor->GetFirst(key, record, false); more && records < 100000;
                     more = cursor->GetNext(key, record, false))
                    ++records;
            }
            db.Close();
        }
    }
    catch (const EBaseException&)
    {
        // A log or data file recovery cannot use is refused by an engine error.
    }
    return 0;
}
