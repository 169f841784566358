/*
 * Builds the engine's error objects and decides when a debugging switch makes an operation fail.
 * An error gathers its file and table names while it is constructed, from a table through the
 * installed namer or straight from a file or name, and the message is later formatted from what
 * was stored. ThrowExceptionsTest reads the switches, asks TriggerFires and throws through the
 * same constructors. Switches, trigger counter and namer are plain process-wide variables with no
 * lock around them.
 */
#include "tdb/TDBError.h"

#include <cstdlib>

#include "tdb/TDBFile.h"

namespace TARNIX::TDB
{

namespace
{

EDatabaseError::TTableNamer s_pfnTableNamer = nullptr; // installed by the tables module

bool s_bOnRead = false;               // fail reads
bool s_bOnAdd = false;                // fail adds
bool s_bOnDelete = false;             // fail deletes
bool s_bOnUpdate = false;             // fail updates
bool s_bOnServerDisconnected = false; // only offered through its getter
bool s_bCountMode = true;             // every s_nCount-th call fires; else random
int s_nCount = 1;                     // period of count mode
int s_nRndPercent = 50;               // chance of random mode, 0..100
int s_nCounter = 0;                   // calls since the last firing in count mode

// Lets a raiser pass a null text: the stored text is then empty.
const wchar_t* OrEmpty(const wchar_t* text)
{
    return text ? text : L"";
}

bool TriggerFires()
{
    if (s_bCountMode)
    {
        ++s_nCounter;
        // With s_nCount at 3 the counter runs 1, 2, 3; the third call fires and restarts it at 0.
        // A count of 1 or less fires on every call.
        if (s_nCounter >= s_nCount)
        {
            s_nCounter = 0;
            return true;
        }
        return false;
    }
    // percent / 100 of 2^31 - 1 in 64 bits, so no percentage can overflow.
    const long long threshold = 2147483647LL * s_nRndPercent / 100;
    // At 50 percent the threshold is 1073741823; at 0 it is 0, and no result of rand() lies below
    // that.
    return static_cast<long long>(std::rand()) < threshold;
}

} // namespace

EDatabaseError::EDatabaseError(const CTable* table, const wchar_t* text, TErrorCode code)
    : m_strDatabase(L"unknown"), m_strTable(L"unknown"), m_strText(OrEmpty(text)), m_nCode(code)
{
    // Both names already read "unknown" and the namer overwrites them by reference, so the error
    // is complete without a table or a namer.
    if (table && s_pfnTableNamer)
    {
        s_pfnTableNamer(table, m_strDatabase, m_strTable);
    }
}

EDatabaseError::EDatabaseError(const CUnixFile& file, const wchar_t* text, TErrorCode code)
    : m_strDatabase(file.FILE_GetName()), m_strText(OrEmpty(text)), m_nCode(code)
{
}

EDatabaseError::EDatabaseError(const VCM::CString& name, const wchar_t* text, TErrorCode code)
    : m_strDatabase(name), m_strText(OrEmpty(text)), m_nCode(code)
{
}

EDatabaseError::~EDatabaseError() = default;

VCM::CString EDatabaseError::GetErrorMessage() const
{
    VCM::CString message;
    message.Format(L"[TDB%04d] %s (%s:%s)", static_cast<int>(m_nCode), m_strText, m_strDatabase,
                   m_strTable);
    return message;
}

void EDatabaseError::SetTableNamer(TTableNamer namer)
{
    s_pfnTableNamer = namer;
}

void ThrowExceptionsTest(int type)
{
    bool on = false;
    switch (type)
    {
    case eExceptTestRead:
        on = s_bOnRead;
        break;
    case eExceptTestAdd:
        on = s_bOnAdd;
        break;
    case eExceptTestDelete:
        on = s_bOnDelete;
        break;
    case eExceptTestUpdate:
        on = s_bOnUpdate;
        break;
    case eExceptTestServerDisconnected:
        on = s_bOnServerDisconnected;
        break;
    default:
        return;
    }
    // The switch is tested first, so a kind that is off does not advance the counter. Kinds that
    // are on share it: with a count of 3, a read, an add and a read make the second read throw.
    if (!on || !TriggerFires())
    {
        return;
    }
    if (type != eExceptTestServerDisconnected)
    {
        throw EDatabaseError(static_cast<const CTable*>(nullptr), ERR_DEBUG_EXCEPTION_TEST);
    }
}

bool ThrowExceptOnDBRead()
{
    return s_bOnRead;
}
void SetThrowExceptOnDBRead(bool on)
{
    s_bOnRead = on;
}
bool ThrowExceptOnDBAdd()
{
    return s_bOnAdd;
}
void SetThrowExceptOnDBAdd(bool on)
{
    s_bOnAdd = on;
}
bool ThrowExceptOnDBDelete()
{
    return s_bOnDelete;
}
void SetThrowExceptOnDBDelete(bool on)
{
    s_bOnDelete = on;
}
bool ThrowExceptOnDBUpdate()
{
    return s_bOnUpdate;
}
void SetThrowExceptOnDBUpdate(bool on)
{
    s_bOnUpdate = on;
}
bool ThrowExceptOnServerDisconnected()
{
    return s_bOnServerDisconnected;
}
void SetThrowExceptOnServerDisconnected(bool on)
{
    s_bOnServerDisconnected = on;
}
bool ThrowExceptOnCount()
{
    return s_bCountMode;
}
void SetThrowExceptOnCount(bool on)
{
    s_bCountMode = on;
}
int ThrowExceptCount()
{
    return s_nCount;
}
void SetThrowExceptCount(int count)
{
    s_nCount = count;
}
int ThrowExceptRndPercent()
{
    return s_nRndPercent;
}
void SetThrowExceptRndPercent(int percent)
{
    s_nRndPercent = percent;
}

} // namespace TARNIX::TDB
