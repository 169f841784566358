#pragma once

// Records a changeset that undoes earlier work as a pending merge changeset: a new changeset
// of the parent stream in "change" (flagged as a merge changeset) with its items in "citems",
// and the contents of its file items in the merge data ("merge": slot 1 the new content,
// slot 2 the base an edit starts from). Nothing is queued for the server and the workspace's
// files and local changesets stay as they are; the integration of pending changesets applies
// the changeset later.
//
// A batch runs from BeginChanges to EndChanges on the proxy's transaction. A file add or edit
// hands out the write stream of its new content; the caller fills it and ends the item with
// the SHA-1 the content must have. Results of type unsigned int: 0 done, 1 failed (a message
// was reported). A failed item leaves the items already added in place.

#include "vcm/VCMFilePath.h"
#include "vcm/VCMRefCounted.h"
#include "vcm/VCMString.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBWSChangeTables.h"
#include "vdb/VDBWSFileTables.h"

#include <memory>

namespace TARNIX::VDB
{
class CTransaction;
class TReposConfigRecord;
} // namespace TARNIX::VDB

namespace TARNIX::VFH
{
class CWriteStream;
}

namespace TARNIX::VRW
{

class CWorkspace;
class CWorkspacePtr;

class CPendingChangesProxy : public VCM::CRefCounted
{
public:
    CPendingChangesProxy(const VCM::TObjectRef<CWorkspace>& workspace,
                         VDB::CTransaction* transaction);
    ~CPendingChangesProxy() override;

    unsigned int BeginChanges(const VCM::CString& changeID, const VCM::CString& description);
    // Always 0.
    unsigned int EndChanges();

    // The stream of the new file's content (owned by the proxy), or null.
    VFH::CWriteStream* BeginFileAdd(const VCM::CFilePath& path, const VCM::CString& mimeType);
    // hash: the 20-byte SHA-1 the written content must have.
    unsigned int EndFileAdd(const unsigned char* hash);
    // revision: the local-stream revision whose content becomes the merge base; fileID and
    // path are completed by GetFileRecord. baseHash (may be null): the base's SHA-1.
    VFH::CWriteStream* BeginFileEdit(unsigned int& fileID, VCM::CFilePath& path,
                                     const VCM::CString& mimeType, unsigned int revision,
                                     const VCM::CFilePath& renamePath,
                                     const unsigned char* baseHash);
    // An edit whose merge base the caller writes, as an unshelve writes the text the server
    // sent: the item is filled as BeginFileEdit fills it, with revision the server's revision
    // the edit was made against (it picks the local base revision only), and the stream of
    // the merge base is handed out, or null. BeginFileEditContent follows.
    VFH::CWriteStream* BeginFileEditBase(unsigned int& fileID, VCM::CFilePath& path,
                                         const VCM::CString& mimeType, unsigned int revision,
                                         const VCM::CFilePath& renamePath,
                                         const unsigned char* baseHash);
    // Closes the merge base of BeginFileEditBase, checks it against the baseHash given there,
    // and hands out the stream of the new content; null (the item dropped) otherwise.
    VFH::CWriteStream* BeginFileEditContent();
    // hash (may be null): the SHA-1 the edited content must have.
    unsigned int EndFileEdit(const unsigned char* hash);
    unsigned int FileDelete(unsigned int& fileID, VCM::CFilePath& path,
                            const VCM::CString& mimeType, unsigned int revision,
                            const VCM::CFilePath& renamePath);
    unsigned int FolderAdd(unsigned int folderID, unsigned int parentFolderID,
                           const VCM::CFilePath& path);
    unsigned int FolderDelete(unsigned int folderID, unsigned int parentFolderID,
                              const VCM::CFilePath& path);

    // The file and the revision an edit or delete is measured against (reported when false).
    bool GetFileRecord(unsigned int& fileID, VCM::CFilePath& path, VDB::TFileRecord& file,
                       VDB::TFileRevRecord& fileRev);

    // The pending changeset of the batch as last written.
    const VDB::TChangeRecord& GetChange() const { return m_oChange; }
    // The pending changeset of the running batch, for fields and properties of the caller's
    // own; EndChanges writes it.
    VDB::TChangeRecord& EditChange() { return m_oChange; }

private:
    bool InBatch() const { return m_bInBatch; }
    void Report(unsigned int id, const VCM::CString& text);
    // Closes and discards an open content stream.
    void DiscardStream();
    // Removes both merge slots of the scratch item.
    void RemoveMergeData();
    // The local base revision of an edit or delete measured against fileRev.
    unsigned int LocalBaseRevision(const VDB::TFileRecord& file, const VDB::TFileRevRecord& fileRev,
                                   unsigned int revision);
    // Fills the scratch item with the pending changeset's ID and next item number.
    void StartItem(unsigned short type);
    // The scratch item of an edit (see BeginFileEdit); false when the file can't be had.
    bool StartFileEdit(unsigned int& fileID, VCM::CFilePath& path, const VCM::CString& mimeType,
                       unsigned int revision, const VCM::CFilePath& renamePath,
                       const unsigned char* baseHash, VDB::TFileRecord& file);
    // Opens a content slot of the scratch item (its merge base when base) as m_pStream,
    // hashing what is written; null with message reported when there is none.
    VFH::CWriteStream* OpenItemSlot(bool base, unsigned int message);
    // Opens the new-content slot of the edit in the scratch item as m_pStream.
    VFH::CWriteStream* OpenEditContent();
    // Adds the scratch item to "citems" and moves the changeset's next item number on.
    void AddItem();
    // Copies the regenerated content of the revision into the merge base slot; false when it
    // can't be had (reported unless regeneration failed silently) or doesn't match baseHash.
    bool StoreMergeBase(const VDB::TFileRecord& file, unsigned int revision,
                        const VCM::CFilePath& path, const unsigned char* baseHash);
    void CloseIterators();

    VCM::TObjectRef<CWorkspace> m_oWorkspace;            // counted
    std::unique_ptr<CWorkspacePtr> m_pAttached;          // during a batch
    VDB::CTransaction* m_pTransaction;                   // not owned
    VDB::CIterator<VDB::TChangeRecord> m_oChangeByName;  // change by ChangeID (index 1)
    VDB::CIterator<VDB::TChangeRecord> m_oChangeByRef;   // change by RefNo (index 2)
    VDB::CIterator<VDB::TChangeItemRecord> m_oItems;     // citems (index 0)
    VDB::CIterator<VDB::TFolderRevRecord> m_oFolderRevs; // folder_rev (index 0)
    VDB::CIterator<VDB::TFolderRecord> m_oFolders;       // folder (index 0)
    VDB::CIterator<VDB::TFileRevRecord> m_oFileRevs;     // filerev (index 0)
    VDB::CIterator<VDB::TFileRecord> m_oFiles;           // file (index 0)
    VDB::TChangeRecord m_oChange;                        // the pending changeset
    VDB::TChangeItemRecord m_oItem;                      // scratch item
    std::unique_ptr<VFH::CWriteStream> m_pStream;        // content of the open item, or null
    bool m_bInBatch = false;
    bool m_bWritingBase = false; // m_pStream is the merge base of BeginFileEditBase's edit
};

} // namespace TARNIX::VRW
