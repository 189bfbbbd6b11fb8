# Proves that each layer's include root reaches its own headers and those below, and none above:
# a header of a layer or feature after it must not be found from it. Then reads every source of
# each layer: an include of a source folder that the layer's root does not hold fails the check,
# naming the file and the line.
# Arguments: CXX (the compiler), ROOTS (the layers' include roots), FOLDERS (the source folders),
# PROBE_DIR (scratch folder).
set(layers
  "orvane_core|core/log.hpp|platform/shell.hpp"
  "orvane_platform|platform/shell.hpp|kernel/app.hpp"
  "orvane_kernel|kernel/app.hpp|config/settings.hpp"
  "orvane_config|config/settings.hpp|auth/session.hpp"
  "orvane_auth|auth/session.hpp|live/feed.hpp,voice/rule.hpp"
  "orvane_live|live/feed.hpp|voice/rule.hpp,report/gate.hpp"
  "orvane_voice|voice/rule.hpp|live/feed.hpp,report/gate.hpp"
  "orvane_report|report/gate.hpp|overlay/tray.hpp"
  "orvane_overlay|overlay/tray.hpp|app/setup.hpp")
file(MAKE_DIRECTORY ${PROBE_DIR})
set(failures 0)
foreach(entry IN LISTS layers)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 layer)
  list(GET parts 1 own)
  list(GET parts 2 above)
  string(REPLACE "," ";" above "${above}")
  set(probe ${PROBE_DIR}/${layer}.cpp)
  set(text "#if !__has_include(\"${own}\")\n#error \"${layer} cannot reach its own ${own}\"\n#endif\n")
  foreach(header IN LISTS above)
    string(APPEND text "#if __has_include(\"${header}\")\n#error \"${layer} reaches ${header} of a layer after it\"\n#endif\n")
  endforeach()
  file(WRITE ${probe} "${text}")
  execute_process(COMMAND ${CXX} -std=c++23 -fsyntax-only -I ${ROOTS}/${layer} ${probe}
                  RESULT_VARIABLE code ERROR_VARIABLE err)
  if(code EQUAL 0)
    message(STATUS "${layer}: reaches ${own}, not ${above}")
  else()
    message(SEND_ERROR "${err}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

# The sources: a layer's own folder is the one of its name (orvane_<folder>); app sits on top.
list(JOIN FOLDERS "|" folder_pattern)
foreach(folder IN LISTS FOLDERS)
  set(root ${ROOTS}/orvane_${folder})
  if(NOT IS_DIRECTORY ${root}/${folder})
    message(SEND_ERROR "no include root for ${folder} at ${root}")
    math(EXPR failures "${failures} + 1")
    continue()
  endif()
  file(GLOB_RECURSE sources ${root}/${folder}/*.hpp ${root}/${folder}/*.cpp)
  foreach(source IN LISTS sources)
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"(${folder_pattern})/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^/]+)/.*$" "\\1" used "${line}")
      if(NOT IS_DIRECTORY ${root}/${used})
        file(RELATIVE_PATH shown ${root} ${source})
        message(SEND_ERROR "${shown}: ${line}: ${folder} may not use ${used}")
        math(EXPR failures "${failures} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures} fault(s) in the layering")
endif()
