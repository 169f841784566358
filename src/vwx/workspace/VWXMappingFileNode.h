#pragma once

// The node of one versioned file of a workspace (kind 10): its record from the workspace
// database and the file on disk give its columns, state image, list colour and tool tip. The
// disk is looked at once between refreshes (existence, size, time).

#include "vcm/VCMTimestamp.h"
#include "vro/VROFileEnum.h"
#include "vwxworkspace/VWXMappingFolderItemNode.h"

#include <cstdint>

namespace TARNIX::VWX
{

class CMappingFileNode : public CMappingFolderItemNode
{
public:
    // Bits of the record's state word.
    enum TState : unsigned short
    {
        STATE_CHECKED_OUT = 0x0001,
        STATE_LOCKED_BY_OTHERS = 0x0002,
        STATE_NO_STREAM_INFO = 0x0010,
        STATE_BEING_CHANGED = 0x0020,
        STATE_LOCKED_BY_ME = 0x0040,
        STATE_CHANGED_ON_SERVER = 0x0080,
        STATE_MODIFIED = 0x0100,
    };

    CMappingFileNode(CWorkspaceNodeFactory* factory, const VRO::TFile& file,
                     unsigned int parentFolderID, const VCM::CFilePath& path);

    void UpdateFile(const VRO::TFile& file, const VCM::CFilePath& path);
    unsigned int GetFileID() const { return m_tFile.m_nID; }
    unsigned int GetParentFolderID() const { return m_nParentFolderID; }
    const VRO::TFile& GetFile() const { return m_tFile; }
    bool IsOutForEdit() const { return (m_tFile.m_nState & STATE_CHECKED_OUT) != 0; }
    bool IsLockedByOthers() const { return (m_tFile.m_nState & STATE_LOCKED_BY_OTHERS) != 0; }
    bool IsBeingChanged() const { return (m_tFile.m_nState & STATE_BEING_CHANGED) != 0; }
    bool IsLockedByMe() const { return (m_tFile.m_nState & STATE_LOCKED_BY_ME) != 0; }

    // A dangling symbolic link counts as present.
    bool ExistsOnClient() const override;
    void UpdateFileSizeAndModTime() const;
    // The whole size (files over 4 GiB included).
    uint64_t GetFileSize() const;
    const VCM::CTimestamp& GetFileModTime() const;

    // ---- CNode ----
    void DoRefresh(VCM::CArray<CNodePtr>& children) override;
    EImageId GetTreeImage(bool selected) override;
    int GetListItemColourEnum() override;
    VCM::CString GetToolTip() override;
    VCM::CString GetToolTipTxt() override { return GetToolTip(); }
    VCM::CString GetFileDnDSource() override;
    // The file commands go to the factory's router.
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    // Double click or Enter: Ctrl the system's application, Shift the built-in editor, else
    // the file type's editor.
    bool OnTreeActivateItem(CPerspectivePtr psp) override;
    // The editor view (5) of the file on disk, read and written in place; null for a file
    // missing from disk (opening it downloads its revision) or without an editor.
    int GetDisplayWndType() override { return 5; }
    IWndDetail* GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                              unsigned int flags) override;

    // ---- the file's own commands (VWXMappingFileCommands.cpp) ----
    // Editor types: 0 the built-in editor, 1 the file type's editor after the open-with
    // question, 2 one the user picks. A file missing from disk opens its workspace revision,
    // downloaded in the background, read only.
    void OnOpen(CPerspectivePtr psp, int editorType);
    // Offers to make the built-in editor (true) or the system's application the first editor
    // of the file type, for this file's extension.
    void PromptForAlwaysOpenWithThisApp(CPerspectivePtr psp, bool builtInEditor);
    // The system's application on the disk file; a file it would run (a launcher, a Java
    // archive, an executable) opens in the built-in editor instead.
    void OnOpenDefault(CPerspectivePtr psp);
    void OnShowHistory(CPerspectivePtr psp);
    void OnShowAnnotatedHistory(CPerspectivePtr psp);
    // The disk file against the local stream's head, the parent stream's head as last
    // downloaded, or the server's latest (downloaded in the background).
    void OnDiff(CPerspectivePtr psp, bool defaultTool);
    void OnDiffAgainstServer(CPerspectivePtr psp, bool defaultTool);
    void OnDiffAgainstCurrentServer(CPerspectivePtr psp, bool defaultTool);
    void OnEditProperties();
    // A recorded move within the folder; names with a separator, "." and ".." are refused.
    void OnRename();
    // Removes another developer's lock on the server, after a question once per stream.
    void OnUnlockOthers();
    // The record's file type is binary (looked up once per record).
    bool IsBinary();
    // The system's application is about to get a file it would run rather than show.
    static bool IsLauncher(const VCM::CString& diskPath);

    VCM::CString GetNameColTxt() override { return m_tFile.m_strName; }
    VCM::CString GetRevisionColTxt() override;
    VCM::CString GetSizeColTxt() override;
    VCM::CString GetDateColTxt() override;
    VCM::CString GetLockedByColTxt() override { return m_tFile.m_strLockedBy; }
    VCM::CString GetFileTypeColTxt() override { return m_tFile.m_strMIMEType; }

private:
    VRO::TFile m_tFile;                         // the record as the database lists it
    unsigned int m_nParentFolderID;             // the folder that holds the file
    mutable VCM::CTimestamp m_tModTime;         // as last read; invalid until then
    mutable uint64_t m_nFileSize = 0;           // as last read
    mutable bool m_bSizeAndTimeChecked = false; // size and time are current
    mutable bool m_bExistsChecked = false;      // m_bExistsOnClient is current
    bool m_bIsBinaryChecked = false;            // m_bIsBinary is current
    bool m_bIsBinary = false;                   // the record's file type is binary
};

} // namespace TARNIX::VWX
