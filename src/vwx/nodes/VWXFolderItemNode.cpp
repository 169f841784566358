/*
 * Answers the tree's and the list's questions about one file or folder node. Header and alignment
 * come from a fixed table looked up by column number, while each cell's text goes through a
 * virtual getter that returns an empty text until a subclass overrides it. A column number out of
 * range gives an empty text or format 0.
 */
#include "vwx/nodes/VWXFolderItemNode.h"

namespace TARNIX::VWX
{

namespace
{
VCM::CString LastItem(const VCM::CFilePath& path)
{
    return path.GetItemCount() > 0 ? VCM::CString(path.GetLastItemText()) : VCM::CString();
}

struct TColumnSpec
{
    const wchar_t* m_pHeader;
    int m_nFormat; // 0 left, 1 right, 2 centred
};

// Indexed by TColumn, so the rows must keep the enum's order: column 4 (N_LOCKED_COL) gives "Used
// By", left-aligned.
constexpr TColumnSpec s_aColumns[CFolderItemNode::N_COL_COUNT] = {
    {L"Name", 0},     {L"Revision", 1}, {L"Size", 1},
    {L"Modified", 2}, {L"Used By", 0},  {L"File Type", 0},
};
} // namespace

CFolderItemNode::CFolderItemNode(TNodeType type, CNodeFactory* factory, const VCM::CFilePath& path,
                                 unsigned int streamID, EImageId image1, EImageId image2,
                                 unsigned int properties)
    : CNode(type, factory, image1, image2, LastItem(path), properties), m_oFilePath(path),
      m_nStreamID(streamID)
{
}

VCM::CString CFolderItemNode::GetTreeTxt()
{
    // Taken from the current path, so after SetFilePath it can differ from the name set at
    // construction.
    return LastItem(m_oFilePath);
}

VCM::CString CFolderItemNode::GetListColHeader(int column) const
{
    return column >= 0 && column < N_COL_COUNT ? VCM::CString(s_aColumns[column].m_pHeader)
                                               : VCM::CString();
}

int CFolderItemNode::GetListColFormat(int column) const
{
    return column >= 0 && column < N_COL_COUNT ? s_aColumns[column].m_nFormat : 0;
}

VCM::CString CFolderItemNode::GetListColTxt(int column)
{
    switch (column)
    {
    case N_NAME_COL:
        return GetNameColTxt();
    case N_REVN_COL:
        return GetRevisionColTxt();
    case N_SIZE_COL:
        return GetSizeColTxt();
    case N_DATE_COL:
        return GetDateColTxt();
    case N_LOCKED_COL:
        return GetLockedByColTxt();
    case N_MIME_COL:
        return GetFileTypeColTxt();
    default:
        return VCM::CString();
    }
}

} // namespace TARNIX::VWX
