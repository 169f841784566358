#include "vcm/VCMDigest.h"

#include "vcm/VCMNetwork.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace TARNIX::VCM
{

namespace
{

// Text of the oldest error libcrypto queued on this thread; the rest of the queue is dropped
// so that a later failure does not report a stale reason.
CString TakeLibraryReason()
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return CString();
    char text[256];
    ERR_error_string_n(code, text, sizeof(text));
    return CString(text, wxConvUTF8);
}

// The algorithm of that name fetched once from the default library context: a digest started
// with the built-in table's entry looks its implementation up again at every start, which for
// the digest of every small file added costs as much as the digest itself. The table's entry
// when the fetch fails.
const EVP_MD* FetchedDigest(const char* algorithm, const EVP_MD* builtIn)
{
    EVP_MD* const fetched = EVP_MD_fetch(nullptr, algorithm, nullptr);
    return fetched ? fetched : builtIn;
}

const EVP_MD* SHA1Algorithm()
{
    static const EVP_MD* const md = FetchedDigest("SHA1", EVP_sha1());
    return md;
}

const EVP_MD* SHA256Algorithm()
{
    static const EVP_MD* const md = FetchedDigest("SHA256", EVP_sha256());
    return md;
}

// The shared engine of both digest classes: md names the algorithm, name is used in errors.
// A context of an earlier computation is started again in place.
EVP_MD_CTX* StartDigest(EVP_MD_CTX* context, const EVP_MD* md, const wchar_t* name)
{
    if (context != nullptr)
    {
        if (EVP_DigestInit_ex(context, md, nullptr) == 1)
            return context;
        EVP_MD_CTX_destroy(context);
    }
    EVP_MD_CTX* fresh = EVP_MD_CTX_create();
    if (fresh == nullptr)
        throw ECryptoError(CString().Format(L"%s digest context creation", name));
    if (EVP_DigestInit(fresh, md) != 1)
    {
        EVP_MD_CTX_destroy(fresh);
        throw ECryptoError(CString().Format(L"%s digest start", name));
    }
    return fresh;
}

// Contexts of this thread's digests that are gone, one of each algorithm, kept for the next
// digest started here: a context and its algorithm's state made anew (and freed) for every
// small file hashed cost more than the hash of its bytes. A context handed on is started again
// before any use, whatever state it was left in.
struct TSpareContexts
{
    EVP_MD_CTX* m_pSHA1 = nullptr;
    EVP_MD_CTX* m_pSHA256 = nullptr;
    bool m_bGone = false; // the thread is ending: nothing more is kept
    TSpareContexts() = default;
    TSpareContexts(const TSpareContexts&) = delete;
    TSpareContexts& operator=(const TSpareContexts&) = delete;
    ~TSpareContexts()
    {
        m_bGone = true;
        EVP_MD_CTX_free(m_pSHA1);
        EVP_MD_CTX_free(m_pSHA256);
        m_pSHA1 = nullptr;
        m_pSHA256 = nullptr;
    }
};

thread_local TSpareContexts t_spareContexts;

EVP_MD_CTX* TakeSpare(EVP_MD_CTX*& slot)
{
    EVP_MD_CTX* const context = slot;
    slot = nullptr;
    return context;
}

void KeepSpare(EVP_MD_CTX*& slot, EVP_MD_CTX* context)
{
    if (context == nullptr)
        return;
    if (slot == nullptr && !t_spareContexts.m_bGone)
        slot = context;
    else
        EVP_MD_CTX_free(context);
}

void FeedDigest(EVP_MD_CTX* context, const void* data, unsigned long length, const wchar_t* name)
{
    if (length == 0)
        return;
    if (EVP_DigestUpdate(context, data, length) != 1)
        throw ECryptoError(CString().Format(L"%s digest update", name));
}

void FinishDigest(EVP_MD_CTX* context, unsigned char* out, unsigned int size, const wchar_t* name)
{
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int produced = 0;
    // The context keeps its algorithm's state for the next start (StartDigest).
    if (EVP_DigestFinal_ex(context, value, &produced) != 1 || produced != size)
        throw ECryptoError(CString().Format(L"%s digest completion", name));
    memcpy(out, value, size);
}

const wchar_t* const kSHA1 = L"SHA-1";
const wchar_t* const kSHA256 = L"SHA-256";

} // namespace

// ---- ECryptoError ----

ECryptoError::ECryptoError(const CString& operation)
    : m_strOperation(operation), m_strReason(TakeLibraryReason())
{
}

ECryptoError::ECryptoError(const CString& operation, const CString& reason)
    : m_strOperation(operation), m_strReason(reason)
{
}

CString ECryptoError::GetErrorMessage() const
{
    CString text;
    if (m_strReason.empty())
        text.Format(L"Cryptographic operation failed: %s", m_strOperation);
    else
        text.Format(L"Cryptographic operation failed: %s (%s)", m_strOperation, m_strReason);
    return text;
}

// ---- TSHA1Digest / TSHA256Digest ----

TSHA1Digest& TSHA1Digest::operator=(const unsigned char* data)
{
    memmove(m_abyDigest, data, SIZE);
    return *this;
}

bool TSHA1Digest::operator==(const TSHA1Digest& other) const
{
    return memcmp(m_abyDigest, other.m_abyDigest, SIZE) == 0;
}

bool TSHA1Digest::operator<(const TSHA1Digest& other) const
{
    return memcmp(m_abyDigest, other.m_abyDigest, SIZE) < 0;
}

void TSHA1Digest::Zero()
{
    memset(m_abyDigest, 0, SIZE);
}

bool TSHA1Digest::IsZero() const
{
    for (unsigned char byte : m_abyDigest)
        if (byte != 0)
            return false;
    return true;
}

TSHA256Digest& TSHA256Digest::operator=(const unsigned char* data)
{
    memmove(m_abyDigest, data, SIZE);
    return *this;
}

bool TSHA256Digest::operator==(const TSHA256Digest& other) const
{
    return memcmp(m_abyDigest, other.m_abyDigest, SIZE) == 0;
}

bool TSHA256Digest::operator<(const TSHA256Digest& other) const
{
    return memcmp(m_abyDigest, other.m_abyDigest, SIZE) < 0;
}

void TSHA256Digest::Zero()
{
    memset(m_abyDigest, 0, SIZE);
}

// ---- CSHA1Digest ----

namespace
{
constexpr size_t kBackgroundPiece = 256 * 1024;
constexpr size_t kBackgroundQueued = 4;
} // namespace

struct CSHA1Digest::TBackground
{
    // A piece waiting for the thread: the first m_nLength bytes of m_aBytes count. A block
    // taken over whole goes back to m_aFreeBlocks with its size; a gathered piece to m_aFree.
    struct TQueued
    {
        TDigestBlock m_aBytes;
        size_t m_nLength = 0;
        bool m_bBlock = false;
    };

    std::mutex m_mutex;
    std::condition_variable m_changed;       // a piece queued, taken or hashed
    std::deque<TQueued> m_aQueued;           // pieces, oldest first
    std::vector<TDigestBlock> m_aFree;       // hashed pieces kept for reuse
    std::vector<TDigestBlock> m_aFreeBlocks; // hashed blocks kept for reuse
    TDigestBlock m_aPiece;                   // the piece the feeder fills
    std::thread m_oThread;                   // started with the first full piece
    bool m_bHashing = false;                 // the thread holds a piece taken from m_aQueued
    bool m_bStop = false;                    // the thread ends once m_aQueued is empty
    std::exception_ptr m_pError;             // the first failure of the thread, raised by GetDigest

    // The thread: hashes the queued pieces in order into the context.
    void Run(EVP_MD_CTX* context)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;)
        {
            m_changed.wait(lock, [this] { return m_bStop || !m_aQueued.empty(); });
            if (m_aQueued.empty())
                return;
            TQueued piece = std::move(m_aQueued.front());
            m_aQueued.pop_front();
            m_bHashing = true;
            lock.unlock();
            try
            {
                if (!m_pError)
                    FeedDigest(context, piece.m_aBytes.data(),
                               static_cast<unsigned long>(piece.m_nLength), kSHA1);
            }
            catch (...)
            {
                m_pError = std::current_exception();
            }
            if (!piece.m_bBlock)
                piece.m_aBytes.clear();
            lock.lock();
            (piece.m_bBlock ? m_aFreeBlocks : m_aFree).push_back(std::move(piece.m_aBytes));
            m_bHashing = false;
            m_changed.notify_all();
        }
    }

    // Hands a piece to the thread, starting it first; waits while four pieces wait. False
    // when no thread is to be had: the caller hashes the piece itself.
    bool Queue(EVP_MD_CTX* context, TDigestBlock&& bytes, size_t length, bool block)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_oThread.joinable())
        {
            try
            {
                m_oThread = std::thread([this, context] { Run(context); });
            }
            catch (const std::system_error&)
            {
                return false;
            }
        }
        m_changed.wait(lock, [this] { return m_aQueued.size() < kBackgroundQueued; });
        TQueued piece;
        piece.m_aBytes = std::move(bytes);
        piece.m_nLength = length;
        piece.m_bBlock = block;
        m_aQueued.push_back(std::move(piece));
        m_changed.notify_all();
        return true;
    }

    // A fresh gathered piece in exchange for one queued.
    TDigestBlock TakeFreePiece()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_aFree.empty())
            return {};
        TDigestBlock piece = std::move(m_aFree.back());
        m_aFree.pop_back();
        return piece;
    }
};

CSHA1Digest::CSHA1Digest() = default;

CSHA1Digest::~CSHA1Digest()
{
    DrainBackground();
    KeepSpare(t_spareContexts.m_pSHA1, m_pContext);
}

void CSHA1Digest::SetBackground(bool on)
{
    m_bBackground = on;
}

void CSHA1Digest::DrainBackground()
{
    if (!m_pBackground || !m_pBackground->m_oThread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_pBackground->m_mutex);
        m_pBackground->m_bStop = true;
    }
    m_pBackground->m_changed.notify_all();
    m_pBackground->m_oThread.join();
    m_pBackground->m_bStop = false;
}

void CSHA1Digest::Init()
{
    // Bytes of the computation before are of no use now.
    DrainBackground();
    if (m_pBackground)
    {
        m_pBackground->m_aPiece.clear();
        m_pBackground->m_pError = nullptr;
    }
    m_bFinished = false;
    EVP_MD_CTX* old = m_pContext ? m_pContext : TakeSpare(t_spareContexts.m_pSHA1);
    m_pContext = nullptr;
    m_pContext = StartDigest(old, SHA1Algorithm(), kSHA1);
}

void CSHA1Digest::Update(const void* data, unsigned long length)
{
    if (m_bFinished)
        throw ECryptoError(L"SHA-1 digest update", L"the digest was already completed");
    if (m_pContext == nullptr)
        Init();
    if (!m_bBackground)
    {
        FeedDigest(m_pContext, data, length, kSHA1);
        return;
    }
    if (!m_pBackground)
        m_pBackground = std::make_unique<TBackground>();
    TBackground& background = *m_pBackground;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    while (length > 0)
    {
        TDigestBlock& piece = background.m_aPiece;
        if (piece.capacity() < kBackgroundPiece)
            piece.reserve(kBackgroundPiece);
        const size_t n = std::min<size_t>(length, kBackgroundPiece - piece.size());
        piece.insert(piece.end(), bytes, bytes + n);
        bytes += n;
        length -= static_cast<unsigned long>(n);
        if (piece.size() < kBackgroundPiece)
            break;
        const size_t full = piece.size();
        if (!background.Queue(m_pContext, std::move(piece), full, false))
        {
            // No thread to be had: this piece is hashed here.
            FeedDigest(m_pContext, piece.data(), static_cast<unsigned long>(piece.size()), kSHA1);
            piece.clear();
            continue;
        }
        piece = background.TakeFreePiece();
    }
}

void CSHA1Digest::UpdateBlock(TDigestBlock&& block, size_t length)
{
    length = std::min(length, block.size());
    if (!m_bBackground || m_bFinished || m_pContext == nullptr)
    {
        Update(block.data(), static_cast<unsigned long>(length));
        return;
    }
    if (length == 0)
        return;
    if (!m_pBackground)
        m_pBackground = std::make_unique<TBackground>();
    TBackground& background = *m_pBackground;
    // The bytes gathered before the block are hashed before it.
    TDigestBlock& piece = background.m_aPiece;
    if (!piece.empty())
    {
        const size_t gathered = piece.size();
        if (!background.Queue(m_pContext, std::move(piece), gathered, false))
        {
            FeedDigest(m_pContext, piece.data(), static_cast<unsigned long>(gathered), kSHA1);
            piece.clear();
        }
        else
            piece = background.TakeFreePiece();
    }
    if (!background.Queue(m_pContext, std::move(block), length, true))
        FeedDigest(m_pContext, block.data(), static_cast<unsigned long>(length), kSHA1);
}

TDigestBlock CSHA1Digest::TakeBlock(size_t size)
{
    TDigestBlock block;
    if (m_pBackground)
    {
        std::lock_guard<std::mutex> lock(m_pBackground->m_mutex);
        std::vector<TDigestBlock>& free = m_pBackground->m_aFreeBlocks;
        while (!free.empty() && block.size() < size)
        {
            block = std::move(free.back());
            free.pop_back();
        }
    }
    if (block.size() < size)
        block.resize(size);
    return block;
}

const TSHA1Digest& CSHA1Digest::GetDigest()
{
    if (m_bFinished)
        return m_tDigest;
    if (m_pContext == nullptr)
        Init();
    if (m_pBackground)
    {
        // The pieces go in order: the thread's first, then the one being filled.
        DrainBackground();
        if (std::exception_ptr error = m_pBackground->m_pError)
        {
            m_pBackground->m_pError = nullptr;
            std::rethrow_exception(error);
        }
        TDigestBlock& piece = m_pBackground->m_aPiece;
        if (!piece.empty())
            FeedDigest(m_pContext, piece.data(), static_cast<unsigned long>(piece.size()), kSHA1);
        piece.clear();
    }
    FinishDigest(m_pContext, m_tDigest.m_abyDigest, TSHA1Digest::SIZE, kSHA1);
    m_bFinished = true;
    return m_tDigest;
}

// ---- CSHA256Digest ----

CSHA256Digest::~CSHA256Digest()
{
    KeepSpare(t_spareContexts.m_pSHA256, m_pContext);
}

void CSHA256Digest::Init()
{
    m_bFinished = false;
    EVP_MD_CTX* old = m_pContext ? m_pContext : TakeSpare(t_spareContexts.m_pSHA256);
    m_pContext = nullptr;
    m_pContext = StartDigest(old, SHA256Algorithm(), kSHA256);
}

void CSHA256Digest::Update(const void* data, unsigned long length)
{
    if (m_bFinished)
        throw ECryptoError(L"SHA-256 digest update", L"the digest was already completed");
    if (m_pContext == nullptr)
        Init();
    FeedDigest(m_pContext, data, length, kSHA256);
}

const TSHA256Digest& CSHA256Digest::GetDigest()
{
    if (m_bFinished)
        return m_tDigest;
    if (m_pContext == nullptr)
        Init();
    FinishDigest(m_pContext, m_tDigest.m_abyDigest, TSHA256Digest::SIZE, kSHA256);
    m_bFinished = true;
    return m_tDigest;
}

// ---- CIdentity ----

CIdentity::CIdentity()
{
    memset(m_abyIdentity, 0, SIZE);
}

CIdentity::CIdentity(const CIdentity& other)
{
    memcpy(m_abyIdentity, other.m_abyIdentity, SIZE);
}

CIdentity::CIdentity(const unsigned char* data)
{
    memcpy(m_abyIdentity, data, SIZE);
}

CIdentity& CIdentity::operator=(const CIdentity& other)
{
    if (this != &other)
        memcpy(m_abyIdentity, other.m_abyIdentity, SIZE);
    return *this;
}

bool CIdentity::operator==(const CIdentity& other) const
{
    return memcmp(m_abyIdentity, other.m_abyIdentity, SIZE) == 0;
}

bool CIdentity::IsEmpty() const
{
    for (unsigned char byte : m_abyIdentity)
        if (byte != 0)
            return false;
    return true;
}

void CIdentity::Generate()
{
    // The host name only spreads identities of different machines apart; the random bytes
    // make each one unpredictable.
    const CString host = GetFullyQualifiedHostname();
    CSHA1Digest digest;
    digest.Init();
    for (wxString::const_iterator it = host.begin(); it != host.end(); ++it)
    {
        const unsigned int unit = static_cast<unsigned int>((*it).GetValue());
        const unsigned char bytes[4] = {
            static_cast<unsigned char>(unit), static_cast<unsigned char>(unit >> 8),
            static_cast<unsigned char>(unit >> 16), static_cast<unsigned char>(unit >> 24)};
        digest.Update(bytes, sizeof(bytes));
    }
    unsigned char nonce[8];
    GenerateRandomBytes(nonce, sizeof(nonce));
    digest.Update(nonce, sizeof(nonce));
    memcpy(m_abyIdentity, digest.GetDigest().m_abyDigest, SIZE);
}

// ---- hex dumps ----

CHexDump::CHexDump(const unsigned char* data, unsigned long length)
{
    static const wchar_t kDigits[] = L"0123456789abcdef";
    std::wstring text(static_cast<size_t>(length) * 2, L'0');
    for (unsigned long i = 0; i < length; ++i)
    {
        text[2 * i] = kDigits[data[i] >> 4];
        text[2 * i + 1] = kDigits[data[i] & 0x0F];
    }
    assign(text);
}

// ---- random bytes ----

void GenerateRandomBytes(unsigned char* buffer, unsigned long length)
{
    // RAND_bytes takes an int count; larger requests go in pieces.
    while (length > 0)
    {
        const int piece =
            length > static_cast<unsigned long>(INT_MAX) ? INT_MAX : static_cast<int>(length);
        if (RAND_bytes(buffer, piece) != 1)
            throw ECryptoError(L"random byte generation");
        buffer += piece;
        length -= static_cast<unsigned long>(piece);
    }
}

} // namespace TARNIX::VCM
