#pragma once

// A message box that offers "Don't show this dialog again" (check box 1000) when it has a key:
// once ticked and closed with Yes, OK or No, later boxes with that key answer at once.

#include "vwx/dialogs/VWXMsgBoxBase.h"

namespace TARNIX::VWX
{

constexpr int kDontShowAgainCheckbox = 1000;

class CMessageBox : public CMessageBoxBase
{
public:
    using CMessageBoxBase::CMessageBoxBase;

    bool Initialise(int& result) override;
    void Finalise(int result) override;
};

} // namespace TARNIX::VWX
