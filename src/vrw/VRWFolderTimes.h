#pragma once

// The judgement by time of one folder's listed files, shared by the folder pass and the
// whole-tree pass of the change detection.
//
// A file is changed when its disk time differs from the time its listing records (the low 32
// bits of both are compared, as the listing keeps no more), when it is missing (time 0
// against a recorded time that is not 0), or when its disk time lies less than two seconds
// back: the recorded time has a resolution of one second, so an edit made within the second
// a file was recorded in would otherwise pass as unchanged.

#include "vrw/VRWWorkspace.h"

#include <vector>

namespace TARNIX::VDB
{
struct TUserFolderRecord;
}

namespace TARNIX::VRW
{

class CDiskFolder;

// The answer for one disk time (0: missing) against the recorded one, at the time now.
TFileResult JudgeByTime(long long modTime, long recorded, long long now);

// Every entry of the record's file listing, in listing order, judged against its disk time in
// the folder (not open: every entry missing). The entries of changes are written over in
// place and the array cut or grown to the listing's length, so that a pass over many folders
// allocates little. parallel: the disk times of a large folder are asked on a few threads.
void JudgeListedFiles(VDB::TUserFolderRecord& record, const CDiskFolder& disk, long long now,
                      std::vector<CWorkspace::TListedChange>& changes, bool parallel);

} // namespace TARNIX::VRW
