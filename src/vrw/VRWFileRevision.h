#pragma once

// One stored revision of one workspace file, and the counted form of a file type.
//
// CFileRevision keeps a snapshot of its revision record and references on its file (may be
// none) and workspace; the workspace database is attached only while a method runs, and a
// workspace that is not usable gives each method's empty result. Streams handed out belong to
// the caller.
//
// The server revision of a revision: its own number for a parent-stream revision (stream 1),
// else its property 2 (the integrated revision; 0 when absent). It is "only on the server"
// when its record has Options bit 0x20, or bit 0x10 and the integrated revision of the other
// stream has bit 0x20.

#include "vcm/VCMFilePath.h"
#include "vcm/VCMRefCounted.h"
#include "vdb/VDBFileRevRecord.h"
#include "vdb/VDBMIMETable.h"

#include <utility>
#include <vector>

namespace TARNIX::VFH
{
class CReadStream;
}

namespace TARNIX::VDB
{
template <typename T>
class CIterator;
}

namespace TARNIX::VRW
{

class CFile;
class CWSDatabase;
class CWorkspace;

// A file-type record that is also counted. Destroying it through either base destroys all.
class CMIMEType : public VCM::CRefCounted, public VDB::TMIMERecord
{
public:
    explicit CMIMEType(const VDB::TMIMERecord& type) : VDB::TMIMERecord(type) {}
    ~CMIMEType() override {}
};

// The types GetMIMEType hands out, one counted copy per loaded type, shared by the revisions
// of the types the cache has seen. Every copy is dropped when the type list asked is not the
// one the copies came from (CWSDatabase::GetMIMEGeneration: emptied since, or another
// workspace database's), so a copy is always of the record the list holds. The holders of a
// shared copy only read it. Used on one thread.
class CMIMETypeCache
{
public:
    // The copy of type, the record the type list of that generation gives for name.
    VCM::TObjectInvokeRef<CMIMEType> Get(const VCM::CString& name, const VDB::TMIMERecord& type,
                                         unsigned long generation);

private:
    // The names asked for at m_nGeneration and the copies of the records found for them; a
    // few, as a sync's files share a few types.
    std::vector<std::pair<VCM::CString, VCM::TObjectInvokeRef<CMIMEType>>> m_types;
    unsigned long m_nGeneration = 0; // the generation m_types were found at; 0: none
};

class CFileRevision : public VCM::CRefCounted
{
public:
    // Takes a count on the file (when given) and the workspace; copies path and record.
    CFileRevision(CFile* file, const VCM::TObjectRef<CWorkspace>& workspace,
                  const VCM::CFilePath& path, const VDB::TFileRevRecord& rev);
    ~CFileRevision() override;

    unsigned int GetFileID() const { return m_oRecord.ID; }
    const unsigned char* GetFileHash() const { return m_oRecord.RevHash; }
    // The file with a count for the caller; empty when there is none.
    VCM::TObjectInvokeRef<CFile> GetFile() const;
    // The workspace's type of the revision (with its fallback for unknown names); a copy of
    // its own, or the one the cache shares when given.
    VCM::TObjectInvokeRef<CMIMEType> GetMIMEType(CMIMETypeCache* shared = nullptr);
    // Stream options of the revision's type; 0 when the workspace is not usable.
    unsigned short GetFileOptions();
    // The same two read from db, the database of the revision's own workspace, which the
    // caller holds attached (IsOfWorkspace).
    VCM::TObjectInvokeRef<CMIMEType> GetMIMEType(CWSDatabase& db, CMIMETypeCache* shared) const;
    unsigned short GetFileOptions(CWSDatabase& db) const;
    bool IsOfWorkspace(const CWorkspace* workspace) const
    {
        return workspace && m_oWorkspace.GetObject() == workspace;
    }
    // The revision's stored content; null when it cannot be produced.
    VFH::CReadStream* GetRevisionStream();
    // The server revision last integrated into the workspace; null when there is none or it
    // cannot be produced (reported).
    VFH::CReadStream* GetLastIntegratedServerRevisionStream();
    // The disk file, read as the type reads it and never through a symbolic link unless the
    // type is a link; null when it cannot be opened.
    VFH::CReadStream* GetLocalFileStream();
    // What IsRevisionOnlyOnServer needs to read the other stream's revision: the record of
    // the key (ID, StreamID, Revision) set in rev, read into rev; false when there is none.
    class IRevisionReader
    {
    public:
        virtual bool ReadRevision(VDB::TFileRevRecord& rev) = 0;

    protected:
        ~IRevisionReader() = default;
    };
    // Whether the content is held only by the server; serverRevision receives its number. The
    // other stream's revision is read through revisions when given (a cursor on "filerev"
    // index 0, in the caller's transaction), else outside any transaction.
    bool IsRevisionOnlyOnServer(unsigned int& serverRevision,
                                VDB::CIterator<VDB::TFileRevRecord>* revisions = nullptr);
    // The same, the other stream's revision read by reader.
    bool IsRevisionOnlyOnServer(unsigned int& serverRevision, IRevisionReader& reader);
    // The same for a caller that holds the revision's own workspace attached (IsOfWorkspace).
    bool IsRevisionOnlyOnServerAttached(unsigned int& serverRevision, IRevisionReader& reader);

    const VDB::TFileRevRecord& GetRecord() const { return m_oRecord; }
    const VCM::CFilePath& GetPath() const { return m_oPath; }

private:
    unsigned int ServerRevision() const;

    VCM::TObjectRef<CFile> m_oFile;           // one count held; may be empty
    VCM::TObjectRef<CWorkspace> m_oWorkspace; // one count held
    VCM::CFilePath m_oPath;                   // the file's workspace path
    VDB::TFileRevRecord m_oRecord;            // the revision record when made
};

} // namespace TARNIX::VRW
