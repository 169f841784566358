#pragma once

// The base of every node that stands for one file or folder of a tree of files (the workspace
// tree, the stream browser): the item's path and stream, its name, and the six columns every
// file list shows, which subclasses fill.

#include "vcm/VCMFilePath.h"
#include "vwx/nodes/VWXNode.h"

namespace TARNIX::VWX
{

class CFolderItemNode : public CNode
{
public:
    enum TColumn : int
    {
        N_NAME_COL = 0,
        N_REVN_COL = 1,
        N_SIZE_COL = 2,
        N_DATE_COL = 3,
        N_LOCKED_COL = 4,
        N_MIME_COL = 5,
        N_COL_COUNT = 6,
    };

    // The node is named after the last item of the path (empty for an empty path).
    CFolderItemNode(TNodeType type, CNodeFactory* factory, const VCM::CFilePath& path,
                    unsigned int streamID, EImageId image1, EImageId image2,
                    unsigned int properties);

    const VCM::CFilePath& GetFilePath() const { return m_oFilePath; }
    // The node's name stays as it was.
    void SetFilePath(const VCM::CFilePath& path) { m_oFilePath = path; }
    unsigned int GetStreamID() const { return m_nStreamID; }
    // The server's ID of the item (a folder's folder ID); 0 where the node has none.
    virtual unsigned int GetItemID() const { return 0; }

    // The last item of the current path.
    VCM::CString GetTreeTxt() override;
    int GetListColCount() const override { return N_COL_COUNT; }
    VCM::CString GetListColHeader(int column) const override;
    int GetListColFormat(int column) const override;
    VCM::CString GetListColTxt(int column) override;

    virtual VCM::CString GetNameColTxt() { return VCM::CString(); }
    virtual VCM::CString GetRevisionColTxt() { return VCM::CString(); }
    virtual VCM::CString GetSizeColTxt() { return VCM::CString(); }
    virtual VCM::CString GetDateColTxt() { return VCM::CString(); }
    virtual VCM::CString GetLockedByColTxt() { return VCM::CString(); }
    virtual VCM::CString GetFileTypeColTxt() { return VCM::CString(); }

private:
    VCM::CFilePath m_oFilePath; // the item's path inside the workspace or stream
    unsigned int m_nStreamID;   // the stream the item belongs to
};

} // namespace TARNIX::VWX
