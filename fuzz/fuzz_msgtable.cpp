// Arbitrary bytes as the message table "client-msgs.xml", read through the toolkit's file
// system (as from the resource archive), then looked up and enumerated.
#include "FuzzStart.h"
#include "vcm/VCMMessageTable.h"

#include <wx/fs_mem.h>
#include <wx/log.h>

#include <cstddef>
#include <cstdint>

// The input lives as an in-memory file for one run, and a fresh table loads it each time.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TARNIX::FUZZ::StartToolkit();
    static const bool memoryFiles = []
    {
        // wxFileSystem keeps and owns the handler, so it is added once per process.
        wxFileSystem::AddHandler(new wxMemoryFSHandler);
        return true;
    }();
    (void)memoryFiles;
    wxLogNull quiet;

    wxMemoryFSHandler::AddFile(L"client-msgs.xml", data, size);
    {
        TARNIX::VCM::CMessageTable table(L"client-msgs.xml");
        table.Reset(L"memory:");
        TARNIX::VCM::TMessage message;
        // Across these IDs the top two bits take all four values: 00 twice, then 10, 01 and 11.
        const unsigned int ids[] = {0, 1, 0x80000000 + 123, 0x40000007, 0xC0000000 + 9999};
        for (unsigned int id : ids)
            table.GetMessage(id, message);
        TARNIX::__POSITION* position = nullptr;
        if (table.GetStartPosition(position))
            for (int n = 0; position && n < 100000; ++n)
            {
                table.GetNextMessage(message, position);
                TARNIX::VCM::CMessageTable::GetIDFromString(message.m_strID);
            }
    }
    // The memory handler refuses a name it already holds, so without this the next input would not
    // replace these bytes.
    wxMemoryFSHandler::RemoveFile(L"client-msgs.xml");
    return 0;
}
