#include "vrmgui/VRMHexDump.h"

#include <cstdio>

namespace TARNIX::VRM
{

void CHexDump::EmitRow()
{
    char piece[16];
    std::snprintf(piece, sizeof piece, "%08lx: ", m_nOffset);
    m_strText += piece;
    for (size_t i = 0; i < 16; ++i)
    {
        if (i < m_nRowLength)
        {
            std::snprintf(piece, sizeof piece, "%02x ", m_aRow[i]);
            m_strText += piece;
        }
        else
            m_strText += "   ";
    }
    m_strText += ' ';
    for (size_t i = 0; i < m_nRowLength; ++i)
        m_strText += (m_aRow[i] >= 0x20 && m_aRow[i] <= 0x7e) ? static_cast<char>(m_aRow[i]) : '.';
    m_strText += "\r\n";
    m_nOffset += static_cast<unsigned long>(m_nRowLength);
    m_nRowLength = 0;
    if (++m_nRows == kMaxRows)
    {
        m_strText += "...\r\n";
        m_bComplete = true;
    }
}

bool CHexDump::Add(const unsigned char* data, size_t length)
{
    for (size_t i = 0; i < length && !m_bComplete; ++i)
    {
        m_aRow[m_nRowLength++] = data[i];
        if (m_nRowLength == 16)
            EmitRow();
    }
    return !m_bComplete;
}

void CHexDump::Finish()
{
    if (!m_bComplete && m_nRowLength > 0)
        EmitRow();
    m_bComplete = true;
}

std::string CHexDump::TakeText()
{
    std::string text;
    text.swap(m_strText);
    return text;
}

} // namespace TARNIX::VRM
