package com.tarnix.sdk.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import com.tarnix.sdk.Record;
import com.tarnix.sdk.TTNXDateTime;
import com.tarnix.sdk.TTNXIssueState;
import com.tarnix.sdk.TarnixSDKJNI;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import org.junit.jupiter.api.Test;

/**
 * The change-item ID arrays, the stream read buffer, date-times passed by value and the
 * addresses that must not be 0. The ID arrays are found by reflection and skipped while the
 * SDK's header declares no change-item ID record.
 */
class ArraysAndBuffersTest {
    static Method find(Class<?> type, String name, Class<?>... parameters) {
        try {
            return type.getMethod(name, parameters);
        } catch (NoSuchMethodException e) {
            return null;
        }
    }

    static Class<?> sdkClass(String name) {
        try {
            return Class.forName("com.tarnix.sdk." + name);
        } catch (ClassNotFoundException e) {
            return null;
        }
    }

    /** Calls and unwraps what the method threw. */
    static Object call(Method m, Object target, Object... args) throws Throwable {
        try {
            return m.invoke(target, args);
        } catch (InvocationTargetException e) {
            throw e.getCause();
        }
    }

    @Test
    void idArraysKeepTheirLengthAndHandOutCopies() throws Throwable {
        Class<?> arrayClass = sdkClass("TTNXChangeItemIDArray");
        Class<?> itemClass = sdkClass("TTNXChangeItemID");
        assumeTrue(arrayClass != null && itemClass != null, "no change-item ID arrays yet");
        Method get = find(arrayClass, "getitem", int.class);
        Method set = find(arrayClass, "setitem", int.class, itemClass);
        Method getID = find(itemClass, "getNID");
        Method setID = find(itemClass, "setNID", long.class);
        try (Record array = (Record) arrayClass.getConstructor(int.class).newInstance(16);
             Record item = (Record) itemClass.getConstructor().newInstance()) {
            call(setID, item, 0xFFFFFFFFL);
            call(set, array, 15, item);
            try (Record copy = (Record) call(get, array, 15)) {
                assertEquals(0xFFFFFFFFL, call(getID, copy));
                call(setID, copy, 3L); // a copy: the array keeps its element
            }
            try (Record again = (Record) call(get, array, 15)) {
                assertEquals(0xFFFFFFFFL, call(getID, again));
            }
            for (int index : new int[] {16, -1}) {
                assertThrows(IndexOutOfBoundsException.class, () -> call(get, array, index));
                assertThrows(IndexOutOfBoundsException.class, () -> call(set, array, index, item));
            }
            NullPointerException e = assertThrows(NullPointerException.class, () -> call(set, array, 0, null));
            assertEquals("Attempt to dereference null TTNXChangeItemID", e.getMessage());
        }
        assertThrows(IllegalArgumentException.class, () -> {
            try {
                arrayClass.getConstructor(int.class).newInstance(-1);
            } catch (InvocationTargetException e) {
                throw e.getCause();
            }
        });
    }

    @Test
    void readBuffersAreCheckedBeforeTheCall() {
        short[] buffer = new short[1000];
        buffer[10] = 77;
        // An unknown handle reads nothing and leaves the array.
        assertEquals(0L, TarnixSDKJNI.TNX_ReadFromStream(0, buffer, 10, 100));
        assertEquals(77, buffer[10]);
        Object[][] refused = {
            {null, 0L, 1L, "array null"}, {new short[0], 0L, 0L, "Array must contain at least 1 element"},
            {buffer, -1L, 10L, null}, {buffer, 0L, -1L, null}, {buffer, 990L, 11L, null},
            {buffer, 1001L, 0L, null}, {buffer, Long.MAX_VALUE, 2L, null}, {buffer, 2L, Long.MAX_VALUE, null},
            {buffer, 1L << 32, 1L, null},
        };
        for (Object[] r : refused) {
            Class<? extends RuntimeException> expected =
                r[0] == null ? NullPointerException.class : IndexOutOfBoundsException.class;
            RuntimeException e = assertThrows(expected,
                () -> TarnixSDKJNI.TNX_ReadFromStream(0, (short[]) r[0], (Long) r[1], (Long) r[2]));
            if (r[3] != null)
                assertEquals(r[3], e.getMessage());
        }
        assertEquals(0L, TarnixSDKJNI.TNX_ReadFromStream(0, buffer, 990, 10), "the last ten elements");
        assertEquals(0L, TarnixSDKJNI.TNX_ReadFromStream(0, buffer, 1000, 0), "nothing at the end");
    }

    @Test
    void dateTimesByValueRefuseAddressZero() {
        NullPointerException e = assertThrows(NullPointerException.class,
            () -> TarnixSDKJNI.TNX_CreateUpdatedTasksStreamTypesHandle(0, 1, 2, 0, null));
        assertEquals("Attempt to dereference null TTNXDateTime", e.getMessage());
        try (TTNXDateTime since = new TTNXDateTime()) {
            assertEquals(0L, TarnixSDKJNI.TNX_CreateUpdatedTasksStreamTypesHandle(0, 1, 2, since), "no connection");
            since.close();
            assertThrows(IllegalStateException.class,
                () -> TarnixSDKJNI.TNX_CreateUpdatedTasksStreamTypesHandle(0, 1, 2, since));
        }
    }

    @Test
    void requiredAddressesRefuseZero() {
        // A zero count address or slot crosses to C, which answers tnxInvalidArgument (12).
        assertEquals(12, TarnixSDKJNI.TNX_GetStreamTypeCount(0, 0, 0));
        assertEquals(12, TarnixSDKJNI.TNX_GetConnectionExtHandle(0, 0));
        try (TTNXIssueState state = new TTNXIssueState()) {
            for (int index : new int[] {-1, 16})
                assertEquals(0, state.getValidAction(index));
            assertThrows(NullPointerException.class, () -> TarnixSDKJNI.TTNXIssueState_GetValidAction(0, null, 1));
            assertThrows(NullPointerException.class,
                () -> TarnixSDKJNI.TTNXIssueAction_anNotifiedUsers_set(0, null, state.address()));
        }
    }
}
