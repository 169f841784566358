package com.tarnix.sdk.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.tarnix.sdk.TarnixSDKJNI;
import java.io.IOException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.TreeMap;
import java.util.TreeSet;
import org.junit.jupiter.api.Test;

/** The binding against the symbols of the two libraries and the SDK's list of exports. */
class BindingSymbolsTest {
    static final String PREFIX = "Java_com_tarnix_sdk_TarnixSDKJNI_";

    static Set<String> dynamicSymbols(String library) throws IOException, InterruptedException {
        Process nm = new ProcessBuilder("nm", "-D", "--defined-only", library).redirectErrorStream(true).start();
        String out = new String(nm.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertEquals(0, nm.waitFor(), out);
        Set<String> names = new TreeSet<>();
        for (String line : out.split("\n")) {
            String[] words = line.trim().split("\\s+");
            if (words.length == 3)
                names.add(words[2]);
        }
        return names;
    }

    static List<Method> natives() {
        List<Method> out = new ArrayList<>();
        for (Method m : TarnixSDKJNI.class.getDeclaredMethods())
            if (Modifier.isNative(m.getModifiers()))
                out.add(m);
        return out;
    }

    @Test
    void everyNativeMethodIsExportedUnderItsName() throws Exception {
        Set<String> exported = dynamicSymbols(System.getProperty("tarnix.jni.library"));
        List<String> missing = new ArrayList<>();
        for (Method m : natives()) {
            String symbol = PREFIX + m.getName().replace("_", "_1");
            if (!exported.contains(symbol))
                missing.add(symbol);
        }
        assertTrue(missing.isEmpty(), "not exported: " + missing);
    }

    @Test
    void everySdkFunctionHasExactlyOneWrapper() throws Exception {
        Map<String, Integer> wrappers = new TreeMap<>();
        for (Method m : natives())
            if (m.getName().startsWith("TNX_") && !m.getName().endsWith("_get"))
                wrappers.merge(m.getName(), 1, Integer::sum);
        Set<String> functions = new TreeSet<>();
        for (String name : dynamicSymbols(System.getProperty("tarnix.sdk.library")))
            if (name.startsWith("TNX_"))
                functions.add(name);
        for (String name : Files.readAllLines(Path.of(System.getProperty("tarnix.sdk.exports"))))
            if (name.startsWith("TNX_"))
                functions.add(name.trim());
        List<String> faults = new ArrayList<>();
        for (String f : functions)
            if (wrappers.getOrDefault(f, 0) != 1)
                faults.add(f + " has " + wrappers.getOrDefault(f, 0) + " wrappers");
        for (String w : wrappers.keySet())
            if (!functions.contains(w))
                faults.add(w + " wraps no exported function");
        assertTrue(faults.isEmpty(), String.join("\n", faults));
        assertTrue(functions.size() >= 88, "functions: " + functions.size());
    }

    @Test
    void constantsHaveTheirValues() throws Exception {
        Object[][] table = {
            {"_MAX_GROUP_ARRAY", 16}, {"_MAX_MODIFIABLE_FIELDS", 64}, {"_MAX_VALID_ACTIONS", 16},
            {"_MAX_VALID_END_USERS", 64}, {"_MAX_VALID_OPERATORS", 64}, {"_MAX_MANDATORY_FIELDS", 64},
            {"_MAX_NOTIFIED_USERS", 64}, {"_MAX_FILTER_TYPES", 32}, {"_NO_MORE_ITEMS", 2000},
            {"tnxSuccess", 0}, {"tnxLockExclusive", 1}, {"tnxLockBeingChanged", 2},
            {"tnxLockCheckedOut", 4}, {"tnxLockPendingReview", 8}, {"tnxLockShelved", 16},
            {"tnxLockCurrentChange", 32}, {"tnxLockOutOfDate", 64}, {"tnxIssuevalueString", 0},
            {"tnxIssueimgInactive1", 0}, {"tnxEnduserAll", 0}, {"tnxIssueviewFolder", 0},
            {"tnxFileCheckedOut", 1}, {"tnxFileLockedByOthers", 2}, {"tnxFileAdding", 16},
            {"tnxFileBeingChanged", 32}, {"tnxFileLockedByMe", 64}, {"tnxFileOutOfDate", 128},
            {"tnxFileModified", 256}, {"tnxPathTypeFolderOnly", 1}, {"tnxPathTypeFullPath", 2},
            {"TNX_CONNOPT_ALLOC_USING_COM", 1}, {"TNX_CONNOPT_USE_USERDB", 2},
        };
        int getters = 0;
        for (Method m : natives())
            if (m.getName().endsWith("_get") && m.getParameterCount() == 0)
                ++getters;
        assertEquals(table.length, getters);
        for (Object[] row : table)
            assertEquals(row[1], TarnixSDKJNI.class.getMethod(row[0] + "_get").invoke(null), (String) row[0]);
    }

    @Test
    void dataExportsEqualTheirGetters() {
        String library = System.getProperty("tarnix.jni.library");
        assertEquals(TarnixSDKJNI.TNX_CONNOPT_ALLOC_USING_COM_get(),
            TestPeer.dataExport(library, "TNX_CONNOPT_ALLOC_USING_COM"));
        assertEquals(TarnixSDKJNI.TNX_CONNOPT_USE_USERDB_get(),
            TestPeer.dataExport(library, "TNX_CONNOPT_USE_USERDB"));
    }
}
