#pragma once

// Integrity checker of one workspace database: streams, files, folders, their revision rows,
// the contents each revision row promises, and the submitted change items. Every finding is a
// line of a plain-text report; errors are counted. In fix mode the run repairs what it can in
// one transaction that commits only when the run completes.
//
// Repairs never throw away what cannot be rebuilt: a file that no folder revision lists is
// removed only when the walk from the stream roots missed nothing (every folder revision it
// needed was there), and never while the file has revisions in the workspace's own stream,
// change items of a changeset or lock rows. Folders are treated alike.

#include "vcm/VCMBinaryData.h"
#include "vcm/VCMMap.h"
#include "vcm/VCMString.h"
#include "vdb/VDBBinaryTable.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBMIMETable.h"
#include "vdb/VDBWSChangeTables.h"
#include "vdb/VDBWSFileTables.h"
#include "vdb/VDBWSStreamTables.h"

#include <memory>

namespace TARNIX::TDB
{
class ICheckProgress;
}

namespace TARNIX::VFH
{
class CReadStream;
class CWriteStream;
} // namespace TARNIX::VFH

namespace TARNIX::VDB
{

class CDatabase;
class CTransaction;

class CWorkspaceIntegTests : public IIntegReport
{
public:
    // Output modes.
    enum
    {
        OUTPUT_REPORT = 0, // lines are collected in the report text
        OUTPUT_STDOUT = 1  // lines are printed (UTF-8) on standard output
    };
    // Stops a chain of references between the streams of a damaged database.
    static constexpr int kMaxReferenceDepth = 64;
    // The workspace's own stream, where unsubmitted work lives.
    static constexpr unsigned int WS_STREAM_OWN = 2;

    explicit CWorkspaceIntegTests(CDatabase* database);
    ~CWorkspaceIntegTests() override;
    CWorkspaceIntegTests(const CWorkspaceIntegTests&) = delete;
    CWorkspaceIntegTests& operator=(const CWorkspaceIntegTests&) = delete;

    void Run(TDB::ICheckProgress& progress);

    void OutputLine(const wchar_t* format, ...) override;
    void OutputError(const wchar_t* format, ...) override;

    void SetFixMode(bool fix) { m_bFixMode = fix; }
    bool IsFixMode() const { return m_bFixMode; }
    void SetOutputMode(int mode) { m_nOutputMode = mode; }
    int GetOutputMode() const { return m_nOutputMode; }
    const VCM::CString& GetReportText() const { return m_strReport; }
    unsigned int GetErrorCount() const { return m_nErrorCount; }

    bool DoesStreamExist(unsigned int streamID) const;
    const TStreamRecord& FindStreamRecord(unsigned int streamID);
    void CheckTables() {}

    // Content of a revision, or null (the caller owns the stream). Memory-backed: the checks
    // read contents whole.
    VFH::CReadStream* GenerateFileRev(const TFileRecord& file, const TStreamRecord& stream,
                                      unsigned int revision, CIterator<TFileRevRecord>& revisions,
                                      CTransaction* transaction, bool raw, bool* noLocalData);
    bool FileRevIsBinary(const TFileRevRecord& revision) const;
    VFH::CReadStream* GetReadFileStream(const TFileRevRecord& revision, bool delta, bool forward,
                                        CTransaction* transaction);
    VFH::CWriteStream* GetWriteFileStream(const TFileRevRecord& revision, bool delta, bool forward,
                                          CTransaction* transaction);
    VCM::CString GetFileRevPath(const TFileRevRecord& revision);
    VCM::CString GetStreamName(unsigned int streamID) const;
    bool FindRevInfo(TFileRevRecord& revision);

private:
    void OpenTables();
    void CloseIterators();
    void LoadStreams();
    void LoadMIMEConfig();
    void CheckFiles();
    bool PreCheckFile(TFileRecord& file);
    void CheckFolders();
    bool PreCheckFolder(TFolderRecord& folder);
    void CheckReferences();
    void ProcessFolderRefs(TFolderRecord& folder);
    void CheckOrphanFiles();
    void CheckOrphanFolders();
    void CheckChangeItems();
    bool CheckChangeItem(TChangeItemRecord& item, const TChangeRecord& change,
                         const TStreamRecord& stream);
    // Work that a repair must not throw away: revisions of the workspace's own stream,
    // change items naming the file or folder, lock rows of the file.
    bool IsFileInUse(const TFileRecord& file);
    bool IsFolderInUse(unsigned int folderID);
    void LoadItemIDs();
    void RemoveRevisionData(const TFileRevRecord& revision);

    bool CheckFile(TFileRecord& file, unsigned int streamID);
    void CheckRevision(TFileRecord* file, TFileRevRecord* revision);
    int CheckRevDelta(const TFileRecord& file, TFileRevRecord& revision);
    bool CheckUTF8Data(const TFileRevRecord& revision, VCM::CBinaryData& data);
    // The content of a revision into out; false when it cannot be had.
    bool GenerateContent(const TFileRecord& file, unsigned int streamID, unsigned int revision,
                         CIterator<TFileRevRecord>& revisions, CTransaction* transaction,
                         bool* noLocalData, int depth, VCM::CBinaryData& out);
    bool ReadStored(const TFileRevRecord& revision, bool delta, CTransaction* transaction,
                    VCM::CBinaryData& out);
    // The texts every revision report ends with.
    VCM::CString RevisionText(const TFileRevRecord& revision);

    CDatabase* m_pDatabase;                               // not owned
    std::unique_ptr<CTransaction> m_pFixTransaction;      // fix mode only, during a run
    CFileTable m_oFileTable;                              // "file"
    CFileRevTable m_oFileRevTable;                        // "filerev"
    CFolderTable m_oFolderTable;                          // "folder"
    CFolderRevTable m_oFolderRevTable;                    // "folder_rev"
    CChangeTable m_oChangeTable;                          // "change"
    CChangeItemTable m_oChangeItemTable;                  // "citems"
    CChangeTable m_oLocalChangeTable;                     // "lchanges", when present
    CChangeItemTable m_oLocalChangeItemTable;             // "lcitems", when present
    CStreamTable m_oStreamTable;                          // "stream"
    CClientLocksTable m_oClientLocksTable;                // "clientlocks", when present
    CBinaryTable m_oRevisionTable;                        // full texts
    CBinaryTable m_oRevDeltaTable;                        // reverse deltas
    CBinaryTable m_oForwardDeltaTable;                    // never opened by a run
    CIterator<TFileRecord> m_itFiles;                     // index 0
    CIterator<TFileRevRecord> m_itFileRevs;               // index 0
    CIterator<TFolderRecord> m_itFolders;                 // index 0
    CIterator<TFolderRevRecord> m_itFolderRevs;           // index 0
    CIterator<TChangeRecord> m_itChanges;                 // index 2 (RefNo)
    CIterator<TChangeRecord> m_itChangesByID;             // index 0
    CIterator<TChangeItemRecord> m_itChangeItems;         // index 0
    CIterator<TChangeRecord> m_itLocalChanges;            // index 2
    CIterator<TChangeItemRecord> m_itLocalChangeItems;    // index 0
    CIterator<TStreamRecord> m_itStreams;                 // index 0
    TStreamRecord m_oCurrentStream;                       // the stream row read last
    VCM::CMap<unsigned int, TStreamRecord> m_mapStreams;  // non-folder streams by ID
    VCM::CMap<unsigned int, bool> m_mapValidFolders;      // passed, not reached yet
    VCM::CMap<unsigned int, bool> m_mapUnreachedFiles;    // seen, not listed yet
    VCM::CMap<VCM::CString, TMIMERecord*> m_mapFileTypes; // owned records
    unsigned int m_nErrorCount = 0;
    int m_nOutputMode = OUTPUT_STDOUT;
    VCM::CString m_strReport; // collected lines (output mode 0)
    bool m_bFixMode = false;
    bool m_bWalkIncomplete = false; // the walk from the roots missed a folder or revision
    VCM::CMap<unsigned int, bool> m_mapReachedFolders; // reached from a stream root
    VCM::CMap<unsigned int, bool> m_mapItemFiles;      // files named by change items
    VCM::CMap<unsigned int, bool> m_mapItemFolders;    // folders named by change items
    bool m_bItemIDsLoaded = false;
};

} // namespace TARNIX::VDB
