// The event log and the scripts of the test model.

#include "peer/PeerModel.h"

namespace TARNIX::TEST
{

// Whatever id the caller put in the event is overwritten here. The id is taken and the event
// appended under one lock, so the log stays in id order even when several threads add events.
uint32_t CPeerModel::AddEvent(TModelEvent event)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    event.m_nID = m_nNextEvent++;
    m_aEvents.push_back(event);
    return event.m_nID;
}

// Returns a copy taken under the lock, so a caller can walk it while other threads go on adding
// events.
std::vector<TModelEvent> CPeerModel::GetEvents() const
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    return m_aEvents;
}

// The id counter is not reset: if the last event was 7, the first one after the clearing gets 8.
void CPeerModel::DeleteEvents()
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    m_aEvents.clear();
}

// The three values change under one lock, so GetCustomActionOutcome reads a matching set and never
// a mix of two outcomes.
void CPeerModel::SetCustomActionOutcome(bool handled, bool success, const std::string& message)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    m_bRunHandled = handled;
    m_bRunSuccess = success;
    m_strRunMessage = message;
}

void CPeerModel::GetCustomActionOutcome(bool& handled, bool& success, std::string& message) const
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    handled = m_bRunHandled;
    success = m_bRunSuccess;
    message = m_strRunMessage;
}

void CPeerModel::AddCustomActionRun(const TCustomActionRun& run)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    m_aCustomActionRuns.push_back(run);
}

std::vector<CPeerModel::TCustomActionRun> CPeerModel::GetCustomActionRuns() const
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    return m_aCustomActionRuns;
}

// An earlier text of the same kind is replaced. An empty text is stored too and keeps its entry in
// the map.
void CPeerModel::SetScript(uint16_t kind, const std::string& text)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    m_mScripts[kind] = text;
}

std::map<uint16_t, std::string> CPeerModel::GetScripts() const
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    return m_mScripts;
}

void CPeerModel::SetReposScript(uint32_t repos, uint16_t kind, const std::string& text)
{
    // Repository 0 shares the map of SetScript. The call has to come before the lock, because
    // SetScript takes the same non-recursive mutex itself.
    if (repos == 0)
    {
        SetScript(kind, text);
        return;
    }
    std::lock_guard<std::mutex> guard(m_oMutex);
    m_mReposScripts[repos][kind] = text;
}

std::map<uint16_t, std::string> CPeerModel::GetReposScripts(uint32_t repos) const
{
    if (repos == 0)
        return GetScripts();
    std::lock_guard<std::mutex> guard(m_oMutex);
    const auto found = m_mReposScripts.find(repos);
    // A repository with no scripts of its own gives an empty map; the scripts of repository 0 are
    // not mixed in.
    return found == m_mReposScripts.end() ? std::map<uint16_t, std::string>() : found->second;
}

void CPeerModel::SetScriptRefusal(const std::string& text)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    m_strScriptRefusal = text;
}

std::string CPeerModel::GetScriptRefusal() const
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    return m_strScriptRefusal;
}

} // namespace TARNIX::TEST
