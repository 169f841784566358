#pragma once

// The node of one stream or stream folder of a repository (the singleton of its stream's node
// factory). A stream folder's children are the streams and stream folders it holds; a stream's
// children are its special nodes (history, changesets on the server, shelvesets, pending
// merges, reviews) followed by the folders and files of its root folder, so that the stream
// node behaves like the stream's top folder. The record shown is always the factory's.

#include "vcm/VCMArray.h"
#include "vwx/VWXNode.h"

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

private:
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
