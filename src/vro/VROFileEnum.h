#pragma once

// The contents of one folder of a stream (files, sub-folders, deleted files and deleted
// folders) and the revisions of one file. The server streams both without a request; a
// workspace also fills a file list locally, without a proxy, through the Add operations.
//
// Messages from the server to a file list (integers big-endian; "pairs" is u32 n, then n
// times u32 first, u32 second):
//
// | code  | body                                                 | effect                    |
// |-------|------------------------------------------------------|---------------------------|
// | 0     | none                                                 | all emptied; filling      |
// | 1     | pairs                                                | the current pair set,     |
// |       |                                                      | inherited by what follows |
// | 2     | u32 id, string name, pairs; bool flag from 2008.3 on | folder appended           |
// | 3     | u32 id, string name, u32 head revision, u32          | file appended             |
// |       | revision, time stamp, u16 state, string locked by,   |                           |
// |       | u32 conflict revision, string file type, pairs       |                           |
// | 4,5,6 | none                                                 | complete                  |
// | 7     | u32 id, string name                                  | deleted folder appended   |
// | 8     | u32 id, string name                                  | deleted file appended     |
//
// To the server: one-way 0 releases the server object; method call 1 (u32 stream id, u32 file
// id) unlocks a file, from 2008.1 on.
//
// Messages from the server to a revision list: 0 emptied and filling; 1 one revision (string
// change name, u32 revision, time stamp, string file type, integrations; from 2006.3 on also
// string client name, u16 change item type, path); 2 complete. Other codes are ignored.
//
// A walk waits only as long as it must: GetNextFile returns a file as soon as it has arrived,
// so a caller reads a folder while it streams in. The file and the deleted-file walks share
// one cursor, the folder and the deleted-folder walks another.

#include "vcm/VCMFilePath.h"
#include "vcm/VCMIntegration.h"
#include "vcm/VCMTimestamp.h"
#include "vro/VROListTarget.h"

namespace TARNIX::VRO
{

struct TFile
{
    unsigned int m_nID = 0;
    VCM::CString m_strName;
    unsigned int m_nHeadRevision = 0;
    unsigned int m_nRevision = 0;
    VCM::CTimestamp m_tModified;
    unsigned short m_nState = 0;
    VCM::CString m_strLockedBy;
    unsigned int m_nConflictRevision = 0;
    VCM::CString m_strMIMEType;
    VCM::CArray<unsigned int> m_aOwnPairs1;       // own pair list, first members
    VCM::CArray<unsigned int> m_aOwnPairs2;       // own pair list, second members
    VCM::CArray<unsigned int> m_aInheritedPairs1; // the pair set current when it arrived
    VCM::CArray<unsigned int> m_aInheritedPairs2;

    // The pair lists are not compared.
    bool operator==(const TFile& other) const;
    bool operator!=(const TFile& other) const { return !operator==(other); }
};

struct TFolder
{
    unsigned int m_nID = 0;
    VCM::CString m_strName;
    VCM::CArray<unsigned int> m_aOwnPairs1;
    VCM::CArray<unsigned int> m_aOwnPairs2;
    VCM::CArray<unsigned int> m_aInheritedPairs1;
    VCM::CArray<unsigned int> m_aInheritedPairs2;
    bool m_bFlag = false; // sent by servers from 2008.3 on
};

struct TDeletedFile
{
    unsigned int m_nID = 0;
    VCM::CString m_strName;
};

struct TDeletedFolder
{
    unsigned int m_nID = 0;
    VCM::CString m_strName;
};

class CFileEnum : public CListTarget
{
    wxDECLARE_ABSTRACT_CLASS(CFileEnum);

public:
    // Codes of the messages sent.
    enum TTxCode : unsigned short
    {
        MSG_RELEASE = 0, // the server may drop its object
        CALL_UNLOCK = 1, // call: u32 stream id, u32 file id (2008.1 on)
    };
    // Codes of the messages of the list (the table above); others go to the base.
    enum TRxCode : unsigned short
    {
        RX_EMPTIED = 0,
        RX_PAIRS = 1,
        RX_FOLDER = 2,
        RX_FILE = 3,
        RX_COMPLETE = 4,
        RX_COMPLETE_2 = 5,
        RX_COMPLETE_3 = 6,
        RX_DELETED_FOLDER = 7,
        RX_DELETED_FILE = 8,
    };

    // Without a proxy the list is complete from the start.
    CFileEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle);

    bool GetFirstFile(TFile& rec);
    // False when the wait fails (the cursor stays) or past the last file.
    bool GetNextFile(TFile& rec);
    bool GetFileByID(unsigned int id, TFile& rec);
    // The name compared without regard to case.
    bool GetFileByName(const wchar_t* name, TFile& rec);
    bool GetFirstFolder(TFolder& rec);
    bool GetNextFolder(TFolder& rec);
    bool GetFolderByID(unsigned int id, TFolder& rec);
    bool GetFolderByName(const wchar_t* name, TFolder& rec);
    bool GetFirstDeletedFile(TDeletedFile& rec);
    bool GetNextDeletedFile(TDeletedFile& rec);
    bool GetDeletedFileByID(unsigned int id, TDeletedFile& rec);
    bool GetDeletedFileByName(const wchar_t* name, TDeletedFile& rec);
    bool GetFirstDeletedFolder(TDeletedFolder& rec);
    bool GetNextDeletedFolder(TDeletedFolder& rec);
    bool GetDeletedFolderByID(unsigned int id, TDeletedFolder& rec);

    unsigned int GetFolderCount() const { return static_cast<unsigned int>(m_aFolders.GetCount()); }
    bool IsComplete() const { return m_bComplete; }

    void AddFolder(const TFolder& rec) { m_aFolders.Add(rec); }
    void AddFile(const TFile& rec) { m_aFiles.Add(rec); }
    void AddDeletedFolder(const TDeletedFolder& rec) { m_aDeletedFolders.Add(rec); }
    void AddDeletedFile(const TDeletedFile& rec) { m_aDeletedFiles.Add(rec); }
    void Empty();

    // 1 without sending before 2008.1.
    unsigned char UnlockFile(unsigned int streamID, unsigned int fileID);
    // With a proxy message 0; without one the list ends (ReleaseProxyless).
    void Release();

protected:
    void OnListMsg(VCM::CBuffer& msg) override;

private:
    template <class T>
    bool NextOf(const VCM::CArray<T>& records, unsigned int& cursor, T& rec);

    VCM::CArray<TFolder> m_aFolders;
    VCM::CArray<TFile> m_aFiles;
    VCM::CArray<TDeletedFolder> m_aDeletedFolders;
    VCM::CArray<TDeletedFile> m_aDeletedFiles;
    VCM::CArray<unsigned int> m_aPairs1; // the current pair set of message 1
    VCM::CArray<unsigned int> m_aPairs2;
    bool m_bComplete;                 // an end message arrived, or the list is local
    unsigned int m_nFileCursor = 0;   // next index of the file and deleted-file walks
    unsigned int m_nFolderCursor = 0; // next index of the folder and deleted-folder walks
};

struct TFileRevn
{
    VCM::CString m_strChangeID; // the changeset's name
    unsigned int m_nRevision = 0;
    VCM::CTimestamp m_tTime;
    VCM::CString m_strMIMEType;
    VCM::CString m_strClientName;   // from 2006.3 on
    unsigned short m_nItemType = 1; // change item type; from 2006.3 on
    VCM::CFilePath m_oPath;         // from 2006.3 on
    VCM::TIntegrations m_aIntegrations;
};

class CFileRevnEnum : public CListTarget
{
    wxDECLARE_ABSTRACT_CLASS(CFileRevnEnum);

public:
    // Codes of the messages of the revision list; replies go to the base, the rest is ignored.
    enum TRxCode : unsigned short
    {
        RX_EMPTIED = 0,  // the list was emptied and fills again
        RX_REVISION = 1, // one revision
        RX_COMPLETE = 2, // the list is complete
    };

    CFileRevnEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle);

    // Waits until complete; false when the wait fails or the list is empty.
    bool GetFirst(TFileRevn& rec);
    bool GetNext(TFileRevn& rec);
    void Empty() { m_aRevisions.RemoveAll(); }
    bool IsComplete() const { return m_bComplete; }

protected:
    void OnListMsg(VCM::CBuffer& msg) override;

private:
    VCM::CArray<TFileRevn> m_aRevisions; // in the server's order
    int m_nIndex = 0;                    // next record GetNext copies
    bool m_bComplete = false;            // message 2 arrived since the last 0
};

} // namespace TARNIX::VRO
