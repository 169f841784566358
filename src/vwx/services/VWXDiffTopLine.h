#pragma once

// What a window that replaces one difference view by the next (the file history stepping
// from revision to revision) asks of the view on show, to open the next one at the same place.

namespace TARNIX::VWX
{

class IDiffTopLine
{
public:
    // The first visible line of the text diff; 0 for a picture diff.
    virtual unsigned GetTopLine() const = 0;

protected:
    ~IDiffTopLine() = default;
};

} // namespace TARNIX::VWX
