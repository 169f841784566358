#pragma once

// Stored revisions of known texts in a workspace of the test's own, on either engine: full
// texts, reverse-delta chains made with the delta codec, references to another revision
// (0x10, with or without property 2), the disk file (0x40) and server-only content (0x20).
// Digests are computed here with libcrypto directly. The workspace has a root folder in both
// streams and a root user folder in which the files are listed.

#include "vrw/VRWGenFileRevParams.h"
#include "vrw/VRWWorkspaceFixture.h"

#include "vdb/VDBDBWriteStream.h"
#include "vfh/VFHReadStream.h"
#include "vfh/VFHWriteStream.h"
#include "zdelta/ZDelta.h"

#include <openssl/sha.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace TARNIX::TEST
{

// How a revision's content is stored.
enum TRevKind
{
    REV_FULL,   // full text in "revision"
    REV_DELTA,  // reverse delta against the next revision's text in "revdelta"
    REV_COPY,   // 0x10: the content of another revision (property 2, or the previous one)
    REV_DISK,   // 0x40: the workspace file
    REV_SERVER, // 0x20: only on the server
};

struct TStoredRev
{
    std::string m_strText;       // the revision's content in storage form
    TRevKind m_eKind = REV_FULL; // how it is stored
    unsigned int m_nInteg = 0;   // property 2 of a copy; 0: none
    int m_nDamage = 0;           // 1: garbage stored instead, 2: nothing stored
};

inline std::string Sha1Hex(const std::string& bytes)
{
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    static const char* const kHex = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : digest)
    {
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
    }
    return text;
}

class CRevisionFixture : public CWorkspaceFixture,
                         public ::testing::WithParamInterface<TWorkspaceEngine>
{
protected:
    void SetUp() override
    {
        CWorkspaceFixture::SetUp();
        m_pHandle = std::make_unique<VRW::CWorkspacePtr>(&MakeWorkspace(GetParam()));
        CWorkspaceBuilder build(DB());
        m_nRoot = build.AddFolder(1, 0, L"");
        build.SetStreamRoot(1, m_nRoot);
        build.SetStreamRoot(2, m_nRoot);
        build.AddUserFolder(0, L"", m_nRoot);
        AddTypes({{L"text/plain", L"ud", L"*.txt"},
                  {L"text/x-keyword", L"ukd", L"*.kw"},
                  {L"application/octet-stream", L"b", L"*.bin"},
                  {L"application/x-exec", L"bxgt", L"*.sh"},
                  {L"inode/symlink", L"su", L"*.lnk"}});
    }
    void TearDown() override
    {
        m_pHandle.reset();
        CWorkspaceFixture::TearDown();
    }

    // A new file record (no revisions yet), listed in the root user folder under name with
    // the revision the disk holds and the recorded time.
    unsigned int NewFile(const wchar_t* name, unsigned int diskRevision = 1, long modTime = 0)
    {
        unsigned int id = 0;
        {
            VDB::CTransaction txn(DB().GetDB(), 60000);
            VDB::CIterator<VDB::TFileRecord> files(&DB().GetFileTable(), 0, &txn);
            VDB::TFileRecord file;
            files.Add(&file);
            file.ParentID = file.ID + 5000;
            files.Update(&file);
            id = file.ID;
            files.Close();
            txn.Commit();
        }
        CWorkspaceBuilder(DB()).AddUserFile(m_nRoot, name, id, diskRevision, 0, modTime);
        return id;
    }

    // Stores the revisions 1..n of the file in the stream and makes n its head there.
    // Deltas turn the next revision's text into this one's.
    void Store(unsigned int fileID, unsigned int stream, const std::vector<TStoredRev>& revs,
               const wchar_t* type = L"text/plain", bool withHashes = true)
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TFileRecord> files(&DB().GetFileTable(), 0, &txn);
        VDB::TFileRecord file;
        file.ID = fileID;
        ASSERT_TRUE(files.GetEqual(&file, true));
        bool listed = false;
        for (int i = 0; i < file.Streams.GetCount(); ++i)
            if (file.Streams[i] == stream)
            {
                file.HeadRevisions[i] = static_cast<unsigned int>(revs.size());
                listed = true;
            }
        if (!listed)
        {
            file.Streams.Add(stream);
            file.HeadRevisions.Add(static_cast<unsigned int>(revs.size()));
        }
        files.Update(&file);
        VDB::CIterator<VDB::TFileRevRecord> revisions(&DB().GetFileRevTable(), 0, &txn);
        for (size_t i = 0; i < revs.size(); ++i)
        {
            const TStoredRev& stored = revs[i];
            VDB::TFileRevRecord rev;
            rev.ID = fileID;
            rev.StreamID = stream;
            rev.Revision = static_cast<unsigned int>(i + 1);
            rev.MIMEType = type;
            rev.Timestamp = VCM::CTimestamp(1700000000 + static_cast<long>(i) * 60, 0);
            if (withHashes)
                SHA1(reinterpret_cast<const unsigned char*>(stored.m_strText.data()),
                     stored.m_strText.size(), rev.RevHash);
            switch (stored.m_eKind)
            {
            case REV_FULL:
                rev.Options = 0x02;
                if (stored.m_nDamage != 2)
                    WriteBlob(rev, false, stored.m_nDamage ? "garbage" : stored.m_strText, &txn);
                break;
            case REV_DELTA:
            {
                rev.Options = 0x04;
                const std::string& next = revs.at(i + 1).m_strText;
                if (stored.m_nDamage != 2)
                    WriteBlob(rev, true,
                              stored.m_nDamage ? std::string("garbage")
                                               : Delta(next, stored.m_strText),
                              &txn);
                break;
            }
            case REV_COPY:
                rev.Options = 0x10;
                rev.SetIntegRevision(stored.m_nInteg);
                break;
            case REV_DISK:
                rev.Options = 0x40;
                break;
            case REV_SERVER:
                rev.Options = 0x20;
                break;
            }
            revisions.Add(&rev);
        }
        files.Close();
        revisions.Close();
        txn.Commit();
    }

    // Replaces a stored blob (for damage).
    void WriteBlob(const VDB::TFileRevRecord& rev, bool delta, const std::string& bytes,
                   VDB::CTransaction* txn)
    {
        std::unique_ptr<VFH::CWriteStream> out(DB().GetWriteFileStream(rev, delta, false, txn));
        ASSERT_TRUE(out);
        out->Write(bytes.data(), bytes.size());
        out->Close();
    }
    // Changes a stored revision record.
    template <typename F>
    void EditRecord(unsigned int fileID, unsigned int stream, unsigned int revision, F change)
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TFileRevRecord> revisions(&DB().GetFileRevTable(), 0, &txn);
        VDB::TFileRevRecord rev;
        rev.ID = fileID;
        rev.StreamID = stream;
        rev.Revision = revision;
        ASSERT_TRUE(revisions.GetEqual(&rev, true));
        change(rev);
        revisions.Update(&rev);
        revisions.Close();
        txn.Commit();
    }

    // The reverse delta that turns reference into target.
    static std::string Delta(const std::string& reference, const std::string& target)
    {
        uint8_t* delta = nullptr;
        uint64_t size = 0;
        EXPECT_EQ(zd_compress1(reinterpret_cast<const uint8_t*>(reference.data()), reference.size(),
                               reinterpret_cast<const uint8_t*>(target.data()), target.size(),
                               &delta, &size),
                  ZD_OK);
        std::string bytes(reinterpret_cast<const char*>(delta), static_cast<size_t>(size));
        std::free(delta);
        return bytes;
    }
    static std::string Undelta(const std::string& reference, const std::string& delta)
    {
        uint8_t* out = nullptr;
        uint64_t size = 0;
        if (zd_uncompress1(reinterpret_cast<const uint8_t*>(reference.data()), reference.size(),
                           &out, &size, reinterpret_cast<const uint8_t*>(delta.data()),
                           delta.size()) != ZD_OK)
            return "<failed>";
        std::string bytes(reinterpret_cast<const char*>(out), static_cast<size_t>(size));
        std::free(out);
        return bytes;
    }

    // The revision regenerated (raw), or "<null>".
    std::string Regenerate(unsigned int fileID, unsigned int stream, unsigned int revision,
                           const wchar_t* name = L"f.txt", bool raw = true,
                           unsigned short* flags = nullptr)
    {
        VRW::CGenFileRevParams p;
        p.SetFileID(fileID);
        p.SetStreamID(stream);
        p.SetRevision(revision);
        p.SetPath(PathOf(Narrow(VCM::CString(name))));
        p.m_bRaw = raw;
        std::unique_ptr<VFH::CReadStream> stream_(DB().GenerateFileRev(p));
        if (!stream_)
            return "<null>";
        if (flags)
            *flags = stream_->GetFlags();
        std::string bytes;
        char buffer[4096];
        size_t n = 0;
        while ((n = stream_->Read(buffer, sizeof buffer, false)) > 0)
            bytes.append(buffer, n);
        return bytes;
    }

    std::unique_ptr<VRW::CWorkspacePtr> m_pHandle; // keeps the database attached
    unsigned int m_nRoot = 0;                      // root folder of both streams
};

} // namespace TARNIX::TEST
