#include "vrw/VRWMyTasksEnum.h"

#include "vro/VROReposView.h"
#include "vro/VROStreamData.h"
#include "vro/VROStreamDataEnum.h"

// The task list's server side: the repository view's project-item queries.

namespace TARNIX::VRW
{

using VRO::TStreamData;

namespace
{

// Every item of a list; false when the list did not arrive whole, which is never taken for
// an empty one.
bool ReadAll(VRO::CStreamDataEnum* list, std::vector<TStreamData>& items)
{
    if (!list || !list->GetDataFromServer())
        return false;
    TStreamData item;
    unsigned int pos = 0;
    for (bool found = list->GetFirst(item, pos); found; found = list->GetNext(item, pos))
        items.push_back(item);
    return true;
}

class CViewTaskServer final : public ITaskServer
{
public:
    explicit CViewTaskServer(VRO::CReposView* view) : m_pView(view) {}
    virtual ~CViewTaskServer() = default;

    bool GetTasks(std::vector<TStreamData>& tasks) override
    {
        m_oTasks = m_pView->GetStreamDataEnumForMyTasks(false);
        return ReadAll(m_oTasks.GetObject(), tasks);
    }
    bool GetParents(unsigned int itemID, std::vector<TStreamData>& parents) override
    {
        VRO::CStreamDataEnumPtr list = m_pView->GetStreamDataEnumParents(itemID);
        return ReadAll(list.GetObject(), parents);
    }
    bool GetItem(unsigned int itemID, TStreamData& item) override
    {
        VRO::CStreamDataEnumPtr list = m_pView->GetStreamDataEnumForID(itemID, false);
        return list.IsOk() && list.GetObject()->GetByID(itemID, item);
    }
    void SendUpdate(TStreamData& task) override
    {
        if (m_oTasks.IsOk())
            m_oTasks.GetObject()->Update(task);
    }

private:
    VRO::CReposView* m_pView;         // not owned
    VRO::CStreamDataEnumPtr m_oTasks; // the user's tasks, for sending changes back
};

} // namespace

bool CMyTasksEnum::SynchroniseWithRepos(VRO::CReposView* view)
{
    if (!view)
        return false;
    CViewTaskServer server(view);
    return SynchroniseWithServer(server, view->GetConnection());
}

} // namespace TARNIX::VRW
