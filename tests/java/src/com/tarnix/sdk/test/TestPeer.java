package com.tarnix.sdk.test;

import java.nio.charset.StandardCharsets;

/** The scripted server peer of the tests, one client connection, built step by step. */
final class TestPeer implements AutoCloseable {
    static {
        System.loadLibrary("tarnix-testpeer-jni");
    }

    private long peer = create();

    int port() {
        return port(peer);
    }

    /** Hello, details and the login of user with password, then the lists after a login. */
    TestPeer login(String user, String password) {
        login(peer, utf8(user), utf8(password));
        return this;
    }

    /** The same login on a server of version major.minor. */
    TestPeer loginAt(String user, String password, int major, int minor) {
        loginAt(peer, utf8(user), utf8(password), major, minor);
        return this;
    }

    /**
     * On a 2006.2 server, after the view: the first update of workspace 1 of stream 5, its root
     * holding one file of that name and content.
     */
    TestPeer serveFirstUpdate(String name, byte[] content) {
        serveFirstUpdate(peer, utf8(name), content);
        return this;
    }

    /** A later update of workspace 1 that brings nothing new. */
    TestPeer serveEmptyUpdate() {
        serveEmptyUpdate(peer);
        return this;
    }

    /** The push of one commit of one item to the change-item synchronisation object. */
    TestPeer serveCommitPush() {
        serveCommitPush(peer);
        return this;
    }

    /** Every further call answered with result 1. */
    TestPeer refuseCalls() {
        refuseCalls(peer);
        return this;
    }

    /** The user list's request, answered with one user of that many groups. */
    TestPeer serveUser(long id, String name, int groups) {
        serveUser(peer, id, utf8(name), groups);
        return this;
    }

    /** The group list's request, answered with one group. */
    TestPeer serveGroup(long id, String name) {
        serveGroup(peer, id, utf8(name));
        return this;
    }

    /** The request for the view of repository 1. */
    TestPeer serveReposView() {
        serveReposView(peer);
        return this;
    }

    /** The view's stream list: stream 5, "main". */
    TestPeer serveStreams() {
        serveStreams(peer);
        return this;
    }

    /** The request for revision of file 40 in stream 5, answered with bytes. */
    TestPeer serveRevision(long revision, byte[] bytes) {
        serveRevision(peer, revision, bytes);
        return this;
    }

    /** The issue type list: one type. */
    TestPeer serveIssueType(long id, String name) {
        serveIssueType(peer, id, utf8(name));
        return this;
    }

    /** The issue state list: one state of type with modifiable fields 100 up and actions 200, 201. */
    TestPeer serveIssueState(long id, long type, int modifiable) {
        serveIssueState(peer, id, type, modifiable);
        return this;
    }

    /** The issue action list: one action of type with end users 1 to endUsers. */
    TestPeer serveIssueAction(long id, long type, int endUsers) {
        serveIssueAction(peer, id, type, endUsers);
        return this;
    }

    /** The query for all issues: issues 1 to count, released when the query is destroyed. */
    TestPeer serveAllIssues(int count) {
        serveAllIssues(peer, count);
        return this;
    }

    /** A call of code to handle, answered with result. */
    TestPeer expectCall(int handle, int code, int result) {
        expectCall(peer, handle, code, result);
        return this;
    }

    /** Every further frame taken until the client closes. */
    TestPeer serveCalls() {
        serveCalls(peer);
        return this;
    }

    void start() {
        start(peer);
    }

    /** Waits for the script's end; true when every step held. */
    boolean finish() {
        return finish(peer);
    }

    int frameCount() {
        return frameCount(peer);
    }

    /** Whether a frame's body held the UTF-8 bytes of text. */
    boolean received(String text) {
        return receivedBytes(peer, utf8(text));
    }

    /** The 32-bit value the loaded library at path exports under symbol; -1 when none. */
    static long dataExport(String library, String symbol) {
        return dataExport(utf8(library), utf8(symbol));
    }

    @Override
    public void close() {
        if (peer != 0)
            free(peer);
        peer = 0;
    }

    private static byte[] utf8(String text) {
        return text.getBytes(StandardCharsets.UTF_8);
    }

    private static native long create();
    private static native void free(long peer);
    private static native int port(long peer);
    private static native void login(long peer, byte[] user, byte[] password);
    private static native void loginAt(long peer, byte[] user, byte[] password, int major, int minor);
    private static native void serveFirstUpdate(long peer, byte[] name, byte[] content);
    private static native void serveEmptyUpdate(long peer);
    private static native void serveCommitPush(long peer);
    private static native void refuseCalls(long peer);
    private static native void serveUser(long peer, long id, byte[] name, int groups);
    private static native void serveGroup(long peer, long id, byte[] name);
    private static native void expectCall(long peer, int handle, int code, int result);
    private static native void serveReposView(long peer);
    private static native void serveStreams(long peer);
    private static native void serveRevision(long peer, long revision, byte[] bytes);
    private static native void serveIssueType(long peer, long id, byte[] name);
    private static native void serveIssueState(long peer, long id, long type, int modifiable);
    private static native void serveIssueAction(long peer, long id, long type, int endUsers);
    private static native void serveAllIssues(long peer, int count);
    private static native void serveCalls(long peer);
    private static native void start(long peer);
    private static native boolean finish(long peer);
    private static native int frameCount(long peer);
    private static native boolean receivedBytes(long peer, byte[] text);
    private static native long dataExport(byte[] library, byte[] symbol);
}
