#pragma once

// The test server's own three-way merge of texts, line by line, for the merges it does on its
// side. It shares nothing with the client's merge engine, so that a test can hold one
// against the other (and both against GNU diff3).
//
// A line is everything up to and including its "\n"; a last line without one is a line too.
// Each side is compared with the base by a longest common subsequence of lines; the lines
// all three share split the texts into stable runs and the changed chunks between them. A
// chunk that only one side changed takes that side; one both sides changed alike takes it
// once; one both changed differently is a conflict.

#include <string>

namespace TARNIX::TEST
{

// The merge of ours and theirs, both edited from base. False when the two sides changed the
// same lines differently; merged is then ours' text with the conflicts marked as "diff3 -m"
// marks them ("<<<<<<< ours", "||||||| base", "=======", ">>>>>>> theirs").
bool PeerLineMerge(const std::string& base, const std::string& ours, const std::string& theirs,
                   std::string& merged);

} // namespace TARNIX::TEST
