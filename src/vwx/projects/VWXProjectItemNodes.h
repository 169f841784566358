#pragma once

// The node classes of the project item kinds that change the item node's behaviour: projects
// (their charts and back-log), versions (their charts, imports and shared folders), features
// (their completion into the nearest stream above and their conversion), tasks (their
// workspace and activation) and releases (versions made from them). The repository's node
// factory makes the class of the record's type.

#include "vwxprojects/VWXStreamTypeNode.h"

namespace TARNIX::VWX
{

class CProjectNode : public CStreamTypeNode
{
public:
    CProjectNode(CReposNodeFactory* factory, const VRO::TStreamData& item);

    int GetDisplayWndType() override;
    IWndDetail* GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                              unsigned int flags) override;
    EImageId GetTreeImage(bool selected) override;
    int GetListColCount() const override { return 7; }
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeUpdateUI(unsigned int id) override;

    // The chart window: access bit 0x20000000 and a connected server of 2011.1 or later.
    static bool ChartCondition(const CStreamTypeNode& node);
};

class CVersionNode : public CStreamTypeNode
{
public:
    CVersionNode(CReposNodeFactory* factory, const VRO::TStreamData& item);

    int GetDisplayWndType() override;
    IWndDetail* GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                              unsigned int flags) override;
    EImageId GetTreeImage(bool selected) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;

private:
    // Puts a local folder under version control in the version's stream (made by the wizard
    // when the version has none yet), then shows the stream's files.
    void ImportFiles(CPerspectivePtr psp);
};

class CFeatureNode : public CStreamTypeNode
{
public:
    CFeatureNode(CReposNodeFactory* factory, const VRO::TStreamData& item);

    EImageId GetTreeImage(bool selected) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;

    // Completes the feature into the stream of its nearest ancestor that has one; true when
    // such an ancestor was found.
    bool CompleteFeature(CPerspectivePtr psp);
};

class CTaskNode : public CStreamTypeNode
{
public:
    CTaskNode(CReposNodeFactory* factory, const VRO::TStreamData& item);

    EImageId GetTreeImage(bool selected) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    bool OnListActivateItem(CPerspectivePtr psp) override;

private:
    // The user's tasks brought up to date, then the task's My Tasks entry activated (it lets
    // the user pick or make the workspace to work on it in).
    bool GetTaskWorkspace(CPerspectivePtr psp);
};

class CReleaseNode : public CStreamTypeNode
{
public:
    CReleaseNode(CReposNodeFactory* factory, const VRO::TStreamData& item);

    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    bool OnListActivateItem(CPerspectivePtr psp) override;
};

// The node of the record's class; null for a type without one.
CStreamTypeNode* MakeStreamTypeNode(CReposNodeFactory* factory, const VRO::TStreamData& item);

} // namespace TARNIX::VWX
