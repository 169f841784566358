// Encoding detection reads the first bytes of any file a user adds or opens. Besides not
// crashing, the scan must not depend on how the bytes are split into pieces, and a choice
// must always be one of the encodings the rules can produce.
#include "vcm/VCMEncodingDetect.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

using namespace TARNIX::VCM;
using namespace TARNIX::VFH;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte, when present, picks the split points and the preference.
    const unsigned int control = size > 0 ? data[0] : 0;
    const TEncoding preferences[] = {ENC_UNKNOWN, ENC_UTF8, ENC_ISO8859, ENC_SYSTEM, ENC_BINARY};
    const TEncoding preferred = preferences[control % 5];
    const unsigned int threshold = control % 101;

    bool mark = false;
    const TEncoding result = GetBufferEncodingType(data, size, threshold, preferred, &mark);
    if (result > ENC_UTF32_BE || result == ENC_DETECT || result == ENC_UNKNOWN)
        abort();

    TUTF8EncodingState whole;
    IsValidUTF8(data, size, whole);
    TUTF8EncodingState pieces;
    const size_t step = 1 + control % 7;
    for (size_t pos = 0; pos < size; pos += step)
        IsValidUTF8(data + pos, size - pos < step ? size - pos : step, pieces);
    if (whole.m_bValidUTF8 != pieces.m_bValidUTF8 || whole.m_bBinary != pieces.m_bBinary ||
        whole.m_nNonTextBytes != pieces.m_nNonTextBytes ||
        whole.m_nTotalBytes != pieces.m_nTotalBytes || whole.m_nTotalBytes != size)
        abort();
    if (whole.m_bValidUTF8 && whole.m_bMultiByte != pieces.m_bMultiByte)
        abort();

    // Every rule set must give an answer for every scan.
    for (TEncoding system : {ENC_SYSTEM, ENC_UTF8})
        for (TEncoding p : preferences)
            if (ChooseEncoding(whole, threshold, p, system) > ENC_UTF32_BE)
                abort();
    (void)whole.IsValidAscii(threshold);
    whole.SetEndOfFile();

    // A file already open reads as the same file by name does, and its offset stays.
    const int handle = ::memfd_create("fuzz_encoding", 0);
    if (handle < 0)
        return 0;
    size_t written = 0;
    while (written < size)
    {
        const ssize_t n = ::write(handle, data + written, size - written);
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    const off_t offset = static_cast<off_t>(size / 2);
    ::lseek(handle, offset, SEEK_SET);
    char name[64];
    std::snprintf(name, sizeof name, "/proc/self/fd/%d", handle);
    const wxString path(name);
    for (bool fullScan : {false, true})
    {
        bool openMark = false;
        bool openAscii = false;
        bool namedMark = false;
        bool namedAscii = false;
        const TEncoding open = GetDescriptorEncodingType(handle, fullScan, threshold, preferred,
                                                         &openMark, &openAscii);
        const TEncoding named = GetFileEncodingType(path.wc_str(), fullScan, threshold, preferred,
                                                    &namedMark, &namedAscii);
        if (written == size && (open != named || openMark != namedMark || openAscii != namedAscii))
            abort();
        if (::lseek(handle, 0, SEEK_CUR) != offset)
            abort();
    }
    ::close(handle);
    return 0;
}
