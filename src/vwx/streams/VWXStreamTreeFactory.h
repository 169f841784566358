#pragma once

// The stream browser's node factory of one stream (the interface and the table of kinds:
// vwx/VWXStreamNodeFactory.h). The stream's node, its folders, files and deleted items are kept
// on the table by the IDs the server gives them, so that the same folder or file listed again
// is the same node, with the newer record. The getters run on the GUI thread only.

#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/services/VWXServices.h"
#include "vwxstreams/VWXStreamsNodeTypes.h"

namespace TARNIX::VRO
{
class TComponent;
struct TDeletedFile;
struct TDeletedFolder;
struct TFile;
struct TFolder;
} // namespace TARNIX::VRO

namespace TARNIX::VCM
{
class CFilePath;
}

namespace TARNIX::VWX
{

class CStreamTreeFactory : public CStreamNodeFactory
{
public:
    CStreamTreeFactory(CReposNodeFactory* owner, const VRO::TStream& stream);
    ~CStreamTreeFactory() override;

    // Registers the makers of the stream browser's kinds (once per process is enough; again
    // replaces them).
    static void RegisterNodeMakers(CServices& services);

    // A new name or description marks the stream's node dirty; the rest of the record is
    // taken without a redraw.
    void UpdateStream(const VRO::TStream& stream) override;
    CStreamNodePtr GetStreamNode() override;
    CNodePtr GetRootFolderNode() override;
    CStreamPendingMergesNodePtr GetStreamPendingMergesNode() override;
    CSlowMergeChangesetNodePtr
    GetSlowMergeChangesetNode(const unsigned int& dstStreamID,
                              const VCM::CArray<VCM::CString>& changeIDs) override;
    void ResetCustomActions() override;
    // The stream's node is never removed before the factory goes; any other node is forgotten
    // as its row says.
    void RemoveNode(CNode* node) override;

    // One node per ID given by the server; a node found again takes the newer record (a file
    // is then redrawn, the others are not).
    CStreamFileNodePtr GetStreamFileNode(const VRO::TFile& file, const VCM::CFilePath& path);
    CStreamDelFileNodePtr GetStreamDelFileNode(const VRO::TDeletedFile& file,
                                               const VCM::CFilePath& path);
    CStreamFolderNodePtr GetStreamFolderNode(const VRO::TFolder& folder,
                                             const VCM::CFilePath& path);
    CStreamDelFolderNodePtr GetStreamDelFolderNode(const VRO::TDeletedFolder& folder,
                                                   const VCM::CFilePath& path);
    // The stream's one node of a kind kept once (history, changesets on the server, shelvesets,
    // reviews, pending merges), made by the maker its window family registered; null when the
    // kind is not the table's or has no maker.
    CNode* FindOrMakeSingle(TNodeType type);
    // The kept node of the kind and ID, as it is; nothing is made.
    CNode* FindKept(TNodeType type, unsigned int id) const;

    // The stream's shared folders (VWXComponentNodes.h): its one list and management node,
    // made on first request; the list only when it was made.
    CComponentsNodePtr GetComponentsNode();
    bool GetComponentsNodeIfLoaded(CComponentsNodePtr& out) const;
    CManageComponentsNodePtr GetManageComponentsNode();
    // A shared folder, kept by component ID and reversed flag; found again, it takes the
    // record and the stream text.
    CComponentNodePtr GetComponentNode(const VRO::TComponent& record,
                                       const VCM::CString& streamText);
    // A shared folder reached through `parent`, kept by both.
    CLinkedComponentNodePtr GetLinkedComponentNode(const VRO::TComponent& record,
                                                   const VRO::TComponent& parent,
                                                   const VCM::CString& streamText);
    // The links of one folder, kept by folder ID; its rows kept by stream and path, returned
    // unchanged when found again.
    CLinkedFoldersComponentNodePtr GetLinkedFoldersComponentNode(const unsigned int& folderID,
                                                                 const VCM::CFilePath& folderPath);
    CLinkedFolderComponentNodePtr GetLinkedFolderComponentNode(const unsigned int& streamID,
                                                               const VCM::CString& pathText,
                                                               const VCM::CString& streamText);
};

} // namespace TARNIX::VWX
