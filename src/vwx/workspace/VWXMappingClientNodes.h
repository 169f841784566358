#pragma once

// The nodes of a workspace's files (kind 12) and folders (kind 13) that are not under version
// control: they know their path, the disk and the workspace's ignore rules. An unversioned
// folder lists its own content from the disk, folders first.

#include "vwxworkspace/VWXMappingFolderItemNode.h"

namespace TARNIX::VWX
{

// Asks for a new name of the unversioned item and renames it on disk. Refused, with a warning
// and nothing renamed: an empty name, ".", "..", a name holding "/" or NUL, the workspace's
// database folder names, and a name another entry of the folder already has. The node's
// parents are refreshed after OK.
void RenameUnversionedItem(CMappingFolderItemNode& node);

class CMappingClientFileNode : public CMappingFolderItemNode
{
public:
    static constexpr EImageId IMAGE_IGNORED = static_cast<EImageId>(9);
    static constexpr EImageId IMAGE_LOCAL = static_cast<EImageId>(127);

    CMappingClientFileNode(CWorkspaceNodeFactory* factory, const VCM::CFilePath& path);
    void UpdateFile(const VCM::CFilePath& path);
    VCM::CString GetMapKey() const { return GetFilePath().GeneratePath(); }
    bool ShouldBeIgnored() const;

    EImageId GetTreeImage(bool selected) override;
    VCM::CString GetNameColTxt() override { return GetTreeTxt(); }
    VCM::CString GetFileDnDSource() override { return GetDiskPath(); }
    bool ExistsOnServer() const override { return false; }
    bool OnTreeUpdateUI(unsigned int id) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeActivateItem(CPerspectivePtr psp) override { return OnTreeCmd(20126, psp); }
    // Opens the disk file (0 the program's editor, 1 the file type's, 2 one the user picks).
    void OnOpen(CPerspectivePtr psp, int editorType);
    // The detail view: the disk file in the program's editor, editable.
    int GetDisplayWndType() override { return 5; }
    IWndDetail* GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                              unsigned int flags) override;

private:
    // The file type of the disk file by the workspace's rules; an empty record when unknown.
    VDB::TMIMERecord TypeOfDiskFile(const VCM::CString& disk);

    mutable bool m_bIgnoreChecked = false; // m_bIgnored is current
    mutable bool m_bIgnored = false;       // the ignore rules exclude the path
};

class CMappingClientFolderNode : public CMappingFolderItemNode
{
public:
    static constexpr EImageId IMAGE_IGNORED_SELECTED = static_cast<EImageId>(23);
    static constexpr EImageId IMAGE_IGNORED = static_cast<EImageId>(24);
    static constexpr EImageId IMAGE_LOCAL_SELECTED = static_cast<EImageId>(25);
    static constexpr EImageId IMAGE_LOCAL = static_cast<EImageId>(26);

    CMappingClientFolderNode(CWorkspaceNodeFactory* factory, const VCM::CFilePath& path);
    void UpdateFolder(const VCM::CFilePath& path);
    VCM::CString GetMapKey() const { return GetFilePath().GeneratePath(); }
    bool ShouldBeIgnored() const;

    EImageId GetTreeImage(bool selected) override;
    // The tree shows the sub-folders only; lists show everything.
    bool GetFirstTreeChildItem(CNodePtr& child, unsigned int& pos) override;
    bool GetNextTreeChildItem(CNodePtr& child, unsigned int& pos) override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    VCM::CString GetNameColTxt() override { return GetTreeTxt(); }
    bool ExistsOnServer() const override { return false; }
    bool OnTreeUpdateUI(unsigned int id) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnListMultiUpdateUI(unsigned int id, const VCM::CArray<CNodePtr>& nodes) override;
    // Commands on several listed items go to the factory's router.
    bool OnListMultiCmd(unsigned int id, const VCM::CArray<CNodePtr>& nodes,
                        CPerspectivePtr psp) override;
    void PopulateMultiListMenu(CCommonMenu& menu, const VCM::CArray<CNodePtr>& nodes) override;

private:
    mutable bool m_bIgnoreChecked = false;
    mutable bool m_bIgnored = false;
};

} // namespace TARNIX::VWX
