#include "vdb/VDBIterator.h"

#include "vdb/VDBTable.h"
#include "vdb/VDBTransaction.h"

#include <cwchar>

namespace TARNIX::VDB
{

CIteratorBase::CIteratorBase(CTable* table, int index, CTransaction* txn)
    : m_pTable(table), m_pTxn(txn), m_nIndex(index)
{
    Bind();
}

CIteratorBase::CIteratorBase(const CIteratorBase& other)
    : m_pTable(other.m_pTable), m_pTxn(other.m_pTxn), m_nIndex(other.m_nIndex)
{
    Bind();
}

CIteratorBase& CIteratorBase::operator=(const CIteratorBase& other)
{
    if (this == &other)
        return *this;
    delete m_pPeer;
    m_pPeer = nullptr;
    m_pTable = other.m_pTable;
    m_pTxn = other.m_pTxn;
    m_nIndex = other.m_nIndex;
    Bind();
    return *this;
}

CIteratorBase::~CIteratorBase()
{
    Close();
}

void CIteratorBase::Bind()
{
    if (m_pTable)
        m_pPeer = m_pTable->CreateIteratorPeer(m_nIndex, m_pTxn);
}

void CIteratorBase::Close()
{
    delete m_pPeer;
    m_pPeer = nullptr;
    m_pTable = nullptr;
}

bool CIteratorBase::IsOpen() const
{
    return m_pTable && m_pTable->IsOpen();
}

bool CIteratorBase::DB_GetFirst(TRecordBase* record, bool forUpdate)
{
    return m_pPeer && m_pPeer->DB_GetFirst(record, forUpdate);
}

bool CIteratorBase::DB_GetLast(TRecordBase* record, bool forUpdate)
{
    return m_pPeer && m_pPeer->DB_GetLast(record, forUpdate);
}

bool CIteratorBase::DB_GetPrevious(TRecordBase* record, bool forUpdate)
{
    return m_pPeer && m_pPeer->DB_GetPrevious(record, forUpdate);
}

bool CIteratorBase::DB_GetByKey(TRecordBase* record, bool forUpdate, bool orGreater)
{
    return m_pPeer && m_pPeer->DB_GetByKey(record, forUpdate, orGreater);
}

bool CIteratorBase::DB_GetLTE(TRecordBase* record, bool forUpdate)
{
    return m_pPeer && m_pPeer->DB_GetLTE(record, forUpdate);
}

bool CIteratorBase::DB_ExecSP(TRecordBase* record, int unused)
{
    if (!m_pPeer)
        return false;
    // What a stored procedure changes is not known here: it counts as a write.
    NoteWrite();
    return m_pPeer->DB_ExecSP(record, unused);
}

void CIteratorBase::DB_KeyFilter(TRecordBase* record, int fieldCount, TKeyFilterType type)
{
    if (m_pPeer)
        m_pPeer->DB_KeyFilter(record, fieldCount, type);
}

void CIteratorBase::DB_KeyFilterReset()
{
    if (m_pPeer)
        m_pPeer->DB_KeyFilterReset();
}

void CIteratorBase::DB_SetTopCount(int count)
{
    if (m_pPeer)
        m_pPeer->DB_SetTopCount(count);
}

void CIteratorBase::DB_AddNew()
{
    if (m_pPeer)
        m_pPeer->DB_AddNew();
}

void CIteratorBase::DB_Add(TRecordBase* record, bool forUpdate)
{
    if (m_pPeer)
    {
        NoteWrite();
        m_pPeer->DB_Add(record, forUpdate);
    }
}

void CIteratorBase::DB_Update(TRecordBase* record, bool forUpdate)
{
    if (m_pPeer)
    {
        NoteWrite();
        m_pPeer->DB_Update(record, forUpdate, false);
    }
}

void CIteratorBase::DB_Delete(TRecordBase* record)
{
    if (m_pPeer)
    {
        NoteWrite();
        m_pPeer->DB_Delete(record);
    }
}

void CIteratorBase::NoteWrite()
{
    m_pTable->NoteWrite();
    if (m_pTxn)
        m_pTxn->NoteWritten(m_pTable);
}

void CIteratorBase::DB_ClearRecord(TRecordBase* record)
{
    if (m_pPeer)
        m_pPeer->DB_ClearRecord(record);
    else if (m_pTable)
        CTable::ClearRecord(m_pTable->GetFieldDefs(), record);
}

void CIteratorBase::BypassCache()
{
    if (m_pPeer)
        m_pPeer->DB_BypassCache();
}

void CIteratorBase::ReadFieldsOnly(std::uint64_t fields)
{
    if (m_pPeer)
        m_pPeer->DB_ReadFieldsOnly(fields);
}

std::uint64_t FieldMask(const CTable* table, std::initializer_list<const wchar_t*> names)
{
    std::uint64_t mask = 0;
    const TFieldDef* const fields = table->GetFieldDefs();
    for (const wchar_t* name : names)
    {
        int field = 0;
        while (field < 64 && fields[field].m_pszName &&
               std::wcscmp(fields[field].m_pszName, name) != 0)
            ++field;
        if (field >= 64 || !fields[field].m_pszName)
            return 0;
        mask |= std::uint64_t{1} << field;
    }
    return mask;
}

} // namespace TARNIX::VDB
