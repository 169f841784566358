package com.tarnix.sdk.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.tarnix.sdk.TTNXWorkspace;
import com.tarnix.sdk.TarnixSDKJNI;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/**
 * A workspace's whole life through the binding against the scripted peer (a 2006.2 server):
 * created with its first update, updated again, a check-out committed to the server, read back,
 * deleted with its files. The disk is the oracle beside what the binding reads back.
 */
class LiveWorkspaceTest {
    static final byte[] CONTENT = "first text\n".getBytes(StandardCharsets.UTF_8);

    private TestPeer peer;
    private long connection;
    private Path roots;

    @BeforeEach
    void initialise() throws IOException {
        assertEquals(0, TarnixSDKJNI.TNX_EnsureInitialised());
        TarnixSDKJNI.TNX_SetTraceMask(0);
        roots = Files.createTempDirectory("tarnix-live");
    }

    @AfterEach
    void destroy() {
        if (connection != 0)
            TarnixSDKJNI.TNX_DestroyConnection(connection);
        boolean held = peer.finish();
        peer.close();
        assertTrue(held, "every step of the peer's script held");
    }

    @Test
    void createUpdateCommitReadBackDelete() {
        peer = new TestPeer().loginAt("alice", "secret", 2006, 2).serveReposView().serveStreams()
            .serveFirstUpdate("a.txt", CONTENT).serveEmptyUpdate().serveCommitPush().refuseCalls();
        peer.start();
        connection = TarnixSDKJNI.TNX_CreateConnection("127.0.0.1", peer.port(), 0, "alice", "secret", 0);
        assertNotEquals(0, connection);
        assertEquals(0, TarnixSDKJNI.TNX_ConnectToServer(connection, new long[1]));
        SdkAgainstPeerTest.knowRepository(connection);

        Path root = roots.resolve("ws é");
        Path file = root.resolve("a.txt");
        assertEquals(0, TarnixSDKJNI.TNX_CreateClientWorkspace(connection, 1, 5, "", root.toString(), "live 😀"));
        assertEquals("first text\n", read(file));

        long repos;
        try (com.tarnix.sdk.TTNXRepository record = new com.tarnix.sdk.TTNXRepository()) {
            assertEquals(0, TarnixSDKJNI.TNX_GetFirstRepos(connection, new long[1], record));
            repos = record.getTHandle();
        }
        long workspace;
        try (TTNXWorkspace record = new TTNXWorkspace()) {
            assertEquals(0, TarnixSDKJNI.TNX_WorkspaceForPath(connection, repos, file.toString(), record));
            assertEquals("live 😀", record.getPszFriendlyName());
            assertEquals(5, record.getNStreamID());
            workspace = record.getTHandle();
        }
        assertEquals(0, TarnixSDKJNI.TNX_WSUpdateToLatest(workspace));

        long transaction = TarnixSDKJNI.TNX_CreateWSTransaction(workspace);
        assertNotEquals(0, transaction);
        assertEquals(0, TarnixSDKJNI.TNX_CheckoutFile(transaction, file.toString()));
        assertEquals(0, TarnixSDKJNI.TNX_CommitWSTransaction(transaction));
        assertEquals(2, TarnixSDKJNI.TNX_CheckinFile(transaction, file.toString()), "committed");
        assertEquals(0, TarnixSDKJNI.TNX_DestroyWSTransaction(transaction));
        long[] status = {0xFFFF_FFFF_0000_0000L};
        assertEquals(0, TarnixSDKJNI.TNX_GetWSFileStatus(workspace, file.toString(), status));
        assertEquals(TarnixSDKJNI.tnxFileCheckedOut_get(), status[0] & TarnixSDKJNI.tnxFileCheckedOut_get());
        assertEquals(0, status[0] >>> 32, "a written-only element holds the 32-bit status");
        assertTrue(Files.isWritable(file));

        // An import submit without its date throws before anything goes to the server.
        int frames = peer.frameCount();
        NullPointerException e = assertThrows(NullPointerException.class,
            () -> TarnixSDKJNI.TNX_SubmitImportChanges(workspace, "", "import", "bob", 0L, null));
        assertEquals("Attempt to dereference null TTNXDateTime", e.getMessage());
        assertEquals(frames, peer.frameCount());

        assertEquals(0, TarnixSDKJNI.TNX_WSDelete(workspace, 1, 0));
        assertEquals(0, TarnixSDKJNI.TNX_ReleaseWorkspace(workspace));
        assertFalse(Files.exists(root));
        assertTrue(Files.exists(roots));
        try (TTNXWorkspace record = new TTNXWorkspace()) {
            assertEquals(1, TarnixSDKJNI.TNX_GetFirstWorkspace(connection, repos, new long[1], record), "none left");
        }
    }

    static String read(Path file) {
        try {
            return Files.readString(file, StandardCharsets.UTF_8);
        } catch (IOException e) {
            throw new AssertionError(e);
        }
    }
}
