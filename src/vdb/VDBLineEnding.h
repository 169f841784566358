#pragma once

// Line-ending convention of a workspace: stored as property 10 (16 bits) of a workspace
// database's "config" record and applied to text files written into the workspace.

namespace TARNIX::VDB
{

enum TLineEnding : int
{
    LINE_ENDING_CRLF = 0, // carriage return and line feed
    LINE_ENDING_LF = 1,   // line feed alone
    // Any other value leaves line endings as they are stored.
};

} // namespace TARNIX::VDB
