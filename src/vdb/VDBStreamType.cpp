#include "vdb/VDBStreamType.h"

namespace TARNIX::VDB
{

const TStreamTypeInfo s_atStreamTypeInfos[kStreamTypeCount] = {
    {STREAM_TYPE_PROJECT, L"Project", 0x121, 0x80A6},
    {STREAM_TYPE_VERSION, L"Version", 0x322, 0x8029},
    {STREAM_TYPE_FEATURE, L"Feature", 0x02E, 0x6045},
    {STREAM_TYPE_TASK, L"Task", 0x0CE, 0x1000},
    {STREAM_TYPE_RELEASE, L"Release", 0x0AC, 0xA205},
    {STREAM_TYPE_FOLDER, L"Folder", 0x123, 0x8006},
    {STREAM_TYPE_NONE, L"NONE", 0, 0},
};

} // namespace TARNIX::VDB
