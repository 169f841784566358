#pragma once

// The base of the six workspace item nodes (versioned folder and file, unversioned file and
// folder, deleted file and folder): the workspace's factory, whether the item is on the disk
// and on the server, the shared item menu, and the files below a folder for the file commands.

#include "vwx/nodes/VWXFolderItemNode.h"

namespace TARNIX::VRW
{
class CWorkspace;
}

namespace TARNIX::VDB
{
class TMIMERecord;
}

namespace TARNIX::VWX
{

class CWorkspaceNodeFactory;
class IWndDetail;

class CMappingFolderItemNode : public CFolderItemNode
{
public:
    // Which files GetFiles collects.
    enum TGetState : int
    {
        GET_CHECKED_OUT = 0,
        GET_NOT_CHECKED_OUT = 1,
    };

    // The stream is the factory's workspace's at this moment; 0 when it holds none.
    CMappingFolderItemNode(TNodeType type, CWorkspaceNodeFactory* factory,
                           const VCM::CFilePath& path, EImageId image1, EImageId image2,
                           unsigned int properties);

    CWorkspaceNodeFactory* GetMappingFactory() const;
    // The factory's workspace; null when it holds none (the workspace was deleted).
    VRW::CWorkspace* GetWorkspaceObject() const;
    // The item's path on disk; empty when no root covers it or it is not safe to place.
    VCM::CString GetDiskPath() const;
    void SetExistsOnClient(bool exists) { m_bExistsOnClient = exists; }
    virtual bool ExistsOnClient() const { return m_bExistsOnClient; }
    virtual bool ExistsOnServer() const { return true; }
    // The factory's item menu.
    void PopulateTreeMenu(CCommonMenu& menu) override;
    // Appends the paths of the files below (this folder's first, then each sub-folder's).
    void GetFiles(TGetState state, VCM::CArray<VCM::CFilePath>& paths);

protected:
    // The detail view of a file: the program's editor on the disk file (or a revision's
    // temporary copy), editable only when `editable`; the workspace reference, the path and the
    // factory go with it only for an editable file of the workspace (`ofWorkspace`). Null
    // without an editor maker or a perspective.
    IWndDetail* MakeEditorView(CPerspectivePtr psp, const VCM::CString& title,
                               const VCM::CString& disk, const VDB::TMIMERecord& type,
                               bool editable, bool ofWorkspace);

    bool m_bExistsOnClient = false; // mutable through ExistsOnClient of the file node
};

} // namespace TARNIX::VWX
