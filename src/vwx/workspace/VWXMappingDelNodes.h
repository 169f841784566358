#pragma once

// The nodes of a workspace's deleted files (kind 14) and folders (kind 15). A deleted file
// knows whether its delete is still a pending local change; a deleted folder lists the deleted
// items of its last revision from the workspace database, folders first.

#include "vro/VROFileEnum.h"
#include "vwxworkspace/VWXMappingFolderItemNode.h"

namespace TARNIX::VWX
{

class CMappingDelFileNode : public CMappingFolderItemNode
{
public:
    CMappingDelFileNode(CWorkspaceNodeFactory* factory, const VRO::TDeletedFile& file,
                        unsigned int parentFolderID, const VCM::CFilePath& path);
    void UpdateFile(const VRO::TDeletedFile& file);
    unsigned int GetFileID() const { return m_tFile.m_nID; }
    unsigned int GetParentFolderID() const { return m_nParentFolderID; }
    // Asks the workspace's lock records whether the delete is still pending here.
    void SetIsLocalDelete();
    bool IsLocalDelete() const { return m_bLocalDelete; }

    // Writes the file's last revision to a file of the application's temporary folder (or
    // finds one written before); false, reported, when it can't be had.
    bool RegenerateLastRevision(VCM::CString& diskPath, VCM::CString& type);
    // Opens the regenerated revision read-only (0 the program's editor, 1 the file type's,
    // 2 one the user picks).
    void OnOpen(CPerspectivePtr psp, int editorType);
    void OnShowLocalHistory(CPerspectivePtr psp);

    VCM::CString GetNameColTxt() override { return m_tFile.m_strName; }
    bool OnTreeUpdateUI(unsigned int id) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeActivateItem(CPerspectivePtr psp) override { return OnTreeCmd(20126, psp); }
    // The detail view: the last revision, regenerated, read-only in the program's editor.
    int GetDisplayWndType() override { return 5; }
    IWndDetail* GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                              unsigned int flags) override;

private:
    VRO::TDeletedFile m_tFile;      // ID and name
    unsigned int m_nParentFolderID; // the folder that lists the file
    bool m_bLocalDelete = false;    // the delete is a pending change of this workspace
};

class CMappingDelFolderNode : public CMappingFolderItemNode
{
public:
    CMappingDelFolderNode(CWorkspaceNodeFactory* factory, const VRO::TDeletedFolder& folder,
                          unsigned int parentFolderID, const VCM::CFilePath& path);
    void UpdateFolder(const VRO::TDeletedFolder& folder) { m_tFolder = folder; }
    unsigned int GetFolderID() const { return m_tFolder.m_nID; }
    unsigned int GetParentFolderID() const { return m_nParentFolderID; }

    VCM::CString GetNameColTxt() override { return m_tFolder.m_strName; }
    // The tree shows the deleted sub-folders only.
    bool GetFirstTreeChildItem(CNodePtr& child, unsigned int& pos) override;
    bool GetNextTreeChildItem(CNodePtr& child, unsigned int& pos) override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    // Revert (a pending delete of the folder) and Reinstate go to the factory's commands.
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;

private:
    VRO::TDeletedFolder m_tFolder;  // ID and name
    unsigned int m_nParentFolderID; // the folder that lists this one
};

} // namespace TARNIX::VWX
