# Fails when the shared library exports anything of its private layer: the `vorel::internal`
# namespace, or a member that only the library calls.
#   cmake -DNM=<nm> -DLIBRARY=<path of the shared library> -P exported_symbols.cmake
execute_process(COMMAND ${NM} -D --defined-only -C ${LIBRARY}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]*(vorel::internal::|refresh_array_view)[^\n]*" private "${symbols}")
if(private)
  list(JOIN private "\n" lines)
  message(FATAL_ERROR "private symbols exported from ${LIBRARY}:\n${lines}")
endif()
string(REGEX MATCHALL "[^\n]* vorel::[^\n]*" public "${symbols}")
list(LENGTH public count)
message(STATUS "${count} symbols of the library exported, none private")
