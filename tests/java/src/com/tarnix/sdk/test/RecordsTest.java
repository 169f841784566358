package com.tarnix.sdk.test;

import static org.junit.jupiter.api.Assertions.assertDoesNotThrow;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.tarnix.sdk.Record;
import com.tarnix.sdk.TTNXChangeset;
import com.tarnix.sdk.TTNXDateTime;
import com.tarnix.sdk.TTNXEvent;
import com.tarnix.sdk.TTNXStream;
import com.tarnix.sdk.TTNXSysEvent;
import com.tarnix.sdk.TTNXUser;
import com.tarnix.sdk.TarnixSDKJNI;
import java.lang.reflect.Method;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;

/** Every record's fields through the accessors, and the life of the record objects. */
class RecordsTest {
    /** One object of every record class the binding has (the ID arrays, made with a count, aside). */
    static List<Record> everyRecord() throws Exception {
        List<Record> out = new ArrayList<>();
        for (Method m : TarnixSDKJNI.class.getDeclaredMethods())
            if (m.getName().startsWith("new_") && m.getParameterCount() == 0)
                out.add((Record) Class.forName("com.tarnix.sdk." + m.getName().substring(4))
                    .getConstructor().newInstance());
        assertTrue(out.size() >= 18, "records: " + out.size());
        return out;
    }

    static List<Method> accessors(Record r, String prefix) {
        List<Method> out = new ArrayList<>();
        for (Method m : r.getClass().getDeclaredMethods())
            if (m.getName().startsWith(prefix) && java.lang.reflect.Modifier.isPublic(m.getModifiers()))
                out.add(m);
        return out;
    }

    @Test
    void newRecordsReadZeroAndNull() throws Exception {
        for (Record r : everyRecord()) {
            try (r) {
                for (Method get : accessors(r, "get")) {
                    if (get.getParameterCount() != 0 || get.getName().startsWith("getNum"))
                        continue;
                    Object value = get.invoke(r);
                    String what = r.getClass().getSimpleName() + "." + get.getName();
                    if (value instanceof TTNXDateTime date)
                        assertEquals(0, date.getNYear() + date.getNMonth() + date.getNDay() + date.getNSecond(), what);
                    else if (value instanceof Long || value instanceof Integer)
                        assertEquals(0L, ((Number) value).longValue(), what);
                    else
                        assertNull(value, what);
                }
            }
        }
    }

    @Test
    void everySetterReadsBack() throws Exception {
        for (Record r : everyRecord()) {
            try (r) {
                for (Method set : accessors(r, "set")) {
                    Class<?> type = set.getParameterTypes()[0];
                    Method get = r.getClass().getMethod("g" + set.getName().substring(1));
                    String what = r.getClass().getSimpleName() + "." + set.getName();
                    if (type == String.class) {
                        set.invoke(r, "first");
                        set.invoke(r, "é😀 text"); // the first copy is freed, the second read
                        assertEquals("é😀 text", get.invoke(r), what);
                        set.invoke(r, "");
                        assertEquals("", get.invoke(r), what);
                        set.invoke(r, (Object) null);
                        assertNull(get.invoke(r), what);
                    } else if (type == long.class) {
                        set.invoke(r, 0xFFFFFFFFL);
                        assertEquals(0xFFFFFFFFL, get.invoke(r), what);
                    } else if (type == int.class) {
                        set.invoke(r, 1);
                        assertEquals(1, get.invoke(r), what);
                    }
                }
            }
        }
    }

    @Test
    void widthsOfTheFields() {
        try (TTNXSysEvent event = new TTNXSysEvent(); TTNXStream stream = new TTNXStream()) {
            event.setNCustomActionID(70000);
            assertEquals(4464, event.getNCustomActionID());
            stream.setNId((1L << 32) + 5); // the low 32 bits
            assertEquals(5, stream.getNId());
            stream.setBIsFolder(-1);
            assertEquals(-1, stream.getBIsFolder());
        }
    }

    @Test
    void sixteenBitFieldsKeepTheirLowHalf() throws Exception {
        String[][] fields = {
            {"TTNXIssueValue", "NFieldValueId"}, {"TTNXStreamFile", "NState"},
            {"TTNXStreamFileRev", "TChangeItemType"}, {"TTNXStreamType", "NUnits"},
            {"TTNXStreamType", "NPrority"},
        };
        for (String[] f : fields) {
            Class<?> type = Class.forName("com.tarnix.sdk." + f[0]);
            try (Record r = (Record) type.getConstructor().newInstance()) {
                type.getMethod("set" + f[1], int.class).invoke(r, 70000);
                assertEquals(4464, type.getMethod("get" + f[1]).invoke(r), f[0] + "." + f[1]);
            }
        }
    }

    @Test
    void dateTimesAreCopiedAcross() {
        try (TTNXDateTime date = new TTNXDateTime(); TTNXEvent event = new TTNXEvent();
             TTNXChangeset changeset = new TTNXChangeset()) {
            date.setNYear(2024);
            date.setNMonth(2);
            date.setNSecond(59);
            event.setTEventDate(date);
            changeset.setOTimestamp(event.getTEventDate());
            TTNXDateTime copied = changeset.getOTimestamp();
            assertEquals(2024, copied.getNYear());
            assertEquals(2, copied.getNMonth());
            assertEquals(59, copied.getNSecond());
            date.setNYear(1999); // a copy, not a reference
            assertEquals(2024, event.getTEventDate().getNYear());
            assertThrows(NullPointerException.class, () -> event.setTEventDate(null));
        }
    }

    @Test
    void groupIdsOfANewUser() {
        try (TTNXUser user = new TTNXUser(); TTNXUser other = new TTNXUser()) {
            assertEquals(16, user.getNumGroupIds());
            for (int index : new int[] {-1, 0, 15, 16, Integer.MAX_VALUE})
                assertEquals(0, user.getGroupId(index));
            assertDoesNotThrow(() -> user.copyAnGroupIdFrom(other));
        }
    }

    @Test
    void closedRecordsRefuseUse() {
        TTNXEvent event = new TTNXEvent();
        TTNXDateTime embedded = event.getTEventDate();
        event.setPszEventUser("kept until close");
        event.close();
        event.close(); // idempotent
        assertTrue(event.isClosed());
        assertTrue(embedded.isClosed());
        assertThrows(IllegalStateException.class, event::getPszEventUser);
        assertThrows(IllegalStateException.class, embedded::getNYear);
        com.tarnix.sdk.TTNXExceptionInfo info = new com.tarnix.sdk.TTNXExceptionInfo();
        info.close();
        assertThrows(IllegalStateException.class, () -> TarnixSDKJNI.TNX_GetErrorStatus(0, info));
        embedded.close(); // an embedded record frees nothing
    }

    @Test
    void addressZeroThrowsInsteadOfCrashing() {
        NullPointerException e =
            assertThrows(NullPointerException.class, () -> TarnixSDKJNI.TTNXUser_pszUserName_get(0, null));
        assertEquals("Attempt to dereference null TTNXUser", e.getMessage());
        assertThrows(NullPointerException.class, () -> TarnixSDKJNI.TTNXUser_pszUserName_set(0, null, "x"));
        assertThrows(NullPointerException.class, () -> TarnixSDKJNI.TTNXUser_GetGroupId(0, null, 1));
        assertThrows(NullPointerException.class, () -> TarnixSDKJNI.TTNXUser_anGroupId_set(0, null, 8));
        assertDoesNotThrow(() -> TarnixSDKJNI.TTNXUser_nId_set(0, null, 1)); // numbers: nothing
        try (TTNXUser user = new TTNXUser(); TTNXEvent event = new TTNXEvent()) {
            assertThrows(NullPointerException.class,
                () -> TarnixSDKJNI.TTNXUser_anGroupId_set(user.address(), user, 0));
            e = assertThrows(NullPointerException.class,
                () -> TarnixSDKJNI.TTNXEvent_tEventDate_set(event.address(), event, 0, null));
            assertEquals("Attempt to dereference null TTNXDateTime", e.getMessage());
        }
    }
}
