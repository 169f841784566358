#pragma once

// What stands between an incoming change item and the workspace, as every integration engine
// records it in the item's state. The numbers are read by the resolve views.

namespace TARNIX::VDB
{

enum TConflictType : unsigned int
{
    ConflictNone = 0,             // nothing to merge: the destination kept the common base
    ConflictTextMerge = 1,        // a text file needs a manual merge (merge conflicts, or
                                  // edited on one side and deleted on the other)
    ConflictBinaryChanged = 2,    // a binary file changed on both sides
    ConflictBinaryEditDelete = 4, // a binary file edited on one side, deleted on the other
    ConflictDeleteDeleted = 5,    // incoming delete; the workspace deletes the file too
    ConflictDeleteEdited = 6,     // incoming delete; the workspace edits the file
    ConflictDeleteOther = 7,      // incoming delete; the workspace has another pending change
};

} // namespace TARNIX::VDB
