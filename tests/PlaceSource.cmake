# Writes the source of one place (see quillix_places in the top CMakeLists.txt):
#   cmake -DPATH_FILE=<file holding the path> -DCALL=<function> -DOUTPUT=<source> -P PlaceSource.cmake
# The path is read as bytes and written as a C++ string literal: printable
# ASCII stands as itself, every other byte, the quote, the backslash and the
# question mark (no trigraph warning) as a three-digit octal escape, which
# never runs on into the byte after it. A folder with spaces, quotes,
# backslashes, control characters or any encoding compiles alike.
file(READ "${PATH_FILE}" hex HEX)
string(LENGTH "${hex}" length)
set(literal "")
set(at 0)
while(at LESS length)
  string(SUBSTRING "${hex}" ${at} 2 digits)
  math(EXPR byte "0x${digits}")
  if(byte GREATER_EQUAL 32 AND byte LESS 127 AND NOT byte EQUAL 34 AND NOT byte EQUAL 63 AND NOT byte EQUAL 92)
    string(ASCII ${byte} char)
    string(APPEND literal "${char}")
  else()
    math(EXPR high "${byte} >> 6")
    math(EXPR middle "(${byte} >> 3) & 7")
    math(EXPR low "${byte} & 7")
    string(APPEND literal "\\${high}${middle}${low}")
  endif()
  math(EXPR at "${at} + 2")
endwhile()
set(source "const char* ${CALL}() { return \"${literal}\"; }\n")
# Written only when it changes, so a new configure recompiles nothing.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL source)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${source}")
