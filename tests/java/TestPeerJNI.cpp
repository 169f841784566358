// The scripted server peer for the Java tests, over the peer's C interface, and a reader of
// the binding's data exports. Texts arrive as UTF-8 byte arrays, so what the peer sends and
// expects is exactly the bytes the test chose.

#include "SDKPeerC.h"
#include "com_tarnix_sdk_test_TestPeer.h"

#include <dlfcn.h>

#include <cstdint>
#include <string>

namespace
{

// Turns the number the Java side keeps back into the pointer that create handed out. Going through
// intptr_t makes the integer pointer-sized first, so the cast also fits platforms with 32-bit
// pointers. Nothing is checked here: the value must come from create.
TNXTestPeer* Peer(jlong peer)
{
    return reinterpret_cast<TNXTestPeer*>(static_cast<intptr_t>(peer));
}

// Copies a Java array into a string of the same length, so zero bytes inside it survive. The array
// must not be null, since its length is read at once. An empty array gives an empty string without
// a copy call.
std::string Bytes(JNIEnv* env, jbyteArray bytes)
{
    std::string out(static_cast<size_t>(env->GetArrayLength(bytes)), '\0');
    if (!out.empty())
        env->GetByteArrayRegion(bytes, 0, static_cast<jsize>(out.size()),
                                reinterpret_cast<jbyte*>(&out[0]));
    return out;
}

} // namespace

// The virtual machine finds these functions by their exact Java_ names, so C linkage is needed to
// keep C++ from mangling them. The jclass parameter shows that the Java methods are static, which
// is why a peer is named by an explicit handle and not by an object.
extern "C"
{

    JNIEXPORT jlong JNICALL Java_com_tarnix_sdk_test_TestPeer_create(JNIEnv*, jclass)
    {
        // The pointer travels as a plain number that the garbage collector knows nothing about, so
        // the Java side has to hand it to free itself.
        return static_cast<jlong>(reinterpret_cast<intptr_t>(tnxtest_peer_new()));
    }

    JNIEXPORT void JNICALL Java_com_tarnix_sdk_test_TestPeer_free(JNIEnv*, jclass, jlong peer)
    {
        // The handle arrives by value, so the Java side's copy keeps its old number after this
        // call and must not be used again.
        tnxtest_peer_free(Peer(peer));
    }

    JNIEXPORT jint JNICALL Java_com_tarnix_sdk_test_TestPeer_port(JNIEnv*, jclass, jlong peer)
    {
        return tnxtest_peer_port(Peer(peer));
    }

    JNIEXPORT void JNICALL Java_com_tarnix_sdk_test_TestPeer_login(JNIEnv* env, jclass, jlong peer,
                                                                   jbyteArray user,
                                                                   jbyteArray password)
    {
        // Both temporary strings live until the whole call has returned, so their pointers hold
        // for its length. Passed as C strings, the texts end at their first zero byte.
        tnxtest_peer_login(Peer(peer), Bytes(env, user).c_str(), Bytes(env, password).c_str());
    }

    JNIEXPORT void JNICALL Java_com_tarnix_sdk_test_TestPeer_loginAt(JNIEnv* env, jclass,
                                                                     jlong peer, jbyteArray user,
                                                                     jbyteArray password,
                                                                     jint major, jint minor)
    {
        // Java has no unsigned int, so the version parts arrive signed and are converted here; a
        // negative one would wrap to a large number.
        tnxtest_peer_login_at(Peer(peer), Bytes(env, user).c_str(), Bytes(env, password).c_str(),
                              static_cast<unsigned int>(major), static_cast<unsigned int>(minor));
    }

    JNIEXPORT void JNICALL Java_com_tarnix_sdk_test_TestPeer_serveFirstUpdate(JNIEnv* env, jclass,
                                                                              jlong peer,
                                                                              jbyteArray name,
                                                                              jbyteArray bytes)
    {
        // The content goes over as pointer and length, so it may hold zero bytes, unlike the name.
        // A named string lets both values come from one copy of the array.
        const std::string content = Bytes(env, bytes);
        tnxtest_peer_serve_first_update(Peer(peer), Bytes(env, name).c_str(), content.data(),
                                        static_cast<unsigned int>(content.size()));
    }

    JNIEXPORT void JNICALL Java_com_tarnix_sdk_test_TestPeer_serveEmptyUpdate(JNIEnv*, jclass,
                                                                              jlong peer)
    {
        // No Java array is read here, so the environment parameter stays unnamed and only the
        // handle is passed on.
        tnxtest_peer_serve_empty_update(Peer(peer));
    }

    JNIEXPORT void JNICALL Java_com_tarnix_sdk_test_TestPeer_serveCommitPush(JNIEnv*, jclass,
                                                                             jlong peer)
    {
        tnxtest_peer_serve_commit_push(Peer(peer));
    }

    JNIEXPORT void JNICALL Java_com_tarnix_sdk_test_TestPeer_refuseCalls(JNIEnv*, jclass,
                                                                         jlong peer)
    {
        tnxtest_peer_refuse_calls(Peer(peer));
    }

    JNIEXPORT void JNICALL Java_com_tarnix_sdk_test_TestPeer_serveUser(JNIEnv* env, jclass,
                                                                       jlong peer, jlong id,
                                                                       jbyteArray name, jint groups)
    {
        // The id is a jlong so that the full unsigned 32-bit range fits: 4294967295 arrives
        // positive and becomes 0xFFFFFFFF. Larger values lose their upper bits.
        tnxtest_peer_serve_user(Peer(peer), static_cast<unsigned int>(id), Bytes(env, name).c_str(),
                                static_cast<unsigned int>(groups));
    }

    JNIEXPORT void JNICALL Java_com_tarnix_sdk_test_TestPeer_serveGroup(JNIEnv* env, jclass,
                                                                        jlong peer, jlong id,
                                                                        jbyteArray name)
    {
        // The id narrows to 32 bits as in serveUser.
        tnxtest_peer_serve_group(Peer(peer), static_cast<unsigned int>(id),
                                 Bytes(env, name).c_str());
    }

    JNIEXPORT void JNICALL Java_com_tarnix_sdk_test_TestPeer_expectCall(JNIEnv*, jclass, jlong peer,
                                                                        jint handle, jint code,
                                                                        jint result)
    {
        // The casts keep only the low bits: 16 for handle and code, 8 for the result. A jint of
        // 65535 passes as handle 0xFFFF, while a result of 256 would turn into 0.
        tnxtest_peer_expect_call(Peer(peer), static_cast<unsigned short>(handle),
                                 static_cast<unsigned short>(code),
                                 static_cast<unsigned char>(result));
    }

    JNIEXPORT void JNICALL Java_com_tarnix_sdk_test_TestPeer_serveReposView(JNIEnv*, jclass,
                                                                            jlong peer)
    {
        tnxtest_peer_serve_repos_view(Peer(peer));
    }

    JNIEXPORT void JNICALL Java_com_tarnix_sdk_test_TestPeer_serveStreams(JNIEnv*, jclass,
                                                                          jlong peer)
    {
        tnxtest_peer_serve_streams(Peer(peer));
    }

    JNIEXPORT void JNICALL Java_com_tarnix_sdk_test_TestPeer_serveRevision(JNIEnv* env, jclass,
                                                                           jlong peer,
                                                                           jlong revision,
                                                                           jbyteArray bytes)
    {
        // The local string keeps the bytes alive during the call and supplies their exact length,
        // so binary data with zero bytes arrives whole.
        const std::string data = Bytes(env, bytes);
        tnxtest_peer_serve_revision(Peer(peer), static_cast<unsigned int>(revision), data.data(),
                                    static_cast<unsigned int>(data.size()));
    }

    JNIEXPORT void JNICALL Java_com_tarnix_sdk_test_TestPeer_serveIssueType(JNIEnv* env, jclass,
                                                                            jlong peer, jlong id,
                                                                            jbyteArray name)
    {
        // The name's temporary string is destroyed once the call returns.
        tnxtest_peer_serve_issue_type(Peer(peer), static_cast<unsigned int>(id),
                                      Bytes(env, name).c_str());
    }

    JNIEXPORT void JNICALL Java_com_tarnix_sdk_test_TestPeer_serveIssueState(JNIEnv*, jclass,
                                                                             jlong peer, jlong id,
                                                                             jlong type,
                                                                             jint modifiable)
    {
        // Both ids use jlong for the unsigned range, while the flag is a jint passed on as a
        // number, not reduced to true or false.
        tnxtest_peer_serve_issue_state(Peer(peer), static_cast<unsigned int>(id),
                                       static_cast<unsigned int>(type),
                                       static_cast<unsigned int>(modifiable));
    }

    JNIEXPORT void JNICALL Java_com_tarnix_sdk_test_TestPeer_serveIssueAction(JNIEnv*, jclass,
                                                                              jlong peer, jlong id,
                                                                              jlong type,
                                                                              jint endUsers)
    {
        // The last argument keeps its numeric value, as the flag in serveIssueState does.
        tnxtest_peer_serve_issue_action(Peer(peer), static_cast<unsigned int>(id),
                                        static_cast<unsigned int>(type),
                                        static_cast<unsigned int>(endUsers));
    }

    JNIEXPORT void JNICALL Java_com_tarnix_sdk_test_TestPeer_serveAllIssues(JNIEnv*, jclass,
                                                                            jlong peer, jint count)
    {
        // A negative count is not refused: -1 would become 4294967295.
        tnxtest_peer_serve_all_issues(Peer(peer), static_cast<unsigned int>(count));
    }

    JNIEXPORT void JNICALL Java_com_tarnix_sdk_test_TestPeer_serveCalls(JNIEnv*, jclass, jlong peer)
    {
        tnxtest_peer_serve_calls(Peer(peer));
    }

    JNIEXPORT void JNICALL Java_com_tarnix_sdk_test_TestPeer_start(JNIEnv*, jclass, jlong peer)
    {
        tnxtest_peer_start(Peer(peer));
    }

    JNIEXPORT jboolean JNICALL Java_com_tarnix_sdk_test_TestPeer_finish(JNIEnv*, jclass, jlong peer)
    {
        // The explicit choice maps any nonzero answer to JNI_TRUE, where a plain cast to the 8-bit
        // jboolean could cut a value such as 256 down to 0.
        return tnxtest_peer_finish(Peer(peer)) ? JNI_TRUE : JNI_FALSE;
    }

    JNIEXPORT jint JNICALL Java_com_tarnix_sdk_test_TestPeer_frameCount(JNIEnv*, jclass, jlong peer)
    {
        // Java receives a signed count, so a value above 2147483647 would not come through as
        // itself.
        return static_cast<jint>(tnxtest_peer_frame_count(Peer(peer)));
    }

    JNIEXPORT jboolean JNICALL Java_com_tarnix_sdk_test_TestPeer_receivedBytes(JNIEnv* env, jclass,
                                                                               jlong peer,
                                                                               jbyteArray bytes)
    {
        // The length goes along with the pointer, so the wanted bytes may include zeros and need
        // no terminator.
        const std::string wanted = Bytes(env, bytes);
        return tnxtest_peer_received_bytes(Peer(peer), wanted.data(),
                                           static_cast<unsigned int>(wanted.size()))
                   ? JNI_TRUE
                   : JNI_FALSE;
    }

    // The 32-bit data export symbol of the library already loaded from path; -1 when the
    // library or the symbol is not there.
    JNIEXPORT jlong JNICALL Java_com_tarnix_sdk_test_TestPeer_dataExport(JNIEnv* env, jclass,
                                                                         jbyteArray library,
                                                                         jbyteArray symbol)
    {
        // RTLD_NOLOAD yields a handle only if the library is already in the process, so the value
        // read belongs to the copy in use and a wrong path loads nothing. A successful call still
        // adds a reference, which dlclose gives back.
        void* handle = ::dlopen(Bytes(env, library).c_str(), RTLD_NOW | RTLD_NOLOAD);
        // Without a handle no reference was taken, so there is nothing to close.
        if (!handle)
            return -1;
        // dlsym gives the address of the variable, not its value, so it has to be read through the
        // pointer.
        const void* value = ::dlsym(handle, Bytes(env, symbol).c_str());
        // The value is copied before dlclose, while the library is sure to be mapped. Widening
        // from uint32_t keeps it non-negative: a stored 0xFFFFFFFF returns 4294967295 and so stays
        // distinct from the -1 of a missing symbol.
        const jlong result = value ? static_cast<jlong>(*static_cast<const uint32_t*>(value)) : -1;
        ::dlclose(handle);
        return result;
    }

} // extern "C"
