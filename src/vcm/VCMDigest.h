#pragma once

// Content digests (SHA-1, SHA-256), client identities, hexadecimal dumps and cryptographic
// random bytes. Digests and random bytes come from libcrypto; its headers stay out of here.
//
// Raw forms (what buffers, records, property lists and the wire carry):
//
// | Type          | Size | Meaning                                               |
// |---------------|------|-------------------------------------------------------|
// | TSHA1Digest   | 20   | the SHA-1 value in its standard (big-endian) order    |
// | TSHA256Digest | 32   | the SHA-256 value in its standard order               |
// | CIdentity     | 20   | SHA-1 of (host name as 32-bit LE units, 8 random bytes)|
//
// 1. Digests and identities are compared as unsigned bytes in memcmp order.
// 2. The empty identity is 20 zero bytes; Generate never yields it in practice.

#include "vcm/VCMException.h"
#include "vcm/VCMString.h"

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace TARNIX::VCM
{

// A failure reported by libcrypto (digest engine or random generator). The value being
// computed is unusable; nothing half-made is handed out.
class ECryptoError : public EBaseException
{
public:
    // operation: what was attempted (e.g. "SHA-1 digest update"); the library's own reason
    // text is taken from its error queue at construction.
    explicit ECryptoError(const CString& operation);
    // For a misuse detected here rather than by the library: the reason is given.
    ECryptoError(const CString& operation, const CString& reason);
    CString GetErrorMessage() const override;

private:
    CString m_strOperation; // what was attempted, never empty
    CString m_strReason;    // libcrypto's text for its first queued error; may be empty
};

// A SHA-1 value. Plain bytes without a constructor: undefined until assigned or zeroed.
struct TSHA1Digest
{
    static constexpr size_t SIZE = 20;

    unsigned char m_abyDigest[SIZE]; // the digest bytes in standard order

    TSHA1Digest& operator=(const unsigned char* data);
    bool operator==(const TSHA1Digest& other) const;
    bool operator!=(const TSHA1Digest& other) const { return !operator==(other); }
    bool operator<(const TSHA1Digest& other) const;
    bool operator>(const TSHA1Digest& other) const { return other < *this; }
    void Zero();
    bool IsZero() const;
    const unsigned char* GetData() const { return m_abyDigest; }
};

// A SHA-256 value; as TSHA1Digest with 32 bytes.
struct TSHA256Digest
{
    static constexpr size_t SIZE = 32;

    unsigned char m_abyDigest[SIZE]; // the digest bytes in standard order

    TSHA256Digest& operator=(const unsigned char* data);
    bool operator==(const TSHA256Digest& other) const;
    bool operator!=(const TSHA256Digest& other) const { return !operator==(other); }
    bool operator<(const TSHA256Digest& other) const;
    bool operator>(const TSHA256Digest& other) const { return other < *this; }
    void Zero();
    const unsigned char* GetData() const { return m_abyDigest; }
};

// Storage that grows without its new elements being zeroed first: for buffers whose every
// byte that counts is written before it is read.
template <typename T>
struct TUninitialisedAllocator : std::allocator<T>
{
    template <typename U>
    struct rebind
    {
        using other = TUninitialisedAllocator<U>;
    };
    TUninitialisedAllocator() noexcept = default;
    template <typename U>
    TUninitialisedAllocator(const TUninitialisedAllocator<U>&) noexcept
    {
    }
    template <typename U>
    void construct(U* at) noexcept
    {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args)
    {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

// A piece of input for hashing beside the feeder (CSHA1Digest::TakeBlock).
using TDigestBlock = std::vector<unsigned char, TUninitialisedAllocator<unsigned char>>;

// Incremental SHA-1: Init, any number of Update, GetDigest. Every libcrypto failure raises
// ECryptoError, so a digest that is handed out is always the real one.
class CSHA1Digest
{
public:
    CSHA1Digest();
    ~CSHA1Digest();
    CSHA1Digest(const CSHA1Digest&) = delete;
    CSHA1Digest& operator=(const CSHA1Digest&) = delete;

    // Starts a new computation, discarding any running one.
    void Init();
    // Feeds bytes. Without a running computation one is started first; after GetDigest it
    // throws, since the bytes could no longer count.
    void Update(const void* data, unsigned long length);
    // Finishes once and returns the value; later calls return the same value. Without a
    // running computation the result is the digest of no input.
    const TSHA1Digest& GetDigest();
    // Hashing beside the feeder, for long inputs: the bytes fed are gathered in pieces of
    // 256 KiB, each hashed on a thread of the digest's own while the feeder goes on (at most
    // four pieces wait), and GetDigest waits for the last one. The value is the same; an
    // input shorter than one piece is hashed by GetDigest alone, without a thread. Set before
    // the first Update of a computation; Init keeps it.
    void SetBackground(bool on);
    bool IsBackground() const { return m_bBackground; }
    // Hashing beside the feeder: the first length bytes of block are the next bytes of the
    // input, taken over whole instead of copied (bytes fed before them go first). Without
    // hashing beside the feeder they are fed as Update would.
    void UpdateBlock(TDigestBlock&& block, size_t length);
    // A block of at least size bytes for the next UpdateBlock: one the thread has hashed, or a
    // new one. Its bytes are undefined (a new one's are not even zeroed).
    TDigestBlock TakeBlock(size_t size);

private:
    struct TBackground;
    // Waits until the thread has hashed every piece handed to it, and ends it.
    void DrainBackground();

    TSHA1Digest m_tDigest;            // the result; valid only once m_bFinished is set
    EVP_MD_CTX* m_pContext = nullptr; // running engine state; null until Init
    bool m_bFinished = false;         // GetDigest has filled m_tDigest since the last Init
    bool m_bBackground = false;       // SetBackground(true) was asked
    // The pieces and their thread while hashing beside the feeder; null otherwise. While its
    // thread runs, only that thread touches m_pContext.
    std::unique_ptr<TBackground> m_pBackground;
};

// Incremental SHA-256; as CSHA1Digest.
class CSHA256Digest
{
public:
    CSHA256Digest() {}
    ~CSHA256Digest();
    CSHA256Digest(const CSHA256Digest&) = delete;
    CSHA256Digest& operator=(const CSHA256Digest&) = delete;

    void Init();
    void Update(const void* data, unsigned long length);
    const TSHA256Digest& GetDigest();

private:
    TSHA256Digest m_tDigest;          // the result; valid only once m_bFinished is set
    EVP_MD_CTX* m_pContext = nullptr; // running engine state; null until Init
    bool m_bFinished = false;         // GetDigest has filled m_tDigest since the last Init
};

// The identity of a registered server connection or of a workspace database.
class CIdentity
{
public:
    static constexpr size_t SIZE = 20;

    CIdentity();
    CIdentity(const CIdentity& other);
    explicit CIdentity(const unsigned char* data);
    CIdentity& operator=(const CIdentity& other);

    bool operator==(const CIdentity& other) const;
    bool operator!=(const CIdentity& other) const { return !operator==(other); }
    // True for the empty identity (20 zero bytes), which stands for "none".
    bool IsEmpty() const;

    // Replaces the value with a new, unpredictable identity; throws ECryptoError when the
    // random generator or the digest fails (the value is then left unchanged).
    void Generate();

    const unsigned char* GetData() const { return m_abyIdentity; }
    unsigned char* GetData() { return m_abyIdentity; }

private:
    unsigned char m_abyIdentity[SIZE]; // raw identity bytes; all zero for the empty identity
};

// Lower-case hexadecimal text of bytes, two digits per byte, no separator or prefix.
class CHexDump : public CString
{
public:
    CHexDump(const unsigned char* data, unsigned long length);
};

// The 40-digit text of a 20-byte SHA-1 value.
class CSHA1HashHexDump : public CHexDump
{
public:
    explicit CSHA1HashHexDump(const unsigned char* digest) : CHexDump(digest, TSHA1Digest::SIZE) {}
};

// The 64-digit text of a 32-byte SHA-256 value.
class CSHA256HashHexDump : public CHexDump
{
public:
    explicit CSHA256HashHexDump(const unsigned char* digest) : CHexDump(digest, TSHA256Digest::SIZE)
    {
    }
};

// Fills the buffer with cryptographically strong random bytes; throws ECryptoError when the
// generator cannot deliver them (the buffer's content is then not to be used).
void GenerateRandomBytes(unsigned char* buffer, unsigned long length);

} // namespace TARNIX::VCM
