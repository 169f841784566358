#pragma once

// What the Issues node asks of "My Issues" for the perspective's tool bar: its creation tools.

class wxToolBarBase;

namespace TARNIX::VWX
{

class IIssueToolbarSource
{
public:
    virtual void AddToolbarBtns(wxToolBarBase* toolbar) = 0;

protected:
    ~IIssueToolbarSource() = default;
};

} // namespace TARNIX::VWX
