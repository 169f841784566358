package com.tarnix.sdk.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.tarnix.sdk.TTNXClientMessage;
import com.tarnix.sdk.TTNXGroup;
import com.tarnix.sdk.TTNXIssue;
import com.tarnix.sdk.TTNXIssueAction;
import com.tarnix.sdk.TTNXIssueState;
import com.tarnix.sdk.TTNXIssueType;
import com.tarnix.sdk.TTNXIssueValue;
import com.tarnix.sdk.TTNXRepository;
import com.tarnix.sdk.TTNXSysEvent;
import com.tarnix.sdk.TTNXUser;
import com.tarnix.sdk.TarnixSDKJNI;
import java.net.ServerSocket;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.atomic.AtomicInteger;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/** The wrappers against the scripted server peer, as a Java program uses them. */
class SdkAgainstPeerTest {
    static final String NAME = "é😀 ann"; // two bytes, four bytes (a surrogate pair in Java)

    private final List<Long> connections = new ArrayList<>();
    private TestPeer peer;

    @BeforeEach
    void initialise() {
        assertEquals(0, TarnixSDKJNI.TNX_EnsureInitialised());
        TarnixSDKJNI.TNX_SetTraceMask(0);
    }

    @AfterEach
    void destroy() {
        for (long connection : connections)
            TarnixSDKJNI.TNX_DestroyConnection(connection);
        if (peer != null) {
            boolean held = peer.finish(); // a broken step prints the peer's transcript
            peer.close();
            assertTrue(held, "every step of the peer's script held");
        }
    }

    long connect(int port, String password) {
        long connection = TarnixSDKJNI.TNX_CreateConnection("127.0.0.1", port, 0, "alice", password, 0);
        if (connection != 0)
            connections.add(connection);
        return connection;
    }

    /** A peer that logs alice in and serves the user list (one user of 16 groups). */
    long loggedIn() {
        peer = new TestPeer().login("alice", "secret").serveUser(5, NAME, 16).serveCalls();
        return start();
    }

    long start() {
        peer.start();
        long connection = connect(peer.port(), "secret");
        assertNotEquals(0, connection);
        long[] access = {-1};
        assertEquals(0, TarnixSDKJNI.TNX_ConnectToServer(connection, access));
        return connection;
    }

    @Test
    void usersGroupsAndRepositories() {
        // The user list, the group list and a new user.
        peer = new TestPeer().login("alice", "secret").serveUser(5, NAME, 16).serveGroup(3, "dévs")
            .expectCall(1, 1, 0).serveCalls();
        long connection = start();
        long[] count = {99};
        assertEquals(0, TarnixSDKJNI.TNX_GetUserCount(connection, count));
        assertEquals(1, count[0]);
        try (TTNXUser user = new TTNXUser()) {
            long[] position = {0x7_0000_0000L};
            assertEquals(0, TarnixSDKJNI.TNX_GetFirstUser(connection, position, user));
            assertEquals(7, position[0] >>> 32, "the upper half of an in-out element survives");
            assertEquals(5, user.getNId());
            assertEquals(NAME, user.getPszUserName());
            assertEquals(1, user.getGroupId(0));
            assertEquals(16, user.getGroupId(15));
            assertEquals(0, user.getGroupId(16));
            assertEquals(0, user.getGroupId(-1));
            assertEquals(1, TarnixSDKJNI.TNX_GetNextUser(connection, position, user));
            assertNull(user.getPszUserName(), "the texts of a failed call are null");
        }
        try (TTNXGroup group = new TTNXGroup()) {
            long[] position = {0};
            assertEquals(0, TarnixSDKJNI.TNX_GetFirstGroup(connection, position, group));
            assertEquals("dévs", group.getPszGroupName());
            assertEquals(0, TarnixSDKJNI.TNX_GetGroupById(connection, group, 3));
            assertEquals(3, group.getNId());
        }
        // The repositories arrived with the login; one array walks them until status 1.
        List<String> names = new ArrayList<>();
        try (TTNXRepository repos = new TTNXRepository()) {
            long[] position = {0};
            for (int status = TarnixSDKJNI.TNX_GetFirstRepos(connection, position, repos); status == 0;
                 status = TarnixSDKJNI.TNX_GetNextRepos(connection, position, repos)) {
                names.add(repos.getPszReposName());
                assertNotEquals(0, repos.getTHandle());
            }
        }
        assertEquals(List.of("Main"), names);
        // A text with characters beyond U+FFFF reaches the server as UTF-8.
        String added = "😀 new é";
        assertEquals(0, TarnixSDKJNI.TNX_AddUser(connection, added, "pw", null, "", "", "", 1, 0));
        assertTrue(peer.received(added), "the name's UTF-8 bytes went out");
    }

    /** Walks the repositories once, so that the calls on repository 1 find it. */
    static void knowRepository(long connection) {
        try (TTNXRepository repos = new TTNXRepository()) {
            assertEquals(0, TarnixSDKJNI.TNX_GetFirstRepos(connection, new long[1], repos));
            assertEquals(1, repos.getNId());
        }
    }

    @Test
    void aRevisionIsReadIntoItsPartOfTheBuffer() {
        byte[] data = new byte[1000];
        for (int i = 0; i < data.length; ++i)
            data[i] = (byte) (i * 7 + i / 251);
        peer = new TestPeer().login("alice", "secret").serveReposView().serveStreams()
            .serveRevision(2, data).serveCalls();
        long connection = start();
        knowRepository(connection);
        long[] count = {0};
        assertEquals(0, TarnixSDKJNI.TNX_GetStreamCount(connection, 1, count));
        assertEquals(1, count[0]);
        long stream = TarnixSDKJNI.TNX_OpenStreamFileRev(connection, 1, 5, 40, 2);
        assertNotEquals(0, stream);
        short[] buffer = new short[1000];
        Arrays.fill(buffer, (short) -1);
        assertEquals(100, TarnixSDKJNI.TNX_ReadFromStream(stream, buffer, 10, 100));
        for (int i = 0; i < buffer.length; ++i) {
            int expected = i >= 10 && i < 110 ? data[i - 10] & 0xFF : -1;
            assertEquals(expected, buffer[i], "element " + i);
        }
        // Out of range: refused before the read, which keeps its place.
        assertThrows(IndexOutOfBoundsException.class, () -> TarnixSDKJNI.TNX_ReadFromStream(stream, buffer, 901, 100));
        assertEquals(900, TarnixSDKJNI.TNX_ReadFromStream(stream, buffer, 0, 1000), "the rest");
        for (int i = 0; i < 900; ++i)
            assertEquals(data[100 + i] & 0xFF, buffer[i], "element " + i);
        assertEquals(-1, buffer[900], "past what was read");
        assertEquals(0, TarnixSDKJNI.TNX_ReadFromStream(stream, buffer, 0, 10), "the end");
        TarnixSDKJNI.TNX_CloseStream(stream);
        assertEquals(0, TarnixSDKJNI.TNX_ReadFromStream(stream, buffer, 0, 10), "closed");
        TarnixSDKJNI.TNX_CloseStream(stream);
    }

    @Test
    void issueMetadataWithTheirIdArraysAndAnIssueWalk() {
        peer = new TestPeer().login("alice", "secret").serveIssueType(1, "Bügs 😀").serveIssueState(8, 1, 65)
            .serveIssueAction(10, 1, 3).serveReposView().serveAllIssues(3).serveCalls();
        long connection = start();
        knowRepository(connection);
        try (TTNXIssueType type = new TTNXIssueType()) {
            long[] position = {0};
            assertEquals(0, TarnixSDKJNI.TNX_GetFirstIssueType(connection, position, type));
            assertNotEquals(0, position[0], "a 64-bit cursor");
            assertEquals("Bügs 😀", type.getPszName());
            assertEquals(11, type.getNCreationAction());
            assertEquals(1, TarnixSDKJNI.TNX_GetNextIssueType(connection, position, type));
            assertNull(type.getPszName());
        }
        try (TTNXIssueState state = new TTNXIssueState()) {
            long[] position = {0};
            // 65 modifiable fields: the first 64 and status 3.
            assertEquals(3, TarnixSDKJNI.TNX_GetFirstIssueState(connection, 1, position, state));
            assertEquals(8, state.getNId());
            assertEquals(64, state.getNumModifiableFields());
            assertEquals(100, state.getModifiableField(0));
            assertEquals(163, state.getModifiableField(63));
            assertEquals(0, state.getModifiableField(64));
            assertEquals(16, state.getNumValidActions());
            assertEquals(201, state.getValidAction(1));
            assertEquals(0, state.getValidAction(2));
            long[] count = {9};
            assertEquals(0, TarnixSDKJNI.TNX_GetIssueStateCount(connection, 1, count));
            assertEquals(1, count[0]);
        }
        try (TTNXIssueAction action = new TTNXIssueAction()) {
            long[] position = {0};
            assertEquals(0, TarnixSDKJNI.TNX_GetFirstIssueAction(connection, 1, position, action));
            assertEquals(10, action.getNId());
            assertEquals(3, action.getValidEndUser(2));
            assertEquals(TarnixSDKJNI._NO_MORE_ITEMS_get(), action.getValidEndUser(3));
            assertEquals(TarnixSDKJNI._NO_MORE_ITEMS_get(), action.getNotifiedUser(0));
            assertEquals(0, action.getMandatoryField(0));
            assertEquals(0, action.getValidEndUser(64));
            assertEquals(0, TarnixSDKJNI.TNX_GetIssueActionById(connection, action, 10));
            assertEquals(2, TarnixSDKJNI.TNX_GetIssueActionById(connection, action, 99));
        }
        // All issues of repository 1, walked, counted and released.
        long query = TarnixSDKJNI.TNX_CreateAllIssuesQueryHandle(connection, 1);
        assertNotEquals(0, query);
        List<String> refs = new ArrayList<>();
        try (TTNXIssue issue = new TTNXIssue()) {
            for (int status = TarnixSDKJNI.TNX_GetFirstIssue(connection, query, issue); status == 0;
                 status = TarnixSDKJNI.TNX_GetNextIssue(connection, query, issue)) {
                refs.add(issue.getPszRef());
                assertEquals(3, issue.getNTypeId());
                assertEquals(7, issue.getNUserId());
            }
        }
        assertEquals(List.of("BUG-1", "BUG-2", "BUG-3"), refs);
        long[] count = {-1L};
        assertEquals(0, TarnixSDKJNI.TNX_GetIssueCount(connection, query, count));
        assertEquals(3, count[0]);
        TarnixSDKJNI.TNX_DestroyIssueQueryHandle(query);
        try (TTNXIssue issue = new TTNXIssue()) {
            assertEquals(2, TarnixSDKJNI.TNX_GetFirstIssue(connection, query, issue), "destroyed");
        }
        // A value set takes a record's copy; a destroyed set refuses.
        long values = TarnixSDKJNI.TNX_StartIssueSave();
        assertNotEquals(0, values);
        try (TTNXIssueValue value = new TTNXIssueValue()) {
            value.setNFieldValueId(1);
            value.setPszFieldValue("é 😀");
            assertEquals(0, TarnixSDKJNI.TNX_AddIssueValueForUpdate(values, value));
            assertEquals("é 😀", value.getPszFieldValue(), "the record keeps its text");
            TarnixSDKJNI.TNX_DestroyIssueValuesHandle(values);
            assertEquals(2, TarnixSDKJNI.TNX_AddIssueValueForUpdate(values, value));
        }
    }

    @Test
    void arrayMisuseThrowsAndCallsNothing() {
        long connection = loggedIn();
        long[] count = {0};
        assertEquals(0, TarnixSDKJNI.TNX_GetUserCount(connection, count));
        int frames = peer.frameCount();
        try (TTNXUser user = new TTNXUser()) {
            IndexOutOfBoundsException empty = assertThrows(IndexOutOfBoundsException.class,
                () -> TarnixSDKJNI.TNX_GetFirstUser(connection, new long[0], user));
            assertEquals("Array must contain at least 1 element", empty.getMessage());
            NullPointerException none = assertThrows(NullPointerException.class,
                () -> TarnixSDKJNI.TNX_GetFirstUser(connection, null, user));
            assertEquals("array null", none.getMessage());
            assertNull(user.getPszUserName(), "the C function was not called");
            // A text converted before the array failed is released (the leak checker of the
            // native unit watches the same code).
            assertThrows(NullPointerException.class,
                () -> TarnixSDKJNI.TNX_GetFirstPolicy(connection, 1, null, null));
        }
        assertEquals(frames, peer.frameCount(), "nothing reached the peer");
        // A zero slot is no array: it crosses to C, which refuses it (tnxInvalidArgument).
        assertEquals(12, TarnixSDKJNI.TNX_GetConnectionExtHandle(connection, 0));
    }

    @Test
    void nullTextsReachTheCFunction() {
        assertEquals(0, TarnixSDKJNI.TNX_CreateConnection(null, 1, 0, "a", "b", 0), "no server: no connection");
        long connection = connect(1, null); // a null password is an empty one
        assertNotEquals(0, connection);
    }

    @Test
    void aClosedPortAndDestroyedHandles() throws Exception {
        int port;
        try (ServerSocket socket = new ServerSocket(0)) {
            port = socket.getLocalPort();
        }
        long connection = connect(port, "secret");
        assertEquals(0, TarnixSDKJNI.TNX_EnableClientMessageEvents(connection, (char) 1));
        long[] access = {5};
        assertEquals(2, TarnixSDKJNI.TNX_ConnectToServer(connection, access));
        assertEquals(0, access[0], "an out element is 0 after a failed call");
        try (TTNXClientMessage message = new TTNXClientMessage()) {
            assertEquals(0, TarnixSDKJNI.TNX_GetNextClientMessageEvent(connection, message));
            assertNotNull(message.getPszMessage(), "the refusal is told");
        }

        // Handles the SDK does not know (never made, or destroyed) give 2, and nothing crashes.
        long[] n = {3};
        assertEquals(2, TarnixSDKJNI.TNX_GetChangesetCount(connection, 0x5EED0, n));
        TarnixSDKJNI.TNX_DestroyChangesetsQueryHandle(0x5EED0);
        TarnixSDKJNI.TNX_DestroyConnection(connection);
        connections.remove(Long.valueOf(connection));
        long[] count = {7};
        assertEquals(2, TarnixSDKJNI.TNX_GetUserCount(connection, count));
        assertEquals(0, count[0], "an out element is 0 after a failed call");
        try (TTNXUser user = new TTNXUser()) {
            assertEquals(2, TarnixSDKJNI.TNX_GetUserById(connection, user, 1));
        }
    }

    @Test
    void charArgumentsUseTheirLowByte() {
        long connection = connect(1, "secret");
        try (TTNXClientMessage message = new TTNXClientMessage()) {
            assertEquals(0, TarnixSDKJNI.TNX_EnableClientMessageEvents(connection, (char) 0x101));
            TarnixSDKJNI.TNX_ConnectToServer(connection, new long[1]);
            assertEquals(0, TarnixSDKJNI.TNX_GetNextClientMessageEvent(connection, message), "queued");
            while (TarnixSDKJNI.TNX_GetNextClientMessageEvent(connection, message) == 0) {
            }
            assertEquals(0, TarnixSDKJNI.TNX_EnableClientMessageEvents(connection, (char) 256));
            TarnixSDKJNI.TNX_ConnectToServer(connection, new long[1]);
            assertEquals(1, TarnixSDKJNI.TNX_GetNextClientMessageEvent(connection, message), "events off");
        }
    }

    @Test
    void aWaitForSystemEventsEndsFromAnotherThread() throws Exception {
        peer = new TestPeer().login("alice", "secret").serveCalls();
        long connection = start();
        AtomicInteger status = new AtomicInteger(-1);
        Thread waiter = new Thread(() -> {
            try (TTNXSysEvent event = new TTNXSysEvent()) {
                status.set(TarnixSDKJNI.TNX_WaitForSysEvent(connection, event));
            }
        });
        long start = System.nanoTime();
        waiter.start();
        Thread.sleep(300);
        assertEquals(0, TarnixSDKJNI.TNX_WakeUpSysEvents(connection));
        waiter.join(10_000);
        assertEquals(1, status.get(), "woken: no event");
        assertTrue(System.nanoTime() - start < 4_500_000_000L, "ended before its own time limit");
    }
}
