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
    bool m_bIsBinaryChecked = false;            // kept for the annotate rule
};

} // namespace TARNIX::VWX
