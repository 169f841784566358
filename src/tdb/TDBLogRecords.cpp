#include "tdb/TDBLogRecords.h"

namespace TARNIX::TDB
{

void CLogRecord::Set(const VCM::CString& table, TCommand command, bool flag,
                     const VCM::CDataBuffer& key, const VCM::CDataBuffer& record)
{
    m_strTable = table;
    m_eCommand = command;
    m_bufKey = key;
    m_bufRecord = record;
    m_bTableFlag = flag;
    m_bExistedBefore = command != cmdAddRecord;
}

bool CLogRecord::Update(const VCM::CString& table, TCommand command, bool /*flag*/,
                        const VCM::CDataBuffer& key, const VCM::CDataBuffer& record)
{
    if (IsFree() || m_strTable != table)
    {
        return false;
    }
    if (command != cmdAddRecord && command != cmdUpdateRecord && command != cmdDeleteRecord)
    {
        return false;
    }
    if (m_bufKey != key)
    {
        return false;
    }
    // The net command follows from whether the key was there before the first operation and
    // whether it is there now. Taking the later command as it stands would turn a delete and a
    // re-add of a present key into an add that a replay sets onto the present key, and an add
    // updated later into an update of a key the replay never had.
    const bool presentNow = command != cmdDeleteRecord;
    if (!presentNow)
    {
        m_eCommand = cmdDeleteRecord;
    }
    else
    {
        m_eCommand = m_bExistedBefore ? cmdUpdateRecord : cmdAddRecord;
    }
    m_bufRecord = record;
    ++m_nMergeCount;
    return true;
}

void CLogRecord::Clear()
{
    m_strTable.clear();
    m_eCommand = cmdNone;
    m_nMergeCount = 0;
    m_bTableFlag = false;
    m_bExistedBefore = false;
}

CLogRecords::~CLogRecords()
{
    for (int i = 0; i < m_aRecords.GetSize(); ++i)
    {
        delete m_aRecords[i];
    }
}

bool CLogRecords::UpdateOrAdd(const VCM::CString& table, TCommand command, bool flag,
                              const VCM::CDataBuffer& key, const VCM::CDataBuffer& record)
{
    for (int i = 0; i < m_aRecords.GetSize(); ++i)
    {
        if (m_aRecords[i]->Update(table, command, flag, key, record))
        {
            return true;
        }
    }
    for (int i = 0; i < m_aRecords.GetSize(); ++i)
    {
        if (m_aRecords[i]->IsFree())
        {
            m_aRecords[i]->Set(table, command, flag, key, record);
            return true;
        }
    }
    if (m_aRecords.GetSize() >= kMaxEntries)
    {
        return false;
    }
    CLogRecord* entry = new CLogRecord;
    entry->Set(table, command, flag, key, record);
    m_aRecords.Add(entry);
    return true;
}

unsigned int CLogRecords::GetFlushPosition()
{
    m_aRecords.Sort(&CompareRecords);
    return static_cast<unsigned int>(m_aRecords.GetSize() / 2);
}

int CLogRecords::CompareRecords(CLogRecord* const* a, CLogRecord* const* b)
{
    const long long difference = static_cast<long long>((*a)->GetMergeCount()) -
                                 static_cast<long long>((*b)->GetMergeCount());
    return difference < 0 ? -1 : (difference > 0 ? 1 : 0);
}

void CLogRecords::ClearAll()
{
    for (int i = 0; i < m_aRecords.GetSize(); ++i)
    {
        m_aRecords[i]->Clear();
    }
}

} // namespace TARNIX::TDB
