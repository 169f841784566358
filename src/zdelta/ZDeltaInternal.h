#pragma once
// Shared by the compressor, the block writer and the decompressor of the delta codec: the
// alphabets of the delta stream (see ZDelta.h) and the allocation helpers of a stream record.

#include "zdelta/ZDelta.h"

namespace TARNIX::ZDELTA
{

constexpr unsigned kMinMatch = 3;
constexpr unsigned kMaxMatch = 4098;
constexpr unsigned kMinLookahead = kMaxMatch + kMinMatch + 1;
constexpr unsigned kEndBlock = 256;
constexpr unsigned kLitCodes = 287;     // literal/offset symbols a writer uses (0..286)
constexpr unsigned kLitCodesRead = 288; // a reader also knows 287 (offset 0, no extra bits)
constexpr unsigned kOffCodes = 30;
constexpr unsigned kLenCodesPerKind = 37;
constexpr unsigned kLenCodes = 3 * kLenCodesPerKind; // 111
constexpr unsigned kBlCodes = 19;
constexpr unsigned kMaxBits = 15;
constexpr unsigned kMaxBlBits = 7;
constexpr unsigned kWindowBits = 15;
constexpr unsigned kLenValue4095Code = 36;

// Length codes of one kind: base of the length value (length - 3) and its extra bits.
extern const uint16_t kLenBase[kLenCodesPerKind];
extern const uint8_t kLenExtra[kLenCodesPerKind];
// Offset codes: lowered RFC 1951 distance bases and their extra bits.
extern const uint16_t kOffBase[kOffCodes];
extern const uint8_t kOffExtra[kOffCodes];
// Fixed code lengths of the length alphabet (111 symbols) and of the literal/offset alphabet
// (288 symbols, 287 being the unused all-ones code).
extern const uint8_t kFixedLenLengths[kLenCodes];
const uint8_t* FixedLitLengths();
// Transmission order of the code-length code lengths.
extern const uint8_t kBlOrder[kBlCodes];

// Offset code of an offset 0..32767, length code of a length value 0..4095.
unsigned OffsetCode(unsigned offset);
unsigned LengthCode(unsigned lengthValue);

// Version and record-size check of the opening calls: ZD_OK or ZD_VERSION_ERROR.
int CheckVersion(const char* version, int recordSize);
// Installs the default allocation callbacks where the caller left them null.
void InstallAllocators(zd_codec_stream* strm);
void* Allocate(zd_codec_stream* strm, size_t items, size_t size);
void Release(zd_codec_stream* strm, void* address);

} // namespace TARNIX::ZDELTA
