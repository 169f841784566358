// The notes a sync leaves beside the database ("synctemps"), as the first attach after a dead
// sync reads them: any bytes, a file cut short anywhere. Nothing may crash; the notes read are
// the longest run of whole notes the file starts with, each as it was written, so that written
// again they give those bytes back exactly.
//
// Input: the file's content.
#include "FuzzTempFolder.h"
#include "vrw/VRWSyncTemporaries.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace TARNIX;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string folder = FUZZ::MakeTempFolder("fuzz-sync-notes");
    const std::string path = folder + "/synctemps";
    const std::string content(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    const std::vector<VRW::CSyncTemporaryLog::TNote> notes = VRW::CSyncTemporaryLog::Read(path);
    std::string written;
    for (const VRW::CSyncTemporaryLog::TNote& note : notes)
    {
        if (note.m_cKind != 'S' && note.m_cKind != 'N')
        {
            std::fprintf(stderr, "fuzz_sync_notes: a note of kind %d\n", note.m_cKind);
            std::abort();
        }
        const uint32_t length = static_cast<uint32_t>(note.m_strText.size());
        char head[1 + sizeof length];
        head[0] = note.m_cKind;
        std::memcpy(head + 1, &length, sizeof length);
        written.append(head, sizeof head);
        written += note.m_strText;
    }
    if (content.compare(0, written.size(), written) != 0)
    {
        std::fprintf(stderr, "fuzz_sync_notes: the notes are not the file's\n");
        std::abort();
    }
    // What follows the notes read is not one whole note more.
    const std::string rest = content.substr(written.size());
    if (rest.size() >= 1 + sizeof(uint32_t) && (rest[0] == 'S' || rest[0] == 'N'))
    {
        uint32_t length = 0;
        std::memcpy(&length, rest.data() + 1, sizeof length);
        if (length <= rest.size() - 1 - sizeof length)
        {
            std::fprintf(stderr, "fuzz_sync_notes: a whole note left unread\n");
            std::abort();
        }
    }
    return 0;
}
