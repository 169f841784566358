#pragma once

// The history of one workspace file (kind 30): its revisions as the workspace database records
// them, newest first, one revision node each (VWXWSFileHistoryRevNodes.h), and the compare of
// two of them. The server's entries of the stream join the list once the stream browser
// brings the stream factories; until then, and whenever the server's part cannot be had, the
// history holds the workspace's revisions.

#include "vcm/VCMFilePath.h"
#include "vwx/VWXNode.h"

namespace TARNIX::VWX
{

class CWorkspaceNodeFactory;

class CWSFileHistoryNode : public CNode
{
public:
    enum TCommand : unsigned int
    {
        CMD_COMPARE_REVISIONS = 20187,
        CMD_COMPARE_REVISIONS_WITH = 20188,
    };

    CWSFileHistoryNode(CWorkspaceNodeFactory* factory, const VCM::CFilePath& path,
                       unsigned int fileID, EImageId image);

    CWorkspaceNodeFactory* GetMappingFactory() const;
    const VCM::CFilePath& GetPath() const { return m_oPath; }
    unsigned int GetFileID() const { return m_nFileID; }
    // The caller refreshes the node afterwards.
    void SetOptions(unsigned int options) { m_nOptions = options; }
    unsigned int GetOptions() const { return m_nOptions; }

    int GetDisplayWndType() override { return 17; }
    IWndDetail* GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                              unsigned int flags) override;
    int GetListColCount() const override { return 6; }
    VCM::CString GetListColHeader(int column) const override;
    void DoRefresh(VCM::CArray<CNodePtr>& children) override;
    bool OnListMultiCmd(unsigned int id, const VCM::CArray<CNodePtr>& nodes,
                        CPerspectivePtr psp) override;
    bool OnListMultiUpdateUI(unsigned int id, const VCM::CArray<CNodePtr>& nodes) override;
    void PopulateMultiListMenu(CCommonMenu& menu, const VCM::CArray<CNodePtr>& nodes) override;

private:
    VCM::CFilePath m_oPath;      // the file's workspace path
    unsigned int m_nFileID;      // the file's ID in the workspace database
    unsigned int m_nOptions = 0; // the history options of the server's query
};

} // namespace TARNIX::VWX
