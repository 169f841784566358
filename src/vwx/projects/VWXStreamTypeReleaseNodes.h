#pragma once

// The releases that include a task (node kind 173, opened by "Show Releases"), and one release
// as a row of that list (kind 175: project, version, release and date). The repository's node
// factory keeps one releases node, which shows the last task given, and one row per release.
// Rows name their project and version from the nodes the factory keeps; the refresh that lists
// them fetches those it lacks, once, so that painting never asks the server.
//
// The "Releases" (kind 174) and "Features" (kind 176) children of an item in the file trees:
// the item's releases or features in the states the open-items option shows, each as its files
// node. One of each per parent item ID.

#include "vro/VROStreamData.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/nodes/VWXNodePtr.h"
#include "vwxprojects/VWXProjectsNodeTypes.h"

namespace TARNIX::VWX
{

class CReposNodeFactory;

class CStreamTypeReleasesNode : public CNode
{
public:
    CStreamTypeReleasesNode(CReposNodeFactory* factory, const VRO::TStreamData& task);
    ~CStreamTypeReleasesNode() override;

    const VRO::TStreamData& GetData() const { return m_tData; }
    void UpdateData(const VRO::TStreamData& task);
    CReposNodeFactory* GetFactory() const;

    int GetListColCount() const override { return 4; }
    VCM::CString GetListColHeader(int column) const override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    void ConstructFilterObject(CPerspectivePtr psp) override;

private:
    VRO::TStreamData m_tData;
};

class CStreamTypeReleaseNode : public CNode
{
public:
    CStreamTypeReleaseNode(CReposNodeFactory* factory, const VRO::TStreamData& release);
    ~CStreamTypeReleaseNode() override;

    const VRO::TStreamData& GetData() const { return m_tData; }
    void UpdateData(const VRO::TStreamData& release);
    CReposNodeFactory* GetFactory() const;

    VCM::CString GetListColTxt(int column) override;
    EImageId GetListImage(bool) override { return static_cast<EImageId>(122); }
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    bool OnListActivateItem(CPerspectivePtr psp) override;

private:
    VCM::CString KeptName(unsigned int id) const;

    VRO::TStreamData m_tData;
};

// The releases or features below an item, as their files nodes (the two differ in their
// filter word only).
class CStreamTypeChildItemsNode : public CNode
{
public:
    CStreamTypeChildItemsNode(TNodeType type, CReposNodeFactory* factory, unsigned int parentID,
                              EImageId image, const wchar_t* name, unsigned int word);
    ~CStreamTypeChildItemsNode() override;

    CReposNodeFactory* GetFactory() const;
    unsigned int GetParentID() const { return m_nParentID; }
    // The state and type word sent to the server: the open states' word, with every other
    // state too while the open-items option is off.
    unsigned int GetFilterWord() const;

    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;

private:
    unsigned int m_nParentID;
    unsigned int m_nWord;
};

class CStreamTypeChildReleasesNode : public CStreamTypeChildItemsNode
{
public:
    static constexpr unsigned int CMD_NEW_RELEASE = 20341;

    CStreamTypeChildReleasesNode(CReposNodeFactory* factory, unsigned int parentID);
    ~CStreamTypeChildReleasesNode() override;

    // The parent item's node, looked up in the factory's nodes until found, then kept.
    CStreamTypeNodePtr GetStreamTypeNode();

    int GetListColCount() const override { return 2; }
    VCM::CString GetListColHeader(int column) const override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;

private:
    unsigned int m_nParentNodeID = 0; // the parent item node's node ID once found
};

class CStreamTypeChildFeaturesNode : public CStreamTypeChildItemsNode
{
public:
    CStreamTypeChildFeaturesNode(CReposNodeFactory* factory, unsigned int parentID);
    ~CStreamTypeChildFeaturesNode() override;
};

} // namespace TARNIX::VWX
