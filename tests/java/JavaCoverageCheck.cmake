# Every TNX_ function the SDK exports (sdk/tarnix_sdk.exports) has a row in the Java binding's
# table, and every row names an exported function, so that a function added to the SDK cannot
# be left without its wrapper.
#   cmake -DWRAPPED=<wrapped-functions.txt> -DEXPORTS=<tarnix_sdk.exports> -P JavaCoverageCheck.cmake
file(STRINGS ${WRAPPED} wrapped)
file(STRINGS ${EXPORTS} exports REGEX "^TNX_")
set(missing ${exports})
list(REMOVE_ITEM missing ${wrapped})
set(extra ${wrapped})
list(REMOVE_ITEM extra ${exports})
list(LENGTH wrapped wrapped_count)
list(REMOVE_DUPLICATES wrapped)
list(LENGTH wrapped unique_count)
if(missing OR extra OR NOT wrapped_count EQUAL unique_count)
  message(FATAL_ERROR "The Java binding's table (sdk/java/TarnixSDKJNI.table) and the SDK's "
                      "exports differ:\n  without a wrapper: ${missing}\n  not exported: ${extra}\n"
                      "  rows: ${wrapped_count}, distinct: ${unique_count}")
endif()
message(STATUS "${wrapped_count} functions wrapped, as exported")
