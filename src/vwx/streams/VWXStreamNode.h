#pragma once

// The node of one stream or stream folder of a repository (the singleton of its stream's node
// factory). A stream folder's children are the streams and stream folders it holds; a stream's
// children are its special nodes (history, changesets on the server, shelvesets, pending
// merges, reviews) followed by the folders and files of its root folder, so that the stream
// node behaves like the stream's top folder. The record shown is always the factory's.

#include "vcm/VCMArray.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/services/VWXCommandIds.h"

#include <memory>

namespace TARNIX::VRO
{
struct TStream;
struct TCustomAction;
} // namespace TARNIX::VRO

namespace TARNIX::VWX
{

class CReposNodeFactory;
class CStreamNodeFactory;
class CStreamTreeFactory;

class CStreamNode : public CNode
{
public:
    // The commands of the node's menu, and Properties and Delete routed from the main window.
    enum TCommand : unsigned int
    {
        CMD_SYNCHRONISE = CMDID_SYNCHRONISE,
        CMD_NEW_STREAM = 20120,
        CMD_NEW_STREAM_FOLDER = 20121,
        CMD_CREATE_WORKSPACE = CMDID_CREATE_WORKSPACE,
        CMD_MANAGE_SHARED = 20137,
        CMD_NEVER = 20138, // never carried out; not the revert-unchanged command
        CMD_MOVE = 20139,
        CMD_STREAM_FROM = 20140,
        CMD_COMPARE = CMDID_COMPARE,
        CMD_IMPORT = CMDID_IMPORT,
        CMD_CUSTOM_ACTIONS = CMDID_CUSTOM_ACTIONS,
        CMD_PROPERTIES = CMDID_PROPERTIES,
        CMD_DELETE = CMDID_DELETE,
        CMD_LOCK = CMDID_LOCK,
        CMD_UNLOCK = CMDID_UNLOCK,
        CMD_MERGE_INTO = CMDID_MERGE_CHANGES,
        CMD_REMOVE_SHARED = 20257,
        CMD_UPDATE_SHARED = 20258,
        CMD_SHOW_LINKS = 20259,
        CMD_ADD_SHARED = 20260,
        CMD_FIND_IN_FILES = 20303,
    };
    // The availability bit of a custom action offered on streams.
    static constexpr unsigned int ACTION_ON_STREAM = 0x4;

    static constexpr EImageId IMAGE_FOLDER = static_cast<EImageId>(19);
    static constexpr EImageId IMAGE_FOLDER_LIST = static_cast<EImageId>(20);
    static constexpr EImageId IMAGE_STREAM = static_cast<EImageId>(31);
    static constexpr EImageId IMAGE_LOCKED = static_cast<EImageId>(84);

    CStreamNode(CStreamNodeFactory* factory, CReposNodeFactory* repos);
    ~CStreamNode() override;

    CStreamTreeFactory* GetStreamFactory() const;
    CReposNodeFactory* GetReposFactory() const { return m_pRepos; }
    const VRO::TStream& GetStream() const;
    CNodePtr GetRootFolderNode() const { return m_oRootFolder; }
    bool IsFolder() const { return m_bIsFolder; }
    // The stream node of the ID below this one (searched depth first, each stream folder
    // completely before the next child); empty when there is none. A folder met twice on
    // the way (a list that loops) is searched once.
    CStreamNodePtr FindStreamNode(unsigned int streamID);
    // For a stream folder: the streams below it, over the children as they are; 0 for a
    // stream.
    int GetChildStreamsCount();
    bool IncludeChildInTree(TNodeType type) const;
    bool IncludeChildInList(TNodeType type) const;
    void ResetCustomActions() { m_bCustomActionsLoaded = false; }
    bool DisplayedUnlockMsg() const { return m_bDisplayedUnlockMsg; }
    void SetDisplayedUnlockMsg(bool shown) { m_bDisplayedUnlockMsg = shown; }

    VCM::CString GetStatusText() override;
    VCM::CString GetListColTxt(int column) override;
    int Sort(CNodePtr a, CNodePtr b, char column) override;
    VCM::CString GetTreeTxt() override;
    EImageId GetTreeImage(bool selected) override;
    bool GetFirstTreeChildItem(CNodePtr& child, unsigned int& pos) override;
    bool GetNextTreeChildItem(CNodePtr& child, unsigned int& pos) override;
    bool GetFirstListChildItem(CNodePtr& child, unsigned int& pos) override;
    bool GetNextListChildItem(CNodePtr& child, unsigned int& pos) override;
    int GetListColCount() const override;
    VCM::CString GetListColHeader(int column) const override;
    int GetListColFormat(int column) const override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;

    // ---- commands (VWXStreamNodeCommands.cpp) ----
    // The menu is the same for a stream and a stream folder; what does not apply is greyed.
    void PopulateTreeMenu(CCommonMenu& menu) override;
    // Never reaches the server: the hello's version, the record and the last listings alone.
    bool OnTreeUpdateUI(unsigned int id) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    // A stream folder's list: Delete of several streams.
    bool OnListMultiUpdateUI(unsigned int id, const VCM::CArray<CNodePtr>& nodes) override;
    bool OnListMultiCmd(unsigned int id, const VCM::CArray<CNodePtr>& nodes,
                        CPerspectivePtr psp) override;
    // Deletes this node's stream (or stream folder) on the server, asking first when the
    // stream holds shared-folder links; the parents are refreshed after a deletion.
    void DoStreamDelete();
    // Loads the stream's custom actions offered on streams, once; false when none could be
    // had (not connected, refused).
    bool GetCustomActions();
    const VCM::CArray<VRO::TCustomAction>& CustomActions() const { return *m_pCustomActions; }
    // The streams below a stream folder, from the repository's stream list (each folder
    // walked once); 0 for a stream.
    int CountStreamsBelow();

private:
    void DeleteStreamFolder();
    void LockStream(bool lock);
    void ShowProperties();
    void DeleteStreams(const VCM::CArray<CNodePtr>& nodes);

    // The next child from pos on that the filter lets through.
    bool NextFiltered(CNodePtr& child, unsigned int& pos, bool tree) const;

    CNodePtr m_oRootFolder;              // the root folder's node; empty for a stream folder
    CReposNodeFactory* m_pRepos;         // not owned; outlives the node
    bool m_bIsFolder;                    // the record's folder flag, taken at construction
    bool m_bCustomActionsLoaded = false; // the stream's custom actions were fetched
    std::unique_ptr<VCM::CArray<VRO::TCustomAction>> m_pCustomActions; // never null
    bool m_bDisplayedUnlockMsg = false; // the unlock question was answered Yes here
};

} // namespace TARNIX::VWX
