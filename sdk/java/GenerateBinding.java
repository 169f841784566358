// Makes the Java binding from its table (TarnixSDKJNI.table): the Java class TarnixSDKJNI with
// every native method, one Java class per record, the native code of the records and of the
// function wrappers, and the list of wrapped functions.
//
//   java GenerateBinding.java <table> <output folder>
//
// Output: java/com/tarnix/sdk/*.java, JNIRecords0.cpp to JNIRecords2.cpp, JNIFunctions.cpp and
// wrapped-functions.txt.

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

public class GenerateBinding {
    record Field(String kind, String ctype, String name, int size, String countMethod,
                 String elementMethod) {}

    record Rec(String name, List<Field> fields) {}

    record Constant(String name, String value, String headerName) {}

    record Param(String kind, String ctype) {}

    record Fn(String resultKind, String resultType, String name, List<Param> params) {}

    static final List<Rec> records = new ArrayList<>();
    static final List<Constant> constants = new ArrayList<>();
    static final List<Fn> functions = new ArrayList<>();
    static final List<String> idArrays = new ArrayList<>(); // records with an array class
    static final String CLASS = "Java_com_tarnix_sdk_TarnixSDKJNI_";
    static final int RECORD_PARTS = 3; // JNIRecords0.cpp to JNIRecords2.cpp

    public static void main(String[] args) throws IOException {
        read(Path.of(args[0]));
        if (args.length > 2)
            readParameterNames(Path.of(args[2]));
        Path out = Path.of(args[1]);
        Path java = out.resolve("java/com/tarnix/sdk");
        Files.createDirectories(java);
        write(java.resolve("TarnixSDKJNI.java"), javaClass());
        for (Rec r : records)
            write(java.resolve(r.name + ".java"), recordClass(r));
        for (String a : idArrays)
            write(java.resolve(a + "Array.java"), arrayClass(a));
        // The records' accessors in a few translation units of moderate size.
        for (int part = 0; part < RECORD_PARTS; ++part)
            write(out.resolve("JNIRecords" + part + ".cpp"), nativeRecords(part));
        write(out.resolve("JNIFunctions.cpp"), nativeFunctions());
        StringBuilder list = new StringBuilder();
        for (Fn f : functions)
            list.append(f.name).append('\n');
        write(out.resolve("wrapped-functions.txt"), list.toString());
    }

    // ---- the table ----

    static void read(Path table) throws IOException {
        Pattern fn = Pattern.compile("fn\\s+(\\S+)\\s+(.+?)\\s+(TNX_\\w+)\\((.*)\\)");
        Rec current = null;
        int number = 0;
        for (String raw : Files.readAllLines(table, StandardCharsets.UTF_8)) {
            ++number;
            String line = raw.strip();
            if (line.isEmpty() || line.startsWith("#"))
                continue;
            String[] words = line.split("\\s+");
            if (words[0].equals("record")) {
                current = new Rec(words[1], new ArrayList<>());
                records.add(current);
            } else if (words[0].equals("idarray")) {
                idArrays.add(words[1]);
                current = null;
            } else if (words[0].equals("const")) {
                constants.add(new Constant(words[1], words[2], words[3]));
            } else if (words[0].equals("fn")) {
                Matcher m = fn.matcher(line);
                if (!m.matches())
                    fail(number, "not a function row");
                List<Param> params = new ArrayList<>();
                if (!m.group(4).isBlank())
                    for (String p : m.group(4).split(",")) {
                        String t = p.strip();
                        int space = t.indexOf(' ');
                        params.add(new Param(t.substring(0, space), t.substring(space + 1).strip()));
                    }
                functions.add(new Fn(m.group(1), m.group(2), m.group(3), params));
            } else if (current != null && words.length >= 3) {
                String kind = words[0];
                if (kind.startsWith("A")) {
                    current.fields.add(new Field("A", words[1], words[2],
                        Integer.parseInt(kind.substring(1)), words[3], words[4]));
                } else {
                    String ctype = String.join(" ", java.util.Arrays.copyOfRange(words, 1, words.length - 1));
                    current.fields.add(new Field(kind, ctype, words[words.length - 1], 0, null, null));
                }
            } else {
                fail(number, "unknown row");
            }
        }
    }

    // The C parameter names of every function of the header, for the Java declarations.
    static final Map<String, List<String>> parameterNames = new HashMap<>();

    static void readParameterNames(Path header) throws IOException {
        String text = Files.readString(header, StandardCharsets.UTF_8);
        Matcher m = Pattern.compile("TNX_API[^;(]*?\\b(TNX_\\w+)\\s*\\(([^)]*)\\)\\s*;").matcher(text);
        while (m.find()) {
            List<String> names = new ArrayList<>();
            for (String p : m.group(2).split(",")) {
                Matcher last = Pattern.compile("(\\w+)\\s*$").matcher(p.strip());
                if (p.strip().equals("void") || !last.find())
                    continue;
                names.add(last.group(1));
            }
            parameterNames.put(m.group(1), names);
        }
    }

    // The Java name of parameter i of f: its C name, else a<i>.
    static String javaName(Fn f, int i) {
        List<String> names = parameterNames.get(f.name);
        if (names == null || names.size() != f.params.size())
            return "a" + i;
        String name = names.get(i);
        return Set.of("default", "package", "class", "int", "long", "char", "short", "new", "native")
            .contains(name) ? name + "_" : name;
    }

    static void fail(int line, String why) {
        throw new IllegalArgumentException("table line " + line + ": " + why);
    }

    static void write(Path path, String text) throws IOException {
        // Unchanged outputs keep their time, so nothing downstream rebuilds.
        if (Files.exists(path) && Files.readString(path, StandardCharsets.UTF_8).equals(text))
            return;
        Files.writeString(path, text, StandardCharsets.UTF_8);
    }

    // ---- names ----

    static String mangle(String javaName) {
        return CLASS + javaName.replace("_", "_1");
    }

    static String cap(String name) {
        return Character.toUpperCase(name.charAt(0)) + name.substring(1);
    }

    static String javaFieldType(String kind) {
        switch (kind) {
        case "U": case "H": case "D": case "A": return "long";
        case "E": case "F": case "W": return "int";
        case "T": return "String";
        default: throw new IllegalArgumentException("field kind " + kind);
        }
    }

    static String jniFieldType(String kind) {
        switch (kind) {
        case "U": case "H": case "D": case "A": return "jlong";
        case "E": case "F": case "W": return "jint";
        case "T": return "jstring";
        default: throw new IllegalArgumentException("field kind " + kind);
        }
    }

    static boolean isRecordParam(Param p) {
        return p.kind.equals("R") || p.kind.equals("DT") || p.kind.equals("RA");
    }

    // The Java class of a record parameter.
    static String recordOf(Param p) {
        if (p.kind.equals("DT"))
            return "TTNXDateTime";
        String base = p.ctype.replace("const", "").replace("*", "").strip();
        return p.kind.equals("RA") ? base + "Array" : base;
    }

    // The Java parameters of one C parameter.
    static List<String[]> javaParams(Param p, int i) {
        List<String[]> out = new ArrayList<>();
        switch (p.kind) {
        case "H": case "P": case "U32": out.add(new String[] {"long", "a" + i}); break;
        case "I32": case "U16": out.add(new String[] {"int", "a" + i}); break;
        case "C8": out.add(new String[] {"char", "a" + i}); break;
        case "S": out.add(new String[] {"String", "a" + i}); break;
        case "IO32": case "IO64": case "O32": out.add(new String[] {"long[]", "a" + i}); break;
        case "B": out.add(new String[] {"short[]", "a" + i}); break;
        case "R": case "DT": case "RA":
            out.add(new String[] {"long", "a" + i});
            out.add(new String[] {recordOf(p), "o" + i});
            break;
        default: throw new IllegalArgumentException("parameter kind " + p.kind);
        }
        return out;
    }

    static String jniType(String javaType) {
        switch (javaType) {
        case "long": return "jlong";
        case "int": return "jint";
        case "char": return "jchar";
        case "String": return "jstring";
        case "long[]": return "jlongArray";
        case "short[]": return "jshortArray";
        case "void": return "void";
        default: return "jobject";
        }
    }

    static String javaResult(Fn f) {
        switch (f.resultKind) {
        case "S": return "int";
        case "V": return "void";
        case "H": case "U32": return "long";
        default: throw new IllegalArgumentException("result kind " + f.resultKind);
        }
    }

    // ---- Java ----

    static String javaClass() {
        StringBuilder s = new StringBuilder();
        s.append("// Generated from TarnixSDKJNI.table by GenerateBinding.java; do not edit.\n");
        s.append("package com.tarnix.sdk;\n\n");
        s.append("/**\n * Every function, record accessor and constant of the Tarnix SDK as a static native\n");
        s.append(" * method. Records are native memory held by their address; the record classes of this\n");
        s.append(" * package own them. A record parameter is its address followed by its object; the\n");
        s.append(" * overloads that take the object alone refuse a closed record.\n */\n");
        s.append("public final class TarnixSDKJNI {\n");
        s.append("    static {\n        System.loadLibrary(\"com.tarnix.sdk\");\n    }\n\n");
        s.append("    private TarnixSDKJNI() {}\n\n");
        s.append("    // Constants.\n");
        for (Constant c : constants)
            s.append("    public static native int ").append(c.name).append("_get();\n");
        s.append("\n    // Records.\n");
        for (Rec r : records) {
            String n = r.name;
            s.append("    public static native long new_").append(n).append("();\n");
            s.append("    public static native void delete_").append(n).append("(long address);\n");
            for (Field f : r.fields) {
                String jt = javaFieldType(f.kind);
                String base = n + "_" + f.name;
                s.append("    public static native ").append(jt).append(' ').append(base)
                    .append("_get(long address, ").append(n).append(" record);\n");
                s.append("    public static native void ").append(base).append("_set(long address, ")
                    .append(n).append(" record, ").append(jt).append(" value");
                if (f.kind.equals("D"))
                    s.append(", TTNXDateTime valueRecord");
                s.append(");\n");
                if (f.kind.equals("A")) {
                    s.append("    public static native int ").append(n).append('_').append(f.countMethod)
                        .append("(long address, ").append(n).append(" record);\n");
                    s.append("    public static native long ").append(n).append('_').append(f.elementMethod)
                        .append("(long address, ").append(n).append(" record, int index);\n");
                }
            }
        }
        for (String a : idArrays) {
            s.append("    public static native long new_").append(a).append("Array(int count);\n");
            s.append("    public static native void delete_").append(a).append("Array(long address);\n");
            s.append("    public static native long ").append(a).append("Array_getitem(long address, ")
                .append(a).append("Array array, int index);\n");
            s.append("    public static native void ").append(a).append("Array_setitem(long address, ")
                .append(a).append("Array array, int index, long value, ").append(a).append(" valueRecord);\n");
        }
        s.append("\n    // Functions.\n");
        for (Fn f : functions) {
            List<String> decl = new ArrayList<>();
            for (int i = 0; i < f.params.size(); ++i)
                for (String[] jp : javaParams(f.params.get(i), i))
                    decl.add(jp[0] + " " + javaName(f, i) + (jp[1].startsWith("o") ? "Record" : ""));
            s.append("    public static native ").append(javaResult(f)).append(' ').append(f.name)
                .append('(').append(String.join(", ", decl)).append(");\n");
        }
        s.append("\n    // The functions that take records, with the records' objects only.\n");
        for (Fn f : functions) {
            if (f.params.stream().noneMatch(GenerateBinding::isRecordParam))
                continue;
            List<String> decl = new ArrayList<>();
            List<String> call = new ArrayList<>();
            for (int i = 0; i < f.params.size(); ++i) {
                Param p = f.params.get(i);
                String name = javaName(f, i);
                if (isRecordParam(p)) {
                    decl.add(recordOf(p) + " " + name);
                    call.add("Record.addressOf(" + name + ")");
                    call.add(name);
                } else {
                    for (String[] jp : javaParams(p, i)) {
                        decl.add(jp[0] + " " + name);
                        call.add(name);
                    }
                }
            }
            String result = javaResult(f);
            s.append("    public static ").append(result).append(' ').append(f.name).append('(')
                .append(String.join(", ", decl)).append(") {\n        ")
                .append(result.equals("void") ? "" : "return ").append(f.name).append('(')
                .append(String.join(", ", call)).append(");\n    }\n");
        }
        s.append("}\n");
        return s.toString();
    }

    static String recordClass(Rec r) {
        String n = r.name;
        String j = "TarnixSDKJNI.";
        StringBuilder s = new StringBuilder();
        s.append("// Generated from TarnixSDKJNI.table by GenerateBinding.java; do not edit.\n");
        s.append("package com.tarnix.sdk;\n\n");
        s.append("/** The SDK record ").append(n).append(" in native memory. */\n");
        s.append("public final class ").append(n).append(" extends Record {\n");
        s.append("    /** A new record, every field zero. */\n");
        s.append("    public ").append(n).append("() {\n        super(").append(j).append("new_").append(n)
            .append("(), null);\n    }\n\n");
        s.append("    // The record at address: embedded in owner and valid while owner is open, or, with no\n");
        s.append("    // owner, owned by this object.\n");
        s.append("    ").append(n).append("(long address, Record owner) {\n        super(address, owner);\n    }\n\n");
        s.append("    @Override\n    protected void free(long address) {\n        ").append(j).append("delete_")
            .append(n).append("(address);\n    }\n");
        for (Field f : r.fields) {
            String base = j + n + "_" + f.name;
            String c = cap(f.name);
            switch (f.kind) {
            case "D":
                s.append("\n    public TTNXDateTime get").append(c).append("() {\n        return new TTNXDateTime(")
                    .append(base).append("_get(address(), this), this);\n    }\n");
                s.append("\n    public void set").append(c).append("(TTNXDateTime value) {\n        ")
                    .append(base).append("_set(address(), this, Record.addressOf(value), value);\n    }\n");
                break;
            case "A":
                s.append("\n    public int ").append(lower(f.countMethod)).append("() {\n        return ")
                    .append(j).append(n).append('_').append(f.countMethod).append("(address(), this);\n    }\n");
                s.append("\n    public long ").append(lower(f.elementMethod)).append("(int index) {\n        return ")
                    .append(j).append(n).append('_').append(f.elementMethod).append("(address(), this, index);\n    }\n");
                s.append("\n    /** Copies all ").append(f.size).append(" elements of ").append(f.name)
                    .append(" from another record. */\n");
                s.append("    public void copy").append(c).append("From(").append(n).append(" other) {\n");
                s.append("        long source = ").append(base).append("_get(other.address(), other);\n");
                s.append("        ").append(base).append("_set(address(), this, source);\n    }\n");
                break;
            default:
                String jt = javaFieldType(f.kind);
                s.append("\n    public ").append(jt).append(" get").append(c).append("() {\n        return ")
                    .append(base).append("_get(address(), this);\n    }\n");
                s.append("\n    public void set").append(c).append('(').append(jt).append(" value) {\n        ")
                    .append(base).append("_set(address(), this, value);\n    }\n");
            }
        }
        s.append("}\n");
        return s.toString();
    }

    static String arrayClass(String a) {
        String j = "TarnixSDKJNI.";
        return "// Generated from TarnixSDKJNI.table by GenerateBinding.java; do not edit.\n"
            + "package com.tarnix.sdk;\n\n"
            + "/** A native array of " + a + " records, for the functions that take a list of them. */\n"
            + "public final class " + a + "Array extends Record {\n"
            + "    private final int count; // elements, fixed at creation\n\n"
            + "    public " + a + "Array(int count) {\n"
            + "        super(" + j + "new_" + a + "Array(checked(count)), null);\n"
            + "        this.count = count;\n    }\n\n"
            + "    private static int checked(int count) {\n"
            + "        if (count < 0)\n            throw new IllegalArgumentException(\"negative count \" + count);\n"
            + "        return count;\n    }\n\n"
            + "    public int size() {\n        return count;\n    }\n\n"
            + "    /** A copy of the element at index, owned by the caller. */\n"
            + "    public " + a + " getitem(int index) {\n"
            + "        return new " + a + "(" + j + a + "Array_getitem(address(), this, index), null);\n    }\n\n"
            + "    /** Copies value into the element at index. */\n"
            + "    public void setitem(int index, " + a + " value) {\n"
            + "        " + j + a + "Array_setitem(address(), this, index, Record.addressOf(value), value);\n    }\n\n"
            + "    @Override\n    protected void free(long address) {\n"
            + "        " + j + "delete_" + a + "Array(address);\n    }\n}\n";
    }

    // The natives of an array of records: a header before element 0 (unseen by C) keeps the
    // count, so that every index is checked.
    static String nativeArray(String a) {
        String t = a + "Array";
        String nullArray = "\"Attempt to dereference null " + t + "\"";
        return "// ---- " + t + " ----\n\n"
            + "JNIEXPORT jlong JNICALL " + mangle("new_" + t) + "(JNIEnv*, jclass, jint count)\n{\n"
            + "    return ToJava(NewCountedArray(count, sizeof(" + a + ")));\n}\n\n"
            + "JNIEXPORT void JNICALL " + mangle("delete_" + t) + "(JNIEnv*, jclass, jlong address)\n{\n"
            + "    DeleteCountedArray(Address<void>(address));\n}\n\n"
            + "JNIEXPORT jlong JNICALL " + mangle(t + "_getitem")
            + "(JNIEnv* env, jclass, jlong address, jobject, jint index)\n{\n"
            + "    const " + a + "* items = Address<const " + a + ">(address);\n"
            + "    if (!items)\n    {\n        ThrowJava(env, JAVA_NULL_POINTER, " + nullArray + ");\n"
            + "        return 0;\n    }\n"
            + "    if (!CheckIndex(env, items, index))\n        return 0;\n"
            + "    auto* copy = static_cast<" + a + "*>(std::calloc(1, sizeof(" + a + ")));\n"
            + "    if (copy)\n        *copy = items[index];\n    return ToJava(copy);\n}\n\n"
            + "JNIEXPORT void JNICALL " + mangle(t + "_setitem")
            + "(JNIEnv* env, jclass, jlong address, jobject, jint index, jlong value, jobject)\n{\n"
            + "    " + a + "* items = Address<" + a + ">(address);\n"
            + "    if (!items)\n    {\n        ThrowJava(env, JAVA_NULL_POINTER, " + nullArray + ");\n"
            + "        return;\n    }\n"
            + "    const " + a + "* source = Address<const " + a + ">(value);\n"
            + "    if (!source)\n    {\n        ThrowJava(env, JAVA_NULL_POINTER, \"Attempt to dereference null "
            + a + "\");\n        return;\n    }\n"
            + "    if (!CheckIndex(env, items, index))\n        return;\n"
            + "    items[index] = *source;\n}\n\n";
    }

    static String lower(String name) {
        return Character.toLowerCase(name.charAt(0)) + name.substring(1);
    }

    // ---- native code ----

    static String header() {
        return "// Generated from TarnixSDKJNI.table by GenerateBinding.java; do not edit.\n\n"
            + "#include \"JNISupport.h\"\n#include \"com_tarnix_sdk_TarnixSDKJNI.h\"\n"
            + "#include \"tarnix_sdk.h\"\n\n#include <cstddef>\n#include <cstdint>\n"
            + "#include <cstdlib>\n#include <cstring>\n#include <type_traits>\n\n"
            + "using namespace TARNIX::JNI;\n\n";
    }

    static String textFields(Rec r) {
        List<String> offsets = new ArrayList<>();
        for (Field f : r.fields)
            if (f.kind.equals("T"))
                offsets.add("offsetof(" + r.name + ", " + f.name + ")");
        StringBuilder s = new StringBuilder();
        if (offsets.isEmpty()) {
            s.append("[[maybe_unused]] const TTextFields kTexts_").append(r.name).append(" = {nullptr, 0};\n");
        } else {
            s.append("const size_t kTextOffsets_").append(r.name).append("[] = {")
                .append(String.join(", ", offsets)).append("};\n");
            s.append("[[maybe_unused]] const TTextFields kTexts_").append(r.name).append(" = {kTextOffsets_")
                .append(r.name).append(", ").append(offsets.size()).append("};\n");
        }
        s.append("[[maybe_unused]] constexpr size_t kTextSlots_").append(r.name).append(" = ")
            .append(Math.max(1, offsets.size())).append(";\n");
        return s.toString();
    }

    static String nativeRecords(int part) {
        List<Rec> mine = new ArrayList<>();
        for (int i = part; i < records.size(); i += RECORD_PARTS)
            mine.add(records.get(i));
        StringBuilder s = new StringBuilder(header());
        s.append("namespace\n{\n\n[[maybe_unused]] const char* const kNullDateTime = ")
            .append("\"Attempt to dereference null TTNXDateTime\";\n\n");
        for (Rec r : mine)
            s.append(textFields(r));
        s.append("\n} // namespace\n\nextern \"C\"\n{\n\n");
        for (Constant c : part == 0 ? constants : List.<Constant>of()) {
            if (!c.headerName.equals("-"))
                s.append("static_assert(").append(c.value).append(" == (").append(c.headerName)
                    .append("), \"").append(c.name).append("\");\n");
            s.append("JNIEXPORT jint JNICALL ").append(mangle(c.name + "_get")).append("(JNIEnv*, jclass)\n{\n")
                .append("    return ").append(c.value).append(";\n}\n\n");
        }
        if (part == 0)
            for (String a : idArrays)
                s.append(nativeArray(a));
        for (Rec r : mine) {
            String n = r.name;
            s.append("// ---- ").append(n).append(" ----\n\n");
            for (Field f : r.fields) {
                String t = f.kind.equals("A") ? f.ctype + "[" + f.size + "]" : f.ctype;
                s.append("static_assert(std::is_same<decltype(").append(n).append("::").append(f.name)
                    .append("), ").append(t).append(">::value, \"").append(n).append("::").append(f.name)
                    .append("\");\n");
            }
            s.append("\nJNIEXPORT jlong JNICALL ").append(mangle("new_" + n)).append("(JNIEnv*, jclass)\n{\n")
                .append("    return ToJava(std::calloc(1, sizeof(").append(n).append(")));\n}\n\n");
            s.append("JNIEXPORT void JNICALL ").append(mangle("delete_" + n))
                .append("(JNIEnv*, jclass, jlong address)\n{\n    ").append(n).append("* record = Address<")
                .append(n).append(">(address);\n    if (!record)\n        return;\n")
                .append("    FreeTexts(record, kTexts_").append(n).append(");\n    std::free(record);\n}\n\n");
            String nullRecord = "\"Attempt to dereference null " + n + "\"";
            for (Field f : r.fields) {
                String base = n + "_" + f.name;
                String jt = jniFieldType(f.kind);
                // getter
                s.append("JNIEXPORT ").append(jt).append(" JNICALL ").append(mangle(base + "_get"))
                    .append("(JNIEnv* env, jclass, jlong address, jobject)\n{\n    const ").append(n)
                    .append("* record = Address<").append(n).append(">(address);\n    if (!record)\n    {\n")
                    .append("        ThrowJava(env, JAVA_NULL_POINTER, ").append(nullRecord).append(");\n")
                    .append("        return 0;\n    }\n    return ");
                String v = "record->" + f.name;
                switch (f.kind) {
                case "U": s.append("static_cast<jlong>(static_cast<uint32_t>(").append(v).append("))"); break;
                case "E": case "F": s.append("static_cast<jint>(").append(v).append(")"); break;
                case "W": s.append("static_cast<jint>(static_cast<uint16_t>(").append(v).append("))"); break;
                case "H": s.append("static_cast<jlong>(").append(v).append(")"); break;
                case "T": s.append("NewJavaText(env, ").append(v).append(")"); break;
                case "D": s.append("ToJava(&").append(v).append(")"); break;
                case "A": s.append("ToJava(&").append(v).append("[0])"); break;
                }
                s.append(";\n}\n\n");
                // setter
                boolean setterThrows = f.kind.equals("T") || f.kind.equals("D") || f.kind.equals("A");
                s.append("JNIEXPORT void JNICALL ").append(mangle(base + "_set"))
                    .append(setterThrows ? "(JNIEnv* env" : "(JNIEnv*")
                    .append(", jclass, jlong address, jobject, ").append(jt).append(" value");
                if (f.kind.equals("D"))
                    s.append(", jobject");
                s.append(")\n{\n    ").append(n).append("* record = Address<").append(n).append(">(address);\n");
                switch (f.kind) {
                case "T":
                case "A":
                    s.append("    if (!record)\n    {\n        ThrowJava(env, JAVA_NULL_POINTER, ")
                        .append(nullRecord).append(");\n        return;\n    }\n");
                    break;
                default:
                    s.append("    if (!record)\n        return;\n");
                }
                switch (f.kind) {
                case "U": s.append("    ").append(v).append(" = static_cast<").append(f.ctype)
                    .append(">(static_cast<uint32_t>(value));\n"); break;
                case "E": case "F": s.append("    ").append(v).append(" = static_cast<").append(f.ctype)
                    .append(">(value);\n"); break;
                case "W": s.append("    ").append(v).append(" = static_cast<uint16_t>(value);\n"); break;
                case "H": s.append("    ").append(v).append(" = static_cast<uint64_t>(value);\n"); break;
                case "T":
                    s.append("    CTextArg text(env, value);\n    if (!text.IsOk())\n        return;\n")
                        .append("    ReplaceText(record, offsetof(").append(n).append(", ").append(f.name)
                        .append("), text.Take());\n");
                    break;
                case "D":
                    s.append("    const TTNXDateTime* source = Address<TTNXDateTime>(value);\n")
                        .append("    if (!source)\n    {\n        ThrowJava(env, JAVA_NULL_POINTER, kNullDateTime);\n")
                        .append("        return;\n    }\n    ").append(v).append(" = *source;\n");
                    break;
                case "A":
                    s.append("    const ").append(f.ctype).append("* source = Address<const ").append(f.ctype)
                        .append(">(value);\n    if (!source)\n    {\n        ThrowJava(env, JAVA_NULL_POINTER, ")
                        .append("\"Attempt to dereference null ").append(f.ctype).append("\");\n        return;\n    }\n")
                        .append("    std::memmove(").append(v).append(", source, sizeof ").append(v).append(");\n");
                    break;
                }
                s.append("}\n\n");
                if (f.kind.equals("A")) {
                    s.append("JNIEXPORT jint JNICALL ").append(mangle(n + "_" + f.countMethod))
                        .append("(JNIEnv*, jclass, jlong, jobject)\n{\n    return ").append(f.size).append(";\n}\n\n");
                    s.append("JNIEXPORT jlong JNICALL ").append(mangle(n + "_" + f.elementMethod))
                        .append("(JNIEnv* env, jclass, jlong address, jobject, jint index)\n{\n    const ").append(n)
                        .append("* record = Address<").append(n).append(">(address);\n    if (!record)\n    {\n")
                        .append("        ThrowJava(env, JAVA_NULL_POINTER, ").append(nullRecord).append(");\n")
                        .append("        return 0;\n    }\n    if (index < 0 || index >= ").append(f.size)
                        .append(")\n        return 0;\n    return static_cast<jlong>(static_cast<uint32_t>(")
                        .append(v).append("[index]));\n}\n\n");
                }
            }
        }
        s.append("} // extern \"C\"\n");
        return s.toString();
    }

    static String pointee(String ctype) {
        String t = ctype.strip();
        if (!t.endsWith("*"))
            throw new IllegalArgumentException("not a pointer: " + ctype);
        return t.substring(0, t.length() - 1).strip();
    }

    static String nativeFunctions() {
        StringBuilder s = new StringBuilder(header());
        s.append("namespace\n{\n\n");
        for (Rec r : records)
            s.append(textFields(r));
        s.append("\n} // namespace\n\nextern \"C\"\n{\n\n");
        for (Fn f : functions) {
            String jr = jniType(javaResult(f));
            String fail = jr.equals("void") ? "return;" : "return 0;";
            List<String> ctypes = new ArrayList<>();
            for (Param p : f.params)
                ctypes.add(p.ctype);
            s.append("static_assert(std::is_same<decltype(&::").append(f.name).append("), ")
                .append(f.resultType).append(" (*)(").append(String.join(", ", ctypes))
                .append(")>::value, \"").append(f.name).append("\");\n");
            List<String> decl = new ArrayList<>();
            decl.add("JNIEnv* env");
            decl.add("jclass");
            for (int i = 0; i < f.params.size(); ++i)
                for (String[] jp : javaParams(f.params.get(i), i))
                    decl.add(jniType(jp[0]) + (jp[1].startsWith("o") ? "" : " " + jp[1]));
            s.append("JNIEXPORT ").append(jr).append(" JNICALL ").append(mangle(f.name)).append('(')
                .append(String.join(", ", decl)).append(")\n{\n");
            boolean usesEnv = false;
            List<String> args = new ArrayList<>();
            StringBuilder after = new StringBuilder();
            for (int i = 0; i < f.params.size(); ++i) {
                Param p = f.params.get(i);
                String a = "a" + i;
                switch (p.kind) {
                case "H":
                case "P":
                case "RA":
                    args.add("reinterpret_cast<" + p.ctype + ">(static_cast<intptr_t>(" + a + "))");
                    break;
                case "U32":
                    if (i >= 1 && f.params.get(i - 1).kind.equals("B"))
                        args.add("0"); // the offset: applied when the bytes are copied back
                    else
                        args.add("static_cast<" + p.ctype + ">(static_cast<uint32_t>(" + a + "))");
                    break;
                case "B": {
                    // A byte buffer, then its offset and count: checked against the Java array
                    // before C is called; C reads into a native buffer of count bytes, copied
                    // back to elements offset on as values 0 to 255.
                    if (i + 2 >= f.params.size() || !f.params.get(i + 1).kind.equals("U32")
                        || !f.params.get(i + 2).kind.equals("U32"))
                        throw new IllegalArgumentException(f.name + ": a buffer needs its offset and count");
                    usesEnv = true;
                    String off = "a" + (i + 1);
                    String cnt = "a" + (i + 2);
                    s.append("    if (!CheckBuffer(env, ").append(a).append(", ").append(off).append(", ").append(cnt)
                        .append("))\n        ").append(fail).append('\n');
                    s.append("    CByteBuffer buffer").append(i).append("(").append(cnt).append(");\n");
                    args.add("reinterpret_cast<" + p.ctype + ">(buffer" + i + ".Data())");
                    after.append("    buffer").append(i).append(".CopyTo(env, ").append(a).append(", ").append(off)
                        .append(", static_cast<uint32_t>(result));\n");
                    break;
                }
                case "I32": args.add("static_cast<" + p.ctype + ">(" + a + ")"); break;
                case "U16": args.add("static_cast<" + p.ctype + ">(static_cast<uint16_t>(" + a + "))"); break;
                case "C8":
                    args.add("static_cast<" + p.ctype + ">(static_cast<signed char>(" + a + " & 0xFF))");
                    break;
                case "S":
                    usesEnv = true;
                    s.append("    CTextArg text").append(i).append("(env, ").append(a).append(");\n    if (!text")
                        .append(i).append(".IsOk())\n        ").append(fail).append('\n');
                    args.add("text" + i + ".Get()");
                    break;
                case "IO32":
                case "IO64":
                case "O32": {
                    usesEnv = true;
                    String t = pointee(p.ctype);
                    s.append("    jlong in").append(i).append(" = 0;\n    if (!ReadFirst(env, ").append(a)
                        .append(", in").append(i).append("))\n        ").append(fail).append('\n');
                    if (p.kind.equals("IO32")) {
                        s.append("    ").append(t).append(" value").append(i).append(" = static_cast<").append(t)
                            .append(">(static_cast<uint32_t>(in").append(i).append("));\n");
                        after.append("    WriteFirst(env, ").append(a).append(", static_cast<jlong>((static_cast<uint64_t>(in")
                            .append(i).append(") & 0xFFFFFFFF00000000u) | static_cast<uint32_t>(value").append(i)
                            .append(")));\n");
                    } else if (p.kind.equals("IO64")) {
                        s.append("    ").append(t).append(" value").append(i).append(" = reinterpret_cast<").append(t)
                            .append(">(static_cast<intptr_t>(in").append(i).append("));\n");
                        after.append("    WriteFirst(env, ").append(a).append(", ToJava(value").append(i).append("));\n");
                    } else {
                        s.append("    ").append(t).append(" value").append(i).append(" = 0;\n");
                        after.append("    WriteFirst(env, ").append(a).append(", static_cast<jlong>(static_cast<uint32_t>(value")
                            .append(i).append(")));\n");
                    }
                    args.add("&value" + i);
                    break;
                }
                case "R": {
                    String r = recordOf(p);
                    // A record given twice has its texts looked after once.
                    StringBuilder owns = new StringBuilder("record" + i + " != nullptr");
                    for (int j = 0; j < i; ++j)
                        if (f.params.get(j).kind.equals("R") && recordOf(f.params.get(j)).equals(r))
                            owns.append(" && record").append(i).append(" != record").append(j);
                    s.append("    ").append(r).append("* record").append(i).append(" = Address<").append(r)
                        .append(">(").append(a).append(");\n    char* texts").append(i).append("[kTextSlots_")
                        .append(r).append("] = {};\n    const bool owns").append(i).append(" = ").append(owns)
                        .append(";\n    if (owns").append(i).append(")\n        SnapshotTexts(record")
                        .append(i).append(", kTexts_").append(r).append(", texts").append(i).append(");\n");
                    after.append("    if (owns").append(i).append(")\n        FreeReplacedTexts(record").append(i)
                        .append(", kTexts_").append(r).append(", texts").append(i).append(");\n");
                    args.add("record" + i);
                    break;
                }
                case "DT":
                    usesEnv = true;
                    s.append("    const TTNXDateTime* date").append(i).append(" = Address<TTNXDateTime>(").append(a)
                        .append(");\n    if (!date").append(i).append(")\n    {\n        ThrowJava(env, JAVA_NULL_POINTER, ")
                        .append("\"Attempt to dereference null TTNXDateTime\");\n        ").append(fail).append("\n    }\n");
                    args.add("*date" + i);
                    break;
                default:
                    throw new IllegalArgumentException(f.name + ": parameter kind " + p.kind);
                }
            }
            if (!usesEnv && after.indexOf("env") < 0)
                s.append("    (void)env;\n");
            String call = "::" + f.name + "(" + String.join(", ", args) + ")";
            if (f.resultKind.equals("V"))
                s.append("    ").append(call).append(";\n");
            else
                s.append("    const auto result = ").append(call).append(";\n");
            s.append(after);
            switch (f.resultKind) {
            case "S": s.append("    return static_cast<jint>(result);\n"); break;
            case "H": s.append("    return ToJava(result);\n"); break;
            case "U32": s.append("    return static_cast<jlong>(static_cast<uint32_t>(result));\n"); break;
            default: break;
            }
            s.append("}\n\n");
        }
        s.append("} // extern \"C\"\n");
        return s.toString();
    }
}
