#pragma once

// The user's own tasks (kind 161) and the tasks of the user's groups (kind 168) as rows of My
// Tasks and My Work. A task row holds its stored record and shows offline as last stored;
// Start Work opens the task's workspace, letting the user make or choose one when the task
// has none yet, and tells the server the task is in progress. A group task is taken over
// (the user made its owner) before work starts on it. Every server call runs under the
// connection's cancellable progress, and a refusal is told to the user.

#include "vdb/VDBTaskTable.h"
#include "vwx/nodes/VWXMyTasksNode.h"
#include "vwx/nodes/VWXNodePtr.h"
#include "vwx/services/VWXCommandIds.h"
#include "vwx/services/VWXServices.h"

namespace TARNIX::VRO
{
class TStreamData;
}

namespace TARNIX::VWX
{

class CReposNodeFactory;

class CMyTaskNode : public CMyTaskSortInterfaceNode, public ITaskRecordNode
{
public:
    enum : unsigned int
    {
        CMD_PROPERTIES = CMDID_PROPERTIES,
        CMD_COMPLETE = 20348,
        CMD_LINK_TO_CHANGESET = 20354,
        CMD_START_WORK = 20357,
    };
    static constexpr EImageId IMAGE = static_cast<EImageId>(121);
    static constexpr EImageId IMAGE_WORKING = static_cast<EImageId>(123);

    CMyTaskNode(CReposNodeFactory* factory, const VDB::TTaskRecord& task);
    ~CMyTaskNode() override;

    VCM::CString GetListColTxt(int col) override;
    VCM::CString GetTreeTxt() override;
    EImageId GetTreeImage(bool selected) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;
    // Start Work.
    bool OnListActivateItem(CPerspectivePtr psp) override;
    unsigned int GetStreamID() override { return m_tTask.StreamID; }
    unsigned int GetPriority() override { return m_tTask.Priority; }
    unsigned int GetStreamDataID() override { return m_tTask.ID; }

    // Takes the record when it differs from the held one (its property list aside) and marks
    // the node dirty.
    void UpdateTask(const VDB::TTaskRecord& task);
    const VDB::TTaskRecord& GetTask() override { return m_tTask; }
    CReposNodeFactory* GetReposFactory() const;
    // Lower priority first, then by name ignoring case; an empty handle last, two equal.
    static int CompareByPriority(const CMyTaskNodePtr& a, const CMyTaskNodePtr& b);

private:
    // Tells the server that work started on the task; false after a refusal (told).
    bool SendStartWork();

    VDB::TTaskRecord m_tTask; // as last stored
};

class CMyGroupTaskNode : public CMyTaskSortInterfaceNode
{
public:
    static constexpr EImageId IMAGE = static_cast<EImageId>(121);

    CMyGroupTaskNode(CReposNodeFactory* factory, unsigned int itemID);
    ~CMyGroupTaskNode() override;

    VCM::CString GetListColTxt(int col) override;
    VCM::CString GetTreeTxt() override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;
    // Takes the task over and starts work on it.
    bool OnListActivateItem(CPerspectivePtr psp) override;
    unsigned int GetStreamID() override;
    unsigned int GetPriority() override;
    unsigned int GetStreamDataID() override { return m_nItemID; }

    // The task's project item node, fetched again on reload or while none is held.
    CStreamTypeNodePtr GetLinkedNode(bool reload);
    // The linked item's record; null while none is held.
    const VRO::TStreamData* GetLinkedData();
    CReposNodeFactory* GetReposFactory() const;
    static int CompareByPriority(const CMyGroupTaskNodePtr& a, const CMyGroupTaskNodePtr& b);

private:
    unsigned int m_nItemID;           // the task's project item
    CStreamTypeNodePtr m_oLinked;     // its node, once fetched
    unsigned int m_nLinkedNodeID = 0; // the node this entry is a link of; 0 none
};

// Registers the makers of both kinds and of the My Tasks list.
void InstallMyTaskNodes(CServices& services);

} // namespace TARNIX::VWX
