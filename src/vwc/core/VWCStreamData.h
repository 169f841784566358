#pragma once

// One side of a stream comparison: a stream (or a project item with a stream), optionally one
// folder of it, optionally at a changeset; described by its header string
//
//     <stream path>[`<folder path>][^<changeset>]
//
// split at the first "^" and then at the first grave accent of what is before it. A side fetches
// its file-hash list from the server on refresh and keeps it until the next successful one, so
// the trees can be built again without asking the server.
//
// A refresh fetches into a list of its own and takes it only when the server finished the list:
// a failed or cancelled fetch leaves the side holding its former list and dirty, and a side that
// never loaded holds nothing, so a half list is never compared as if whole. A folder path that
// names no folder of the stream fails the refresh too (it would otherwise compare the whole
// stream under the folder's header).

#include "vcm/VCMArray.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMString.h"
#include "vro/VROFileHashEnum.h"

class wxWindow;

namespace TARNIX::VDB
{
class TMIMERecord;
}

namespace TARNIX::VRO
{
class CReposViewProxy;
}

namespace TARNIX::VWC
{

// A header string and its parts.
struct THeaderInfo
{
    VCM::CString m_strHeader;    // the whole string
    VCM::CString m_strStream;    // the stream path (or project-item path)
    VCM::CString m_strFolder;    // below the stream, "/"-separated; empty: the whole stream
    VCM::CString m_strChangeset; // empty: the latest state

    void SetInfo(const VCM::CString& header);
};

// One compare side.
class IData
{
public:
    virtual ~IData() = default;
    // Lets the user choose the side; true when its description changed.
    virtual bool OnBrowse(wxWindow* parent) = 0;
    virtual bool CanBrowse() = 0;
    // The side is described.
    virtual bool CanRefresh() = 0;
    // Brings the file-hash list up to date; true on success.
    virtual bool OnRefresh() = 0;
    virtual const VCM::CArray<VRO::TFileHashInfo>& GetData() = 0;
    virtual VCM::CString GetHeaderString() = 0;
    virtual void SetHeaderString(const VCM::CString& header) = 0;
    virtual VRO::CReposViewProxy* GetReposProxy() = 0;
    // Writes the file of the list entry at index into a temporary file; path comes in relative
    // to the compared folder. Index -1 (the side lacks the file) gives a new empty file.
    virtual bool GetFileInfo(int index, VCM::CFilePath& path, VCM::CString& file,
                             VDB::TMIMERecord& type, VCM::CString& header) = 0;
};

// A side over a repository view proxy; fetches nothing but the list.
class CStreamData : public IData
{
public:
    explicit CStreamData(VRO::CReposViewProxy* proxy);

    bool OnBrowse(wxWindow*) override { return false; }
    bool CanBrowse() override { return false; }
    bool CanRefresh() override { return !m_tHeader.m_strHeader.empty(); }
    bool OnRefresh() override;
    const VCM::CArray<VRO::TFileHashInfo>& GetData() override { return m_aFileHashes; }
    VCM::CString GetHeaderString() override { return m_tHeader.m_strHeader; }
    void SetHeaderString(const VCM::CString& header) override;
    VRO::CReposViewProxy* GetReposProxy() override { return m_pRepos; }
    bool GetFileInfo(int, VCM::CFilePath&, VCM::CString&, VDB::TMIMERecord&, VCM::CString&) override
    {
        return false;
    }

    const THeaderInfo& GetHeaderInfo() const { return m_tHeader; }
    unsigned int GetStreamID() const { return m_nStreamID; }
    bool IsDirty() const { return m_bDirty; }

protected:
    THeaderInfo m_tHeader;
    unsigned int m_nStreamID = 0; // 0 while not resolved
    VCM::CArray<VRO::TFileHashInfo> m_aFileHashes;
    VRO::CReposViewProxy* m_pRepos = nullptr; // not owned
    bool m_bDirty = true;
};

} // namespace TARNIX::VWC
