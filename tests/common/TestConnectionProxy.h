#pragma once

// A connection proxy for tests: records what core code shows the user, and lets a test ask
// for cancellation. Keep it implementing every pure operation of the interface.

#include "vrm/VRMConnectionProxyBase.h"

#include <string>
#include <vector>

namespace TARNIX::TEST
{

class CTestConnectionProxy : public VRM::IConnectionProxyBase
{
public:
    void OnProgressUpdate(int position, const wchar_t* text) override
    {
        m_aPositions.push_back(position);
        if (text)
            m_aTexts.emplace_back(text);
    }
    void OnMultiProgressBegin(const wchar_t*, int) override { ++m_nMultiBegun; }
    void OnMultiProgressEnd() override { --m_nMultiBegun; }
    void OnProgressBegin(const wchar_t* text, int range, bool, bool) override
    {
        ++m_nBegun;
        m_nRange = range;
        if (text)
            m_aTitles.emplace_back(text);
    }
    void OnProgressEnd() override { --m_nBegun; }
    void OnProgressSetDoCancel(bool cancel) override { m_bCancel = cancel; }
    bool OnProgressGetDoCancel() const override { return m_bCancel; }

    std::vector<int> m_aPositions;       // every progress position, in order
    std::vector<std::wstring> m_aTexts;  // every non-null progress text
    std::vector<std::wstring> m_aTitles; // titles of begun displays
    int m_nBegun = 0;                    // displays begun and not yet ended
    int m_nMultiBegun = 0;               // multi-step displays begun and not yet ended
    int m_nRange = 0;                    // range of the last begun display
    bool m_bCancel = false;              // what OnProgressGetDoCancel answers
};

} // namespace TARNIX::TEST
