# Proves that product code outside the platform layer does not open files by itself: every file
# the host reads goes through the platform's reader and folder walk, every write through its
# atomic writer, so the checks they make (no links, no FIFOs or devices, a size cap) hold for all.
# Arguments: SRC (host/src).
#
# The logger is the one exception: it sits below the platform layer and appends to its own file,
# opened without following a link.
cmake_policy(SET CMP0057 NEW)
set(allowed "core/log.cpp")
set(pattern "fstream|f(d)?open[ ]*\\(|(^|[^a-zA-Z_0-9])::open(at2?)?[ ]*\\(|open(at)?[ ]*\\([^;]*O_(RDONLY|WRONLY|RDWR|PATH)|[^a-z_]creat[ ]*\\(|opendir|directory_iterator|SYS_open|copy_file")
file(GLOB_RECURSE sources RELATIVE ${SRC} ${SRC}/*.cpp ${SRC}/*.hpp ${SRC}/*.h)
set(failures 0)
foreach(source IN LISTS sources)
  if(source MATCHES "^platform/" OR source IN_LIST allowed)
    continue()
  endif()
  file(STRINGS ${SRC}/${source} lines REGEX "${pattern}")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    # A comment may name the calls it avoids.
    if(line MATCHES "^//")
      continue()
    endif()
    message(SEND_ERROR "${source} opens a file itself: ${line}")
    math(EXPR failures "${failures} + 1")
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures} line(s) open files outside the platform layer")
endif()
list(LENGTH sources count)
message(STATUS "${count} sources outside the platform layer open no file themselves")
