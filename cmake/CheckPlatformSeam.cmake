# Fails when code outside app/platform includes an operating-system header. Every call into the
# system goes through app/platform, one header per concern, so that another system's build
# replaces that folder's Posix*.cpp files and touches nothing else.
#   cmake -DSOURCE_DIR=<the repository> -P CheckPlatformSeam.cmake
if(NOT DEFINED SOURCE_DIR)
  message(FATAL_ERROR "CheckPlatformSeam.cmake needs -DSOURCE_DIR=...")
endif()

# POSIX, Linux and Windows headers; <signal.h>/<csignal> too, for the signals are the system's.
set(systemHeader
  "unistd\\.h|sys/[^>]*|dlfcn\\.h|spawn\\.h|dirent\\.h|fcntl\\.h|poll\\.h|pwd\\.h|grp\\.h|termios\\.h"
  "|pthread\\.h|signal\\.h|csignal|windows\\.h|io\\.h|direct\\.h|shlobj\\.h")
string(JOIN "" systemHeader ${systemHeader})
set(includeOfSystemHeader "^[ \t]*#[ \t]*include[ \t]*<(${systemHeader})>")

file(GLOB_RECURSE sources LIST_DIRECTORIES false
  "${SOURCE_DIR}/app/*" "${SOURCE_DIR}/cli/*" "${SOURCE_DIR}/library/*")
list(FILTER sources INCLUDE REGEX "\\.(h|hpp|c|cc|cpp|mm)$")
if(NOT sources)
  message(FATAL_ERROR "No sources found below ${SOURCE_DIR}: is it the repository?")
endif()

set(found "")
foreach(source IN LISTS sources)
  file(RELATIVE_PATH name "${SOURCE_DIR}" "${source}")
  if(name MATCHES "^app/platform/")
    continue()
  endif()
  file(STRINGS "${source}" lines REGEX "${includeOfSystemHeader}")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    string(APPEND found "\n  ${name}: ${line}")
  endforeach()
endforeach()

if(found)
  message(FATAL_ERROR "Operating-system headers outside app/platform (put the call behind a header there):${found}")
endif()
list(LENGTH sources count)
message(STATUS "${count} sources checked: operating-system headers only in app/platform")
