// Encoding detection reads the first bytes of any file a user adds or opens. Besides not
// crashing, the scan must not depend on how the bytes are split into pieces, and a choice
// must always be one of the encodings the rules can produce.
#include "vcm/VCMEncodingDetect.h"

#include <cstdint>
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
    return 0;
}
