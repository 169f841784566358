// The event log of the test model.

#include "peer/PeerModel.h"

namespace TARNIX::TEST
{

uint32_t CPeerModel::AddEvent(TModelEvent event)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    event.m_nID = m_nNextEvent++;
    m_aEvents.push_back(event);
    return event.m_nID;
}

std::vector<TModelEvent> CPeerModel::GetEvents() const
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    return m_aEvents;
}

void CPeerModel::DeleteEvents()
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    m_aEvents.clear();
}

} // namespace TARNIX::TEST
