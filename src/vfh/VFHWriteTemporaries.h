#pragma once

// What a file write stream tells of the temporaries it makes beside its targets.
//
// CFileWriteStream writes the new content of a file to ".<name>.tnx-<12 hex digits>" beside it
// and renames that over the file at Close; a process killed before then leaves the temporary
// among the user's files. A higher layer that owns a tree of files (a workspace) watches the
// temporaries made under it so that it can remove them at its next start. Watches are called
// on the stream's thread, once the temporary exists (Made) and once it has been renamed into
// place or removed (Ended); a watch decides by the path whether the temporary is its own.

#include <functional>
#include <string>

namespace TARNIX::VFH
{

class IWriteTemporaryWatch
{
public:
    // nativeTemp: the temporary's full path in the file system's encoding, links of its
    // folder resolved as the stream resolved its target's.
    virtual void Made(const std::string& nativeTemp) = 0;
    virtual void Ended(const std::string& nativeTemp) = 0;

protected:
    ~IWriteTemporaryWatch() = default;
};

// Safe from any thread. A watch removed is never called again once Unwatch returns.
void WatchWriteTemporaries(IWriteTemporaryWatch* watch);
void UnwatchWriteTemporaries(IWriteTemporaryWatch* watch);

// Whether name (the last item only) has the form of a write stream's temporary:
// "." then at least one byte, ".tnx-" and 12 lower-case hexadecimal digits.
bool IsWriteTemporaryItem(const std::string& name);

// Called by the write stream.
void NoteWriteTemporaryMade(const std::string& nativeTemp);
void NoteWriteTemporaryEnded(const std::string& nativeTemp);

// Creates a temporary exclusively as VCM::CreateExclusiveFsFile does, each candidate noted
// (Made) before it is tried: a process killed at any moment after its creation leaves no
// temporary the watches do not know. A candidate not taken is ended at once; the one taken is
// ended by its owner. The descriptor, or -1 (nothing left noted).
int CreateNotedTemporary(const std::function<std::string(unsigned long attempt)>& candidate,
                         std::string& nativeTemp, int mode, unsigned long maxAttempts);

} // namespace TARNIX::VFH
