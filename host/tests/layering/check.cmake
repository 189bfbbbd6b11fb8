# Proves that each layer's include root reaches its own headers and those below, and none above:
# a header of the next layer up must not be found from it.
# Arguments: CXX (the compiler), ROOTS (the layers' include roots), PROBE_DIR (scratch folder).
set(layers
  "orvane_core|core/log.hpp|platform/shell.hpp"
  "orvane_platform|platform/shell.hpp|kernel/app.hpp"
  "orvane_kernel|kernel/app.hpp|auth/session.hpp"
  "orvane_features|auth/session.hpp|app/setup.hpp")
file(MAKE_DIRECTORY ${PROBE_DIR})
set(failures 0)
foreach(entry IN LISTS layers)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 layer)
  list(GET parts 1 own)
  list(GET parts 2 above)
  set(probe ${PROBE_DIR}/${layer}.cpp)
  file(WRITE ${probe}
       "#if !__has_include(\"${own}\")\n#error \"${layer} cannot reach its own ${own}\"\n#endif\n"
       "#if __has_include(\"${above}\")\n#error \"${layer} reaches ${above} of a layer above it\"\n#endif\n")
  execute_process(COMMAND ${CXX} -std=c++23 -fsyntax-only -I ${ROOTS}/${layer} ${probe}
                  RESULT_VARIABLE code ERROR_VARIABLE err)
  if(code EQUAL 0)
    message(STATUS "${layer}: reaches ${own}, not ${above}")
  else()
    message(SEND_ERROR "${err}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures} layer(s) break the layering")
endif()
