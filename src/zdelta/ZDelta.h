#pragma once
// Delta codec: stores one byte buffer (the target) as a compressed difference against another
// (the reference). Plain C-style functions with the prefix zd_; nothing throws, every function
// that can fail returns a status code, memory comes from the standard allocator.
//
// Delta stream
// ============
// A framed delta is a 2-byte header, a sequence of blocks and a 4-byte trailer; a bare delta is
// the blocks alone. Bit packing, stored blocks, canonical Huffman codes and the code-length
// encoding of dynamic blocks are those of RFC 1951; header and checksum those of RFC 1950.
//
// | Offset | Size | Meaning                                                             |
// |--------|------|---------------------------------------------------------------------|
// | 0      | 1    | CMF: bits 0-3 method, always 5; bits 4-7 log2(window) - 8, always 7  |
// | 1      | 1    | FLG: bits 0-4 check (CMF*256+FLG multiple of 31); bit 5 dictionary,  |
// |        |      | written 0, ignored; bits 6-7 level class (3 for levels 0,7,8,9;      |
// |        |      | 0 for 1-2; 1 for 3-4; 2 for 5-6). Level 7 gives 75 D3.               |
// | 2      | n    | blocks: 1 bit last-block flag, 2 bits type (0 stored, 1 fixed codes, |
// |        |      | 2 dynamic codes, 3 invalid), then the block body                     |
// | 2+n    | 4    | Adler-32 of the whole target, most significant byte first, on the   |
// |        |      | byte boundary after the last block                                   |
//
// A compressed block is a sequence of symbols ended by end-of-block. Each symbol starts with a
// literal/offset code: 0-255 literal byte, 256 end of block, 257-286 a match whose offset code
// is symbol - 257 (287, never written, reads as offset 0 with no extra bits). Offset codes are
// the 30 RFC 1951 distance codes with every base lowered by one (bases 0,1,2,3,4,6,8,12,...,
// 24576; extra bits 0,0,0,0,1,1,2,2,...,13,13), offsets 0..32767.
// Then a length code (111 symbols): symbol / 37 is the kind (0 target match, 1 reference match
// starting before the selected pointer, 2 reference match starting at or after it), symbol % 37
// the length code (bases 0-7, 8,10,12,14, 16..28 step 4, 32..56 step 8, 64..112 step 16,
// 128..224 step 32 with 0,1,2,3,4,5 extra bits; 256,384 / 7; 512,768 / 8; 1024,1536 / 9;
// 2048,3072 / 10; 4095 / 0). Length = 3 + base + extra, 3..4098; 4095 is always code 36.
// A reference match then carries one plain bit selecting reference pointer 0 or 1.
//
// Executing a match:
// - target match: copy length bytes from offset bytes behind the end of the output, byte by byte
//   (overlap repeats); offset 1..32767 and never further back than the output produced;
// - reference match: start = pointer - offset (kind 1) or pointer + offset (kind 2); copy length
//   reference bytes from start; 0 <= start and start + length <= reference size.
//
// Reference pointers: two signed positions and a flag each, all zero at stream start, kept
// across blocks, untouched by literals and stored blocks. After a reference match with start s,
// length L, offset o through pointer P, encoder and decoder both apply:
// 1. o <= 256: P = s + L and the flag of P is set;
// 2. otherwise, flag of P set: the flag is cleared, P keeps its value;
// 3. otherwise: P = s + L.
//
// Fixed codes (block type 1): literal/offset symbols 0-254 have 9 bits, 255-286 have 6 bits
// (the unused all-ones 9-bit code is symbol 287); length symbols have the lengths listed in
// ZDeltaTables.cpp; the pointer bit is one plain bit.
//
// Dynamic block header: 7 bits number of length codes - 1 (0..110), 5 bits number of
// literal/offset codes - 257, 4 bits number of code-length codes - 4, 3 bits per code-length
// code length in the order 16,17,18,0,8,7,9,6,10,5,11,4,12,3,13,2,14,1,15, then the code lengths
// of the length alphabet directly followed by those of the literal/offset alphabet, coded as in
// RFC 1951 (a repeat may run from one alphabet into the next).
//
// A delta is valid if and only if:
// 1. (framed) CMF is 0x75 and CMF*256+FLG is a multiple of 31;
// 2. every block type is 0, 1 or 2, every stored length matches its ones' complement;
// 3. every dynamic code is complete (or a single one-bit code), at most 111 length codes;
// 4. every target copy reaches no further back than the output already produced (offset >= 1);
// 5. every reference copy lies inside the reference;
// 6. (framed) the trailer equals the Adler-32 of the decoded target.
//
// Reading: zd_uncompress1 and zd_uncompress accept framed deltas only; anything else is a data
// error. Bare streams exist only for callers of the streaming functions who frame data
// themselves.

#include <cstddef>
#include <cstdint>

extern "C"
{

#define ZDLIB_VERSION "2.1"

// Status codes.
#define ZD_OK 0
#define ZD_STREAM_END 1
#define ZD_ERRNO (-1)
#define ZD_STREAM_ERROR (-2)
#define ZD_DATA_ERROR (-3)
#define ZD_MEM_ERROR (-4)
#define ZD_BUF_ERROR (-5)
#define ZD_VERSION_ERROR (-6)

// Flush values of the streaming calls.
#define ZD_NO_FLUSH 0
#define ZD_PARTIAL_FLUSH 1
#define ZD_SYNC_FLUSH 2
#define ZD_FULL_FLUSH 3
#define ZD_FINISH 4

#define ZD_DEFAULT_COMPRESSION (-1)
#define ZD_METHOD 5
#define ZD_UNKNOWN 2

// Largest size of a target, reference or delta: the stream counters of one call are 32-bit.
#define ZD_MAX_SIZE 0xFFFFFFFFull

    typedef void* (*zd_alloc_func)(void* context, unsigned items, unsigned size);
    typedef void (*zd_free_func)(void* context, void* address);

    // Stream record of the streaming calls; owned by the caller.
    struct zd_codec_stream
    {
        const uint8_t* input;    // next input byte (target when compressing, delta when decoding)
        uint32_t input_left;     // bytes available at input
        uint64_t input_total;    // input bytes consumed since opening or reset
        uint8_t* output;         // where the next output byte goes
        uint32_t output_left;    // free bytes at output
        uint64_t output_total;   // output bytes produced since opening or reset
        const uint8_t* ref_data; // reference bytes; the compressor advances it as it reads
        uint64_t ref_consumed;   // reference bytes the compressor has taken in
        uint64_t ref_left;       // bytes at ref_data; the decoder never changes it
        int ref_count;           // number of references, 0 or 1
        const char* message;     // text of the last error, or null
        void* internal;          // the library's private state; null when closed
        zd_alloc_func alloc_fn;  // null: zd_zcalloc
        zd_free_func free_fn;    // null: zd_zcfree
        void* alloc_context;     // handed to alloc_fn and free_fn
        int data_kind;           // set to ZD_UNKNOWN by the compressor
        uint32_t checksum;       // running Adler-32 of the target bytes of a framed stream
        uint64_t reserved;       // kept for later use, never read
    };

    // Growable output buffer of the one-shot functions; memory from malloc/realloc.
    struct zd_membuf
    {
        uint8_t* start;    // the block, or null
        uint8_t* position; // next free byte, within [start, start + capacity]
        uint64_t capacity; // bytes allocated; 0 when nothing is allocated
    };

    const char* zdlibVersion(void);
    const char* zd_zError(int code);
    uint32_t zd_adler32(uint32_t adler, const uint8_t* buf, uint64_t len);
    void* zd_zcalloc(void* context, unsigned items, unsigned size);
    void zd_zcfree(void* context, void* address);

    uint64_t zd_alloc(zd_membuf* buf, uint64_t size);
    uint64_t zd_realloc(zd_membuf* buf, uint64_t extra);
    uint64_t zd_free(zd_membuf* buf);
    uint64_t zd_memcpy(zd_membuf* buf, const uint8_t* src, uint64_t len);

    // One-shot functions. The returned buffer is the caller's, released with free(). On any status
    // other than ZD_OK the output pointer is left untouched.
    // delta_size: 0 on entry lets the function choose the first capacity (target_size / 4 + 64).
    int zd_compress1(const uint8_t* ref, uint64_t ref_size, const uint8_t* target,
                     uint64_t target_size, uint8_t** delta, uint64_t* delta_size);
    // target_size: 0 on entry lets the function choose the first capacity (2 * ref_size + 64).
    // The target may grow up to the largest size a delta of delta_size bytes can describe.
    int zd_uncompress1(const uint8_t* ref, uint64_t ref_size, uint8_t** target,
                       uint64_t* target_size, const uint8_t* delta, uint64_t delta_size);
    // As zd_uncompress1, but a target longer than max_target bytes is a data error. Callers that
    // know the size of the revision pass it, so a hostile delta cannot make them allocate more.
    int zd_uncompress1_max(const uint8_t* ref, uint64_t ref_size, uint8_t** target,
                           uint64_t* target_size, const uint8_t* delta, uint64_t delta_size,
                           uint64_t max_target);
    // Into caller-supplied buffers of *delta_size / *target_size bytes; too small gives
    // ZD_BUF_ERROR.
    int zd_compress(const uint8_t* ref, uint64_t ref_size, const uint8_t* target,
                    uint64_t target_size, uint8_t* delta, uint64_t* delta_size);
    int zd_uncompress(const uint8_t* ref, uint64_t ref_size, uint8_t* target, uint64_t* target_size,
                      const uint8_t* delta, uint64_t delta_size);

    // Streaming compressor. The reference (ref_data, ref_left, ref_count) and, if already
    // known, the first input are taken in at opening and at reset; set them before.
    int zd_deflateInit_(zd_codec_stream* strm, int level, const char* version, int record_size);
    int zd_deflateInit2_(zd_codec_stream* strm, int level, int method, int window_bits,
                         int mem_level, int weight, const char* version, int record_size);
    int zd_deflate(zd_codec_stream* strm, int flush);
    int zd_deflateParams(zd_codec_stream* strm, int level, int weight);
    int zd_deflateReset(zd_codec_stream* strm);
    int zd_deflateEnd(zd_codec_stream* strm);

    // Streaming decompressor. framed 0 reads a bare block sequence without header and checksum.
    int zd_inflateInit_(zd_codec_stream* strm, const char* version, int record_size, int framed);
    int zd_inflateInit2_(zd_codec_stream* strm, int window_bits, const char* version,
                         int record_size);
    int zd_inflate(zd_codec_stream* strm, int flush);
    int zd_inflateReset(zd_codec_stream* strm);
    int zd_inflateSync(zd_codec_stream* strm);
    int zd_inflateEnd(zd_codec_stream* strm);

} // extern "C"

#define zd_deflateInit(strm, level)                                                                \
    zd_deflateInit_((strm), (level), ZDLIB_VERSION, (int)sizeof(zd_codec_stream))
#define zd_inflateInit(strm, framed)                                                               \
    zd_inflateInit_((strm), ZDLIB_VERSION, (int)sizeof(zd_codec_stream), (framed))
