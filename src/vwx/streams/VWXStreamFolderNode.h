#pragma once

// The node of one folder of a stream as the server holds it (the root folder of a stream reads
// "Files"). It lists its subfolders and files from the server, the deleted ones too when the
// client option asks for them, orders them (folders, deleted folders, files, deleted files),
// counts what it listed for the status line, and carries the folder commands.

#include "vwx/nodes/VWXFolderItemNode.h"
#include "vwx/services/VWXCommandIds.h"

#include <memory>

namespace TARNIX::VRO
{
class TComponent;
struct TFolder;
class CFileEnum;
} // namespace TARNIX::VRO

namespace TARNIX::VWX
{

class CReposNodeFactory;
class CStreamTreeFactory;

class CStreamFolderNode : public CFolderItemNode
{
public:
    enum TCommand : unsigned int
    {
        CMD_SYNCHRONISE = CMDID_SYNCHRONISE,
        CMD_CREATE_WORKSPACE = CMDID_CREATE_WORKSPACE,
        CMD_COMPARE = CMDID_COMPARE,
        CMD_PROPERTIES = CMDID_PROPERTIES,
        CMD_REMOVE_SHARED = 20257,
        CMD_UPDATE_SHARED = 20258,
        CMD_SHOW_LINKS = 20259,
        CMD_ADD_SHARED = 20260,
        CMD_FIND_IN_FILES = 20303,
    };
    static constexpr EImageId IMAGE_OPEN = static_cast<EImageId>(19);
    static constexpr EImageId IMAGE_CLOSED = static_cast<EImageId>(20);
    static constexpr EImageId IMAGE_SHARED = static_cast<EImageId>(102);

    CStreamFolderNode(CStreamTreeFactory* factory, const VRO::TFolder& folder,
                      const VCM::CFilePath& path);
    ~CStreamFolderNode() override;

    unsigned int GetFolderID() const;
    unsigned int GetItemID() const override { return GetFolderID(); }
    VCM::CString GetFolderName() const;
    CStreamTreeFactory* GetFactory() const;
    CReposNodeFactory* GetReposFactory() const;
    const VRO::TFolder& GetFolder() const { return *m_pFolder; }
    // Takes the newer record; nothing is redrawn.
    void UpdateFolder(const VRO::TFolder& folder);
    int GetFolderCount() const { return m_nFolders; }
    int GetFileCount() const { return m_nFiles; }
    // The key of the stream compare: the stream's path, a backquote, then the folder's path
    // with '/' between its items (nothing after the backquote for the root folder).
    static VCM::CString CompareKey(const VCM::CString& streamPath, const VCM::CFilePath& folder);
    // "%d Folders %d Files", "%d Folders" or "%d Files" for the counts.
    static VCM::CString CountsText(int folders, int files);
    // The order of a folder's children of kinds: the kind's place in `order`, 0 when neither
    // is of an earlier kind (see Sort).
    static int TypeOrder(TNodeType a, TNodeType b, const TNodeType* order);

    VCM::CString GetStatusText() override;
    int Sort(CNodePtr a, CNodePtr b, char column) override;
    VCM::CString GetTreeTxt() override;
    EImageId GetTreeImage(bool selected) override;
    bool GetFirstTreeChildItem(CNodePtr& child, unsigned int& pos) override;
    bool GetNextTreeChildItem(CNodePtr& child, unsigned int& pos) override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;
    VCM::CString GetNameColTxt() override;

    // The shared folder placed at this folder (the root folder, or one the listing marked
    // shared), looked up once after each listing; false when the lookup could not be made
    // (offline, not connected). VWXStreamFolderLinks.cpp.
    bool LoadComponentNode();
    // The folder property sheet; its OK refreshes the parents.
    void OnEditProperties();
    // Whether the stream's shared folders may be changed, saying why not.
    bool CanModifyComponents();
    // The shared folder found at this folder; false when there is none.
    bool GetComponent(VRO::TComponent& out) const;

private:
    void AddSharedFolder();
    void ShowLinks(CPerspectivePtr psp);
    bool SharedFolderCmd(unsigned int id, CPerspectivePtr psp);
    // The stream compare (20141) or Find in Files (20303) of this folder, once the stream's
    // path was read from the server; nothing opens offline or when cancelled.
    void OpenPathView(unsigned int id, CPerspectivePtr psp);

    std::unique_ptr<VRO::TComponent> m_pComponent; // the shared folder here; null: none found
    VCM::CString m_strComponentStream;             // the stream path its node is given
    bool m_bLookedUp = false;                      // looked up since the last listing
    bool m_bLookingUp = false;  // a lookup waits on the server (its events may ask again)
    bool m_bRootShared = false; // the root folder was found shared
    std::unique_ptr<VRO::TFolder> m_pFolder; // the record as last listed; never null
    int m_nFolders = 0;                      // subfolders listed by the last listing
    int m_nFiles = 0;                        // files listed by the last listing
};

// A listed name as one more path item below parent: false (and a trace) for a name that
// cannot be one ("", ".", "..", or one holding "/", "\" or NUL).
bool StreamChildPath(const VCM::CFilePath& parent, const VCM::CString& name, VCM::CFilePath& path);

} // namespace TARNIX::VWX
