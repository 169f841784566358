#pragma once

// The entries of a file's history on the server, as the stream node factory keeps them
// (GetFileHistoryItemNode): a revision of the file (kind 117), with the commands on it, and the
// entries the server adds from the parent stream (118) and the child streams (119), drawn on a
// light blue row. The makers are registered by InstallFileHistoryNodes.
//
// What holds:
// 1. A revision is downloaded for viewing or comparing into a new private file (0600) of the
//    program's temporary folder, named "tnx-<counter>.<name>" with the name reduced to one
//    path item; reserving it never loops on an error.
// 2. Save As downloads beside the chosen file and renames over it only once the download has
//    ended well: a failed download leaves the user's file as it was.

#include "vcm/VCMFilePath.h"
#include "vro/VROFileHashEnum.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/services/VWXCommandIds.h"
#include "vwx/services/VWXServices.h"

#include <functional>

namespace TARNIX::VWX
{

class CStreamNodeFactory;

class CFileHistoryBaseNode : public CNode
{
public:
    CFileHistoryBaseNode(CStreamNodeFactory* factory, unsigned int fileID,
                         const VCM::CFilePath& path, const VRO::THistoryItem& entry, TNodeType type,
                         EImageId image);
    ~CFileHistoryBaseNode() override;

    VRO::THistoryItem GetItem() const { return m_tItem; }
    void UpdateItem(const VRO::THistoryItem& entry) { m_tItem = entry; }
    unsigned int GetFileID() const { return m_nFileID; }
    VCM::CFilePath GetPath() const { return m_oPath; }
    CStreamNodeFactory* GetStreamFactory() const { return m_pStreamFactory; }
    VCM::CString GetListColTxt(int col) override;

    // Reserves a new empty file "tnx-<hex>.<name>" in the program's temporary folder and
    // returns its path; empty when none could be made. `name` is reduced to its last item.
    static VCM::CString GetTempFilePath(const VCM::CString& name);

protected:
    VRO::THistoryItem m_tItem;
    unsigned int m_nFileID;
    VCM::CFilePath m_oPath;
    CStreamNodeFactory* m_pStreamFactory; // not owned; owns this node
};

class CFileHistoryRevNode : public CFileHistoryBaseNode
{
public:
    CFileHistoryRevNode(CStreamNodeFactory* factory, unsigned int fileID,
                        const VCM::CFilePath& path, const VRO::THistoryItem& entry);

    enum TCmd : unsigned int
    {
        CMD_SAVE_AS = CMDID_SAVE_AS,
        CMD_OPEN = CMDID_OPEN,
        CMD_OPEN_WITH = CMDID_OPEN_WITH,
        CMD_OPEN_DEFAULT = CMDID_OPEN_DEFAULT,
        CMD_COMPARE_PREVIOUS = 20187,
        CMD_COMPARE_PREVIOUS_USING = 20188,
        CMD_ADVANCED = 20210,
        CMD_SHOW_CHANGESET = 20268,
    };

    VCM::CString GetDescription() const { return m_tItem.m_strSecond; }
    VCM::CString GetToolTip() override { return GetDescription(); }
    // 0 change ID, 1 revision, 2 user, 3 date, 4 path (the history's path for revision 1 when
    // the server sent none), 5 file type.
    VCM::CString GetListColTxt(int col) override;
    EImageId GetTreeImage(bool selected) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeActivateItem(CPerspectivePtr psp) override;

    // Another revision (left) against this one (right), through the connection's diff tool.
    void Compare(CPerspectivePtr psp, unsigned int otherStreamID, unsigned int otherRevision,
                 bool defaultApp);
    // The other revision node's stream and revision on the left.
    void Compare(CPerspectivePtr psp, CFileHistoryRevNode* other, bool defaultApp);
    // Asks for a file and saves this revision into it; false when nothing was saved.
    bool Save();
    // The path Save asks for, from the save dialog; a test may answer instead.
    using TSavePathAsker = std::function<VCM::CString(const VCM::CString& name)>;
    // Saves the revision into `target` through a sibling file renamed on success.
    bool SaveTo(const VCM::CString& target);
    void View(CPerspectivePtr psp, bool defaultEditor);
    void ShowChangeset(CPerspectivePtr psp);

    static EImageId GetImage(int itemType);

private:
    void Report(const VCM::CString& text) const;
};

class CFileHistoryParentStreamNode : public CFileHistoryBaseNode
{
public:
    CFileHistoryParentStreamNode(CStreamNodeFactory* factory, unsigned int fileID,
                                 const VCM::CFilePath& path, const VRO::THistoryItem& entry);
    EImageId GetTreeImage(bool) override { return static_cast<EImageId>(31); }
    bool GetListItemColour(wxColour*& colour) const override;
};

class CFileHistoryChildStreamNode : public CFileHistoryBaseNode
{
public:
    CFileHistoryChildStreamNode(CStreamNodeFactory* factory, unsigned int fileID,
                                const VCM::CFilePath& path, const VRO::THistoryItem& entry);
    EImageId GetTreeImage(bool) override { return static_cast<EImageId>(31); }
    bool GetListItemColour(wxColour*& colour) const override;
};

// The history of one file of a stream (kind 29): its entries as the server lists them, with
// the parent or child streams' entries the options ask for (2 parent, 4 children). Its window
// is the file history window (VWXFileHistoryDlg.h); two revisions picked in its list compare.
class CStreamFileHistoryNode : public CNode
{
public:
    CStreamFileHistoryNode(CStreamNodeFactory* factory, const VCM::CFilePath& path,
                           unsigned int fileID, EImageId image);
    ~CStreamFileHistoryNode() override;

    unsigned int GetFileID() const { return m_nFileID; }
    VCM::CFilePath GetPath() const { return m_oPath; }
    CStreamNodeFactory* GetStreamFactory() const { return m_pStreamFactory; }
    // The caller refreshes the node afterwards.
    void SetOptions(unsigned int options) { m_nOptions = options; }
    unsigned int GetOptions() const { return m_nOptions; }

    int GetDisplayWndType() override { return 17; }
    IWndDetail* GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                              unsigned int flags) override;
    void DoRefresh(VCM::CArray<CNodePtr>& children) override;
    int GetListColCount() const override { return 6; }
    VCM::CString GetListColHeader(int col) const override;
    void PopulateMultiListMenu(CCommonMenu& menu, const VCM::CArray<CNodePtr>& nodes) override;
    bool OnListMultiUpdateUI(unsigned int id, const VCM::CArray<CNodePtr>& nodes) override;
    bool OnListMultiCmd(unsigned int id, const VCM::CArray<CNodePtr>& nodes,
                        CPerspectivePtr psp) override;

private:
    CStreamNodeFactory* m_pStreamFactory; // not owned; owns this node
    VCM::CFilePath m_oPath;
    unsigned int m_nFileID;
    unsigned int m_nOptions = 0;
};

// Registers the makers of kinds 29, 117, 118 and 119 with the stream node factory.
void InstallFileHistoryNodes(CServices& services);

// The save question of CFileHistoryRevNode in the program's services (tests); empty: the save
// dialog.
struct CFileHistoryHooks
{
    CFileHistoryRevNode::TSavePathAsker m_fSavePathAsker;
};

} // namespace TARNIX::VWX
