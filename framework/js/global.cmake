# Turns the page bridge (an ES module) into one classic script that defines the global object
# `vyre` with every function the module exports, and writes it into a C++ source:
#   cmake -DBRIDGE=<bridge.js> -DOUTPUT=<file.cpp> -P global.cmake
file(READ ${BRIDGE} source)
string(REGEX MATCHALL "(^|\n)export (async )?function [A-Za-z_$][A-Za-z0-9_$]*" exports "${source}")
set(names "")
foreach(e IN LISTS exports)
  string(REGEX REPLACE ".*function " "" name "${e}")
  list(APPEND names ${name})
endforeach()
if(NOT names)
  message(FATAL_ERROR "${BRIDGE} exports no functions")
endif()
string(REGEX MATCH "(^|\n)export [^af]" other "${source}")
if(other)
  message(FATAL_ERROR "${BRIDGE} may export only functions: the global object is built from them")
endif()
string(REGEX REPLACE "(^|\n)export " "\\1" body "${source}")
list(JOIN names ", " members)
string(CONCAT script
  "(() => {\n'use strict';\n" "${body}"
  "Object.defineProperty(globalThis, 'vyre', {\n"
  "  value: Object.freeze({ ${members} }),\n"
  "  writable: false, configurable: false, enumerable: false,\n"
  "});\n})();\n")
file(WRITE ${OUTPUT}.new
  "// Made by framework/js/global.cmake from framework/js/bridge.js; do not edit.\n"
  "#include \"framework/context.h\"\n\n"
  "namespace fw {\n\n"
  "std::string_view global_script() {\n"
  "    return R\"vyre_js(${script})vyre_js\";\n"
  "}\n\n"
  "}  // namespace fw\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
