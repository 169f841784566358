#pragma once

// The interface through which core code reaches the user while it works: progress of long
// operations and their cancel setting. The GUI program and the SDK library implement it; the
// connection, repository-view and message duties join it as the layers that need them appear.

namespace TARNIX::VRM
{

class IConnectionProxyBase
{
public:
    virtual ~IConnectionProxyBase() = default;

    // Progress of the current operation; text may be null (position only).
    virtual void OnProgressUpdate(int position, const wchar_t* text) = 0;
    // Several operations in a row, each with its own single progress inside.
    virtual void OnMultiProgressBegin(const wchar_t* title, int steps) = 0;
    virtual void OnMultiProgressEnd() = 0;
    // One operation with steps 0 .. range.
    virtual void OnProgressBegin(const wchar_t* text, int range, bool, bool) = 0;
    virtual void OnProgressEnd() = 0;
    virtual void OnProgressSetAllowCancel(bool) {}
    virtual void OnProgressSetDoCancel(bool) {}
    // Long operations poll this to stop early.
    virtual bool OnProgressGetDoCancel() const { return false; }
};

} // namespace TARNIX::VRM
