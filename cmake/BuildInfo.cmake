# Build strings shown by `quon version`. Each may be overridden on the cmake
# command line; an empty commit or date prints as "unknown".
set(QUON_BUILD_VERSION "${PROJECT_VERSION}" CACHE STRING "version printed by quon version")

if(NOT DEFINED QUON_BUILD_COMMIT)
  execute_process(COMMAND git rev-parse --short=7 HEAD
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    OUTPUT_VARIABLE QUON_BUILD_COMMIT OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET RESULT_VARIABLE git_result)
  if(NOT git_result EQUAL 0)
    set(QUON_BUILD_COMMIT "")
  endif()
endif()

if(NOT DEFINED QUON_BUILD_DATE)
  string(TIMESTAMP QUON_BUILD_DATE "%Y-%m-%dT%H:%M:%SZ" UTC)
endif()
