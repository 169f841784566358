#pragma once

// The history of one workspace file (kind 30): its revisions as the workspace database records
// them, newest first, one revision node each (VWXWSFileHistoryRevNodes.h), with the server's
// entries of the file while the repository is online: the server's revisions the workspace has
// not yet first, then each workspace revision after the parent and child streams' entries the
// server lists before it, then the entries of other streams. The server's entries are read in
// the background, never in a refresh; what was read last stays until a new read succeeds (a
// failed read says so), and offline the history holds the workspace's revisions alone. The
// entries' nodes come from the stream's node factory, made by the family that brings them.
// Compares of two entries download in the background and open the registered diff.

#include "vcm/VCMFilePath.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/services/VWXWSFileHistoryParts.h"

#include <memory>
#include <vector>

namespace TARNIX::VRO
{
struct THistoryItem;
}

namespace TARNIX::VWX
{

class CWorkspaceNodeFactory;
class CWSFileHistorySubmittedRevNode;

class CWSFileHistoryNode : public CNode, public IWSFileHistory
{
public:
    enum TCommand : unsigned int
    {
        CMD_COMPARE_REVISIONS = 20187,
        CMD_COMPARE_REVISIONS_WITH = 20188,
    };

    CWSFileHistoryNode(CWorkspaceNodeFactory* factory, const VCM::CFilePath& path,
                       unsigned int fileID, EImageId image);
    ~CWSFileHistoryNode() override;
    CWSFileHistoryNode(const CWSFileHistoryNode&) = delete;
    CWSFileHistoryNode& operator=(const CWSFileHistoryNode&) = delete;

    CWorkspaceNodeFactory* GetMappingFactory() const;
    const VCM::CFilePath& GetPath() const { return m_oPath; }
    unsigned int GetFileID() const { return m_nFileID; }
    // The caller refreshes the node afterwards; new options read the server's entries again.
    void SetOptions(unsigned int options) { m_nOptions = options; }
    unsigned int GetOptions() const { return m_nOptions; }
    void SetHistoryOptions(unsigned int options) override { SetOptions(options); }
    CMappingNodeFactory* GetHistoryFactory() const override;
    // The next refresh reads the server's entries again (the history window's Refresh).
    void ReloadServerHistory();
    // A background read of the server's entries runs.
    bool IsReadingServerHistory() const;
    // The server's entry a child of this history was made from; null for any other node.
    const VRO::THistoryItem* FindServerEntry(const CNode* node) const;
    // Compares two server entries, or a server entry with a submitted workspace revision:
    // both revisions download in the background, then open in the diff the user's settings
    // choose (the default application, or the built-in diff).
    void DiffFileHistoryRevs(CPerspectivePtr psp, const VRO::THistoryItem& first,
                             const VRO::THistoryItem& second, bool useDefault);
    void DiffFileHistoryRevs(CPerspectivePtr psp, const VRO::THistoryItem& server,
                             const CWSFileHistorySubmittedRevNode& submitted, bool useDefault);

    int GetDisplayWndType() override { return 17; }
    IWndDetail* GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                              unsigned int flags) override;
    int GetChildListItemColourEnum(CNodePtr child) const override;
    EImageId GetChildListImage(CNodePtr child, bool selected) override;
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

    struct TServerHistory;
    friend class CServerHistoryRead;
    void StartServerRead(unsigned int streamID, unsigned int serverFileID);
    void OnServerRead(bool done, std::vector<VRO::THistoryItem>& entries, const VCM::CString& error,
                      unsigned int options);
    void StartDiff(CPerspectivePtr psp, unsigned int serverFileID, unsigned int stream1,
                   unsigned int revision1, unsigned int stream2, unsigned int revision2,
                   bool useDefault);

    std::unique_ptr<TServerHistory> m_pServer;     // the server's entries as last read
    std::shared_ptr<CWSFileHistoryNode*> m_pAlive; // null once the node goes; tasks hold it weak
};

} // namespace TARNIX::VWX
