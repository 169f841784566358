// A log of another copy of a database, as re-application reads it: whatever its pages hold
// (they pass their checksums here, so the commands themselves are what varies), the content
// check, the assembly of long records from their continuations and the replay of table
// operations and large-object streams must end in a result or an engine error, never in a
// crash or a read outside the pages, and leave the database usable for the next input.
//
// Input: the command bytes of consecutive log pages, 4090 per page.
#include "FuzzEngineFiles.h"
#include "FuzzToolkit.h"
#include "tdb/TDBDatabase.h"
#include "tdb/TDBError.h"
#include "tdb/TDBLogFile.h"
#include "tdb/TDBTransaction.h"
#include "vdb/VDBBinPeerNative.h"

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

using namespace TARNIX;
using namespace TARNIX::TDB;

namespace
{

using FUZZ::Adler;
using FUZZ::Put32;

struct TTarget
{
    std::string m_strFolder; // temporary folder of the database and the foreign log
    CDatabase m_db;          // receives every replay
    bool m_bOpen = false;    // the database opened

    TTarget()
    {
        m_strFolder = FUZZ::MakeTempFolder("tarnix-fuzz-logreplay");
        VCM::CString path((m_strFolder + "/db").c_str());
        m_bOpen = m_db.Initialise(path.wc_str(), 64, DB_CREATE | DB_LOG_TABLE_OPS, nullptr);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Kept for the whole process and never torn down, as the toolkit it needs.
    FUZZ::StartToolkitForLife();
    static TTarget& target = *new TTarget;
    if (!target.m_bOpen)
        return 0;
    const size_t perPage = CLogPage::kPageSize - CLogPage::kFirstCmd;
    std::vector<unsigned char> file(LOG_HEADER_SIZE, 0);
    Put32(&file[4], target.m_db.GetLogSerialNo());
    file[24] = 1;
    Put32(&file[0], Adler(&file[4], LOG_HEADER_SIZE - 4));
    for (size_t at = 0; at < size; at += perPage)
    {
        size_t n = size - at < perPage ? size - at : perPage;
        unsigned char page[CLogPage::kPageSize] = {};
        page[4] = static_cast<unsigned char>((CLogPage::kFirstCmd + n) >> 8);
        page[5] = static_cast<unsigned char>(CLogPage::kFirstCmd + n);
        std::memcpy(page + CLogPage::kFirstCmd, data + at, n);
        Put32(page, Adler(page + 4, CLogPage::kPageSize - 4));
        if (Adler(page + 4, CLogPage::kPageSize - 4) == 0)
            break;
        file.insert(file.end(), page, page + sizeof page);
    }
    file.insert(file.end(), 4, 0);
    std::string base = target.m_strFolder + "/foreign";
    FILE* out = std::fopen((base + ".tlf").c_str(), "wb");
    if (!out)
        return 0;
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
    try
    {
        CLogFile replay;
        VDB::CNativeBlobWriters blobs;
        int result = replay.ReApply(&target.m_db, VCM::CString(base.c_str()), blobs);
        if (result < 0 || result > 3)
            std::abort();
    }
    catch (const EBaseException&)
    {
        // Refused content and failed replays are reported by engine errors.
    }
    return 0;
}
