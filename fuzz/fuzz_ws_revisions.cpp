// Builds the stored revisions of one file of a workspace database from arbitrary bytes and
// rebuilds every revision of both streams. Damaged records (options, references between the
// streams, digests) and damaged stored data (full texts, deltas) must be reported, never
// crash, recurse without bound or allocate without bound.
//
// Input: byte 0 and 1 give the revision counts of streams 1 and 2 (0..7 each; bit 3 of byte 0
// runs the checker in fix mode, else reporting only; bit 4 of byte 0 places stream 1's last
// revision as a symbolic link, whose target is read back and must be the content's first
// line). Then per
// revision, stream 1's first: one options byte (bit 0: full text 0x02, bit 1: reference 0x10,
// bit 2: disk 0x40, bit 3: server 0x20, bit 4: digest of the stored bytes else of nothing),
// one byte of property 2, one length byte and that many bytes of stored data (a full text or
// a reverse delta as the options say; bit 5 adds the invalid bit 0x01). The integrity checker
// then runs over the database once, reporting or repairing (reports are discarded): a run of
// the checker opens every table of the database, the larger part of an input's time.
// Every input starts from an empty file list, so that the checker's walk stays the size of
// one input.
#include "FuzzReader.h"
#include "FuzzToolkit.h"
#include "tdb/TDBProgress.h"
#include "vcm/VCMDigest.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBTransaction.h"
#include "vdb/VDBWorkspaceIntegTests.h"
#include "vfh/VFHReadStream.h"
#include "vfh/VFHWriteStream.h"
#include "vrw/VRWGenFileRevParams.h"
#include "vrw/VRWRevisionHelpers.h"
#include "vrw/VRWWSDatabase.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <unistd.h>

using namespace TARNIX;

namespace
{

VRW::CWSDatabase* Database()
{
    static VRW::CWSDatabase* db = []
    {
        const std::string path = FUZZ::MakeTempFolder("tarnix-fuzz-wsrev") + "/workspace";
        auto* made = new VRW::CWSDatabase(nullptr, VCM::CString(path.c_str(), wxConvUTF8).wc_str());
        if (!made->Init())
            std::abort();
        // The link type, for the revisions placed as symbolic links.
        {
            VDB::CTransaction txn(made->GetDB(), 60000);
            VDB::CIterator<VDB::TMIMERecord> types(&made->GetMIMETable(), 0, &txn);
            VDB::TMIMERecord link;
            link.Type = L"application/symlink";
            link.Flags = L"sb";
            types.Add(&link);
            types.Close();
            txn.Commit();
            made->ClearMIMEEntries();
        }
        VRW::CWSDatabase::SetMaxRevisionSize(1u << 22);
        return made;
    }();
    return db;
}

// Removes the files, their revisions and the stored contents an earlier input left.
void Empty(VRW::CWSDatabase& db, VDB::CTransaction& txn)
{
    {
        VDB::CIterator<VDB::TFileRecord> files(&db.GetFileTable(), 0, &txn);
        VDB::TFileRecord file;
        while (files.GetFirst(&file, true))
            files.Delete(&file);
    }
    {
        VDB::CIterator<VDB::TFileRevRecord> revisions(&db.GetFileRevTable(), 0, &txn);
        VDB::TFileRevRecord rev;
        while (revisions.GetFirst(&rev, true))
            revisions.Delete(&rev);
    }
    if (sqlite3_exec(static_cast<sqlite3*>(txn.GetDbTxn()),
                     "DELETE FROM revision; DELETE FROM revdelta;", nullptr, nullptr,
                     nullptr) != SQLITE_OK)
        std::abort();
}

using TReader = TARNIX::FUZZ::TReader;

// Places the revision as a symbolic link beside the database and reads its target back: the
// link points at the content's first line, or is not made.
void PlaceAsLink(VRW::CWSDatabase& db, const VDB::TFileRecord& file, unsigned int revision)
{
    static const std::string folder = FUZZ::MakeTempFolder("tarnix-fuzz-wsrev-links");
    const std::string link = folder + "/link";
    ::unlink(link.c_str());
    VDB::TFileRevRecord rev;
    rev.ID = file.ID;
    rev.StreamID = 1;
    rev.Revision = revision;
    {
        VDB::CIterator<VDB::TFileRevRecord> stored(&db.GetFileRevTable(), 0, nullptr);
        const bool found = stored.GetEqual(&rev);
        stored.Close();
        if (!found)
            return;
    }
    rev.MIMEType = L"application/symlink";
    std::string content;
    {
        VRW::CGenFileRevParams p;
        p.SetFileID(file.ID);
        p.SetStreamID(1);
        p.SetRevision(revision);
        std::unique_ptr<VFH::CReadStream> stream(db.GenerateFileRev(p));
        if (!stream)
            return;
        char buffer[4096];
        size_t n = 0;
        while ((n = stream->Read(buffer, sizeof buffer, false)) > 0 && content.size() < (1u << 20))
            content.append(buffer, n);
    }
    VDB::TStreamRecord streamRecord;
    VDB::CIterator<VDB::TFileRevRecord> revisions(&db.GetFileRevTable(), 0, nullptr);
    VCM::CFilePath path;
    path.Parse(L"/link");
    const bool made = db.GenerateFileRevFile(VCM::CString(link.c_str(), wxConvUTF8), path, file,
                                             rev, streamRecord, revisions, nullptr, false);
    revisions.Close();
    VCM::CBinaryData target;
    const bool read = VRW::ReadLinkTarget(VCM::CString(link.c_str(), wxConvUTF8), target);
    if (made != read)
        std::abort();
    if (read)
    {
        const std::string first = content.substr(0, content.find_first_of("\r\n"));
        if (std::string(reinterpret_cast<const char*>(target.GetData()), target.GetSize()) != first)
            std::abort();
    }
    ::unlink(link.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VRW::CWSDatabase& db = *Database();
    TReader in{data, size};
    const uint8_t first = in.Byte();
    const bool fix = (first & 8) != 0;
    const unsigned int counts[2] = {first % 8u, in.Byte() % 8u};
    unsigned int fileID = 0;
    VDB::TFileRecord placed;
    {
        VDB::CTransaction txn(db.GetDB(), 60000);
        Empty(db, txn);
        VDB::CIterator<VDB::TFileRecord> files(&db.GetFileTable(), 0, &txn);
        VDB::TFileRecord file;
        files.Add(&file);
        for (unsigned int s = 0; s < 2; ++s)
            if (counts[s] != 0)
            {
                file.Streams.Add(s + 1);
                file.HeadRevisions.Add(counts[s]);
            }
        files.Update(&file);
        fileID = file.ID;
        placed = file;
        VDB::CIterator<VDB::TFileRevRecord> revisions(&db.GetFileRevTable(), 0, &txn);
        for (unsigned int s = 0; s < 2; ++s)
            for (unsigned int r = 1; r <= counts[s]; ++r)
            {
                const uint8_t options = in.Byte();
                const uint8_t integ = in.Byte();
                std::string stored;
                for (uint8_t n = in.Byte(); n > 0; --n)
                    stored += static_cast<char>(in.Byte());
                VDB::TFileRevRecord rev;
                rev.ID = fileID;
                rev.StreamID = s + 1;
                rev.Revision = r;
                rev.Options = ((options & 1) ? 0x02u : 0) | ((options & 2) ? 0x10u : 0) |
                              ((options & 4) ? 0x40u : 0) | ((options & 8) ? 0x20u : 0);
                rev.SetIntegRevision(integ % 9u);
                if (options & 16)
                {
                    VCM::CSHA1Digest sha;
                    sha.Init();
                    sha.Update(stored.data(), static_cast<unsigned long>(stored.size()));
                    std::memcpy(rev.RevHash, sha.GetDigest().GetData(), sizeof rev.RevHash);
                }
                revisions.Add(&rev);
                const bool delta = (rev.Options & 0x72u) == 0;
                if (delta)
                    rev.Options |= 0x04u;
                if (options & 32)
                    rev.Options |= 0x01u;
                revisions.Update(&rev);
                if ((rev.Options & 0x02u) || delta)
                {
                    std::unique_ptr<VFH::CWriteStream> out(
                        db.GetWriteFileStream(rev, delta, false, &txn));
                    if (out)
                    {
                        out->Write(stored.data(), stored.size());
                        out->Close();
                    }
                }
            }
        files.Close();
        revisions.Close();
        txn.Commit();
    }
    for (unsigned int s = 1; s <= 2; ++s)
        for (unsigned int r = 0; r <= 8; ++r)
        {
            VRW::CGenFileRevParams p;
            p.SetFileID(fileID);
            p.SetStreamID(s);
            p.SetRevision(r);
            std::unique_ptr<VFH::CReadStream> stream(db.GenerateFileRev(p));
            if (!stream)
                continue;
            char buffer[4096];
            size_t total = 0;
            size_t n = 0;
            while ((n = stream->Read(buffer, sizeof buffer, false)) > 0 && total < (1u << 22))
                total += n;
        }
    if ((first & 16) && counts[0] != 0)
        PlaceAsLink(db, placed, counts[0]);
    struct TNoProgress final : TDB::ICheckProgress
    {
        void BeginCheck(const wchar_t*, int) override {}
        void UpdateCheck(int, const wchar_t*) override {}
    } progress;
    VDB::CWorkspaceIntegTests checker(db.GetDB());
    checker.SetOutputMode(2);
    checker.SetFixMode(fix);
    checker.Run(progress);
    return 0;
}
