// Index planning of a condition (store protocol in VCEExpressionNodes.h).
//
// Ranges. A comparison of an integer record field F with an integer literal V gives F one
// inclusive unsigned range that holds every value the comparison accepts. The comparison is
// signed while the store's keys are unsigned: the negative values sort above 0x7FFFFFFF.
//
//   operator   range                          where the signed matches span two intervals
//   =          V .. V
//   <          0 .. V-1                       V >= 1 (0 .. V-1 and the negatives): open
//   >          V+1 .. 0xFFFFFFFF              V <= -2 (V+1 .. -1 and 0 .. 0x7FFFFFFF): open
//   <=         0 .. V                         V >= 0: open
//   >=         V .. 0xFFFFFFFF                V <= -1: open
//
// An open field adds nothing. Only declared type integer narrows: a boolean field compares
// truth values and a string field its leading number, neither of which is the key.

#include "vce/VCEExpressionNodes.h"

#include <climits>

namespace TARNIX::VCE
{

namespace
{

constexpr unsigned int kHighest = 0xFFFFFFFFu;

// The range of "field op value", or false when the comparison leaves the field open.
bool RangeOf(TOperatorType op, unsigned int value, unsigned int& low, unsigned int& high)
{
    int32_t v = static_cast<int32_t>(value);
    switch (op)
    {
    case kOperatorEquals:
        low = high = value;
        return true;
    case kOperatorLessThan:
        if (v >= 1)
            return false;
        low = 0;
        high = value - 1u;
        return true;
    case kOperatorMoreThan:
        if (v <= -2)
            return false;
        low = value + 1u;
        high = kHighest;
        return true;
    case kOperatorLessThanEqual:
        if (v >= 0)
            return false;
        low = 0;
        high = value;
        return true;
    case kOperatorMoreThanEqual:
        if (v <= -1)
            return false;
        low = value;
        high = kHighest;
        return true;
    default:
        return false;
    }
}

} // namespace

void CExpressionCondition::Collect(IExpression* operand, bool& result)
{
    auto* condition = dynamic_cast<CExpressionCondition*>(operand);
    if (!condition)
        return;
    if (!condition->GetIndexFields())
        result = false;
    for (int i = 0; i < condition->m_aIndexFields.GetCount(); ++i)
    {
        m_aIndexFields.Add(condition->m_aIndexFields[i]);
        m_aRangeLow.Add(condition->m_aRangeLow[i]);
        m_aRangeHigh.Add(condition->m_aRangeHigh[i]);
    }
}

bool CExpressionCondition::GetIndexFields()
{
    m_aIndexFields.RemoveAll();
    m_aRangeLow.RemoveAll();
    m_aRangeHigh.RemoveAll();
    if (m_eOperator == kOperatorAND)
    {
        bool result = true;
        Collect(m_pLhs, result);
        Collect(m_pRhs, result);
        return result;
    }
    auto* field = dynamic_cast<CExpressionDBField*>(m_pLhs);
    auto* literal = dynamic_cast<CExpressionInteger*>(m_pRhs);
    unsigned int low = 0;
    unsigned int high = 0;
    if (field && literal && field->GetType() == kInteger &&
        RangeOf(m_eOperator, literal->GetValue(), low, high))
    {
        m_aIndexFields.Add(static_cast<int>(field->GetFieldIdx()));
        m_aRangeLow.Add(low);
        m_aRangeHigh.Add(high);
    }
    return true;
}

bool CExpressionCondition::CanIndex()
{
    VCM::CArray<int> chosen;
    bool planned = m_pBag && GetIndexFields() && m_pBag->CanIndex(m_aIndexFields, m_nIndex, chosen);
    if (planned)
    {
        VCM::CArray<unsigned int> lows;
        VCM::CArray<unsigned int> highs;
        for (int i = 0; i < chosen.GetCount(); ++i)
        {
            int at = m_aIndexFields.FindIdx(chosen[i]);
            lows.Add(at >= 0 ? m_aRangeLow[at] : 0u);
            highs.Add(at >= 0 ? m_aRangeHigh[at] : kHighest);
        }
        m_aIndexFields = chosen;
        m_aRangeLow = lows;
        m_aRangeHigh = highs;
        if (chosen.GetCount() > 0)
            return true;
    }
    // Not planned: nothing must narrow a full scan.
    m_aIndexFields.RemoveAll();
    m_aRangeLow.RemoveAll();
    m_aRangeHigh.RemoveAll();
    return false;
}

void CExpressionCondition::InitialiseFieldForIndex()
{
    if (!m_pBag)
        return;
    for (int i = 0; i < m_aIndexFields.GetCount(); ++i)
        m_pBag->SetIntValue(static_cast<unsigned int>(m_aIndexFields[i]), m_aRangeLow[i]);
}

bool CExpressionCondition::FinishedIndex() const
{
    if (!m_pBag)
        return false;
    for (int i = 0; i < m_aIndexFields.GetCount(); ++i)
    {
        unsigned int current = static_cast<unsigned int>(
            m_pBag->GetIntValue(static_cast<unsigned int>(m_aIndexFields[i])));
        if (current > m_aRangeHigh[i])
            return true;
        if (current < m_aRangeHigh[i])
            return false;
    }
    return false;
}

} // namespace TARNIX::VCE
