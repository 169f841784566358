#pragma once

// What the engine's long operations need of whoever shows their progress. The engine knows no
// display: the layer that owns one (a connection proxy's progress bar) implements these and
// hands them down.

namespace TARNIX::TDB
{

// What a commit needs of its progress reporter. Phase 1 announces its steps, every page and
// deferred operation makes one step, and the end of phase 2 (also when there was nothing to
// commit) gives the display back its cancel setting, which stays off meanwhile: a commit
// past its first phase cannot be interrupted.
class ICommitProgress
{
public:
    // `steps` steps follow, starting at step 0; the cancel setting is saved and switched off.
    virtual void BeginCommitSteps(int steps) = 0;
    // Reports the position of the current step, then counts it (never past the last step).
    virtual void CommitStep() = 0;
    // Restores the cancel setting saved by BeginCommitSteps.
    virtual void EndCommitSteps() = 0;

protected:
    ~ICommitProgress() = default;
};

// What the checker needs of its progress display.
class ICheckProgress
{
public:
    // Begins the display with a title and the last step number, unless it has begun already.
    virtual void BeginCheck(const wchar_t* title, int maximum) = 0;
    // Moves the display to a step and shows a text.
    virtual void UpdateCheck(int position, const wchar_t* text) = 0;

protected:
    ~ICheckProgress() = default;
};

} // namespace TARNIX::TDB
