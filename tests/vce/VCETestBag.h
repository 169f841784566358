#pragma once

#include "vce/VCEExpression.h"

#include <map>

namespace TARNIX::TEST
{

// A property bag over one record held in maps, counting every getter call so that tests see
// which operands an evaluation read.
class CCountingBag : public VCE::IExpressionPropBag
{
public:
    bool GetBoolValue(unsigned int field) override
    {
        ++m_nReads;
        auto it = m_oInts.find(field);
        return it != m_oInts.end() && it->second != 0;
    }
    int32_t GetIntValue(unsigned int field) override
    {
        ++m_nReads;
        auto it = m_oInts.find(field);
        return it == m_oInts.end() ? 0 : static_cast<int32_t>(it->second);
    }
    VCM::CString GetStringValue(unsigned int field) override
    {
        ++m_nReads;
        auto it = m_oTexts.find(field);
        return it == m_oTexts.end() ? VCM::CString() : it->second;
    }
    void SetIntValue(unsigned int field, unsigned int value) override { m_oInts[field] = value; }
    bool CanIndex(const VCM::CArray<int>&, int&, VCM::CArray<int>&) override { return false; }

    std::map<unsigned int, unsigned int> m_oInts;  // integer (and truth) value per field
    std::map<unsigned int, VCM::CString> m_oTexts; // text per field
    int m_nReads = 0;                              // getter calls so far
};

} // namespace TARNIX::TEST
