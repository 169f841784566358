// The file types of the test model: stored, replaced and removed by name.

#include "peer/PeerModel.h"

namespace TARNIX::TEST
{

// With add set, a name already stored is refused; without it, a name not yet stored is refused.
// Names are compared exactly, so case matters. The version goes up only when the list has changed,
// never on a refusal.
bool CPeerModel::StoreFileType(const TModelFileType& type, bool add)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    for (TModelFileType& one : m_aFileTypes)
        if (one.m_strType == type.m_strType)
        {
            if (add)
                return false;
            one = type;
            ++m_nFileTypeVersion;
            return true;
        }
    if (!add)
        return false;
    m_aFileTypes.push_back(type);
    ++m_nFileTypeVersion;
    return true;
}

bool CPeerModel::DeleteFileType(const std::string& type)
{
    std::lock_guard<std::mutex> guard(m_oMutex);
    for (auto it = m_aFileTypes.begin(); it != m_aFileTypes.end(); ++it)
        if (it->m_strType == type)
        {
            // Erasing invalidates the iterator, so the loop must be left at once.
            m_aFileTypes.erase(it);
            ++m_nFileTypeVersion;
            return true;
        }
    return false;
}

} // namespace TARNIX::TEST
