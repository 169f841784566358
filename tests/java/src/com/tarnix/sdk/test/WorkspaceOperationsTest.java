package com.tarnix.sdk.test;

import static org.junit.jupiter.api.Assertions.assertEquals;

import com.tarnix.sdk.TTNXChangeItemIDArray;
import com.tarnix.sdk.TTNXDateTime;
import com.tarnix.sdk.TarnixSDKJNI;
import org.junit.jupiter.api.Test;

/**
 * The workspace operations and transactions through the binding: handles the SDK does not know
 * are refused with 2 (a transaction with 0), null texts and a null item address reach the C
 * functions, and nothing crashes.
 */
class WorkspaceOperationsTest {
    static final long[] UNKNOWN = {0L, 0xFFF0L, 0x5EED0L};

    @Test
    void unknownWorkspacesAreRefused() {
        try (TTNXDateTime date = new TTNXDateTime()) {
            date.setNYear(2020);
            date.setNMonth(1);
            date.setNDay(2);
            for (long bad : UNKNOWN) {
                String what = "handle " + bad;
                assertEquals(2, TarnixSDKJNI.TNX_WSUpdateToLatest(bad), what);
                assertEquals(2, TarnixSDKJNI.TNX_WSSynchronise(bad, null), what);
                assertEquals(2, TarnixSDKJNI.TNX_WSSynchronise(bad, "c1"), what);
                assertEquals(2, TarnixSDKJNI.TNX_WSDelete(bad, 1, 1), what);
                assertEquals(2, TarnixSDKJNI.TNX_SubmitChanges(bad, null, null), what);
                assertEquals(2, TarnixSDKJNI.TNX_SubmitImportChanges(bad, "", "text", "bob", date), what);
                assertEquals(2, TarnixSDKJNI.TNX_CheckConsistency(bad), what);
            }
        }
    }

    @Test
    void aMissingSelectionIsRefusedBeforeTheHandle() {
        assertEquals(12, TarnixSDKJNI.TNX_SubmitSelectedChanges(0xFFF0L, "", "text", 0L, null, 2));
        try (TTNXChangeItemIDArray items = new TTNXChangeItemIDArray(1)) {
            assertEquals(12, TarnixSDKJNI.TNX_SubmitSelectedChanges(0xFFF0L, "", "text", items, 0));
            assertEquals(2, TarnixSDKJNI.TNX_SubmitSelectedChanges(0xFFF0L, "", "text", items, 1));
        }
    }

    @Test
    void transactionsOfUnknownHandles() {
        for (long bad : UNKNOWN) {
            assertEquals(0L, TarnixSDKJNI.TNX_CreateWSTransaction(bad), "no transaction without a workspace");
            assertEquals(2, TarnixSDKJNI.TNX_CommitWSTransaction(bad));
            assertEquals(2, TarnixSDKJNI.TNX_DestroyWSTransaction(bad));
        }
    }
}
