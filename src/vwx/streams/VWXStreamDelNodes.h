#pragma once

// The deleted files and folders of a stream, listed when the client option asks for deleted
// items. A deleted file is shown at the last revision the server keeps of it (found once and
// kept, asked again while it is 0); a deleted folder lists what was deleted inside it.

#include "vwx/nodes/VWXFolderItemNode.h"
#include "vwxstreams/VWXStreamsNodeTypes.h"

#include <memory>

namespace TARNIX::VRO
{
struct TDeletedFile;
struct TDeletedFolder;
} // namespace TARNIX::VRO

namespace TARNIX::VWX
{

class CStreamTreeFactory;
struct TStreamRevision;

class CStreamDelFileNode : public CFolderItemNode
{
public:
    static constexpr EImageId IMAGE = static_cast<EImageId>(15);

    CStreamDelFileNode(CStreamTreeFactory* factory, const VRO::TDeletedFile& file,
                       const VCM::CFilePath& path);
    ~CStreamDelFileNode() override;

    unsigned int GetFileID() const;
    CStreamTreeFactory* GetFactory() const;
    // Takes the newer record; the head revision found stays.
    void UpdateFile(const VRO::TDeletedFile& file);
    // The last revision of the file's revision list; 0 (asked again next time) when offline or
    // the list is empty.
    unsigned int GetHeadRevision();

    int GetDisplayWndType() override { return 5; }
    IWndDetail* GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                              unsigned int displayFlags) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeActivateItem(CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;
    VCM::CString GetNameColTxt() override;

private:
    TStreamRevision Head();

    std::unique_ptr<VRO::TDeletedFile> m_pFile; // never null
    unsigned int m_nHeadRevision = 0;           // 0 until found
};

class CStreamDelFolderNode : public CFolderItemNode
{
public:
    static constexpr EImageId IMAGE = static_cast<EImageId>(22);

    CStreamDelFolderNode(CStreamTreeFactory* factory, const VRO::TDeletedFolder& folder,
                         const VCM::CFilePath& path);
    ~CStreamDelFolderNode() override;

    unsigned int GetFolderID() const;
    CStreamTreeFactory* GetFactory() const;
    void UpdateFolder(const VRO::TDeletedFolder& folder);

    // The counts of what the last listing listed.
    VCM::CString GetStatusText() override;
    int Sort(CNodePtr a, CNodePtr b, char column) override;
    bool GetFirstTreeChildItem(CNodePtr& child, unsigned int& pos) override;
    bool GetNextTreeChildItem(CNodePtr& child, unsigned int& pos) override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    VCM::CString GetNameColTxt() override;

private:
    std::unique_ptr<VRO::TDeletedFolder> m_pFolder; // never null
    int m_nFolders = 0;                             // deleted folders listed last
    int m_nFiles = 0;                               // deleted files listed last
};

} // namespace TARNIX::VWX
