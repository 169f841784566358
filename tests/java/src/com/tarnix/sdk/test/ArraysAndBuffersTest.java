package com.tarnix.sdk.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import com.tarnix.sdk.Record;
import com.tarnix.sdk.TTNXDateTime;
import com.tarnix.sdk.TarnixSDKJNI;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import org.junit.jupiter.api.Test;

/**
 * The change-item ID arrays, the stream read buffer and date-times passed by value. They run
 * once the SDK's header declares what they need (found by reflection), and are skipped before.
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
    void readBuffersAreCheckedBeforeTheCall() throws Throwable {
        Method read = find(TarnixSDKJNI.class, "TNX_ReadFromStream", long.class, short[].class, long.class,
            long.class);
        assumeTrue(read != null, "no stream reads yet");
        short[] buffer = new short[1000];
        buffer[10] = 77;
        // An unknown handle reads nothing and leaves the array.
        assertEquals(0L, call(read, null, 0L, buffer, 10L, 100L));
        assertEquals(77, buffer[10]);
        Object[][] refused = {
            {null, 0L, 1L}, {new short[0], 0L, 0L}, {buffer, -1L, 10L}, {buffer, 0L, -1L},
            {buffer, 990L, 11L}, {buffer, 1001L, 0L}, {buffer, Long.MAX_VALUE, 2L},
        };
        for (Object[] r : refused) {
            Class<? extends Throwable> expected =
                r[0] == null ? NullPointerException.class : IndexOutOfBoundsException.class;
            assertThrows(expected, () -> call(read, null, 0L, r[0], r[1], r[2]));
        }
        assertEquals(0L, call(read, null, 0L, buffer, 990L, 10L), "the last ten elements");
    }

    @Test
    void dateTimesByValueRefuseAddressZero() throws Throwable {
        Method create = find(TarnixSDKJNI.class, "TNX_CreateUpdatedTasksStreamTypesHandle", long.class,
            long.class, long.class, long.class, TTNXDateTime.class);
        assumeTrue(create != null, "no date-time parameters yet");
        NullPointerException e = assertThrows(NullPointerException.class,
            () -> call(create, null, 0L, 1L, 2L, 0L, null));
        assertEquals("Attempt to dereference null TTNXDateTime", e.getMessage());
        try (TTNXDateTime since = new TTNXDateTime()) {
            assertEquals(0L, call(create, null, 0L, 1L, 2L, since.address(), since), "no connection");
        }
    }
}
