# Typesets the user manual: cmake -DGROFF=... -DSOURCE=manual.ms -DOUTPUT=file.pdf -DVERSION=x.y.z
# -DEDITION_EPOCH=seconds -P BuildManual.cmake
#
# groff runs with every warning switched on, and any warning fails the build: a warning means
# a line, a table or a glyph that did not come out as written.
foreach(variable GROFF SOURCE OUTPUT VERSION EDITION_EPOCH)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "BuildManual.cmake needs -D${variable}=...")
  endif()
endforeach()

if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} "${EDITION_EPOCH}")
endif()

# preconv (-k) for the UTF-8 source, tbl (-t) for the tables, the ms macros and the PDF helpers.
set(partial "${OUTPUT}.partial")
execute_process(
  COMMAND "${GROFF}" -ww -k -t -ms -mpdf -Tpdf "-dversion=${VERSION}" "${SOURCE}"
  OUTPUT_FILE "${partial}"
  ERROR_VARIABLE diagnostics
  RESULT_VARIABLE status)

if(NOT status EQUAL 0 OR NOT diagnostics STREQUAL "")
  file(REMOVE "${partial}")
  message(FATAL_ERROR "groff could not typeset ${SOURCE} cleanly (exit status ${status}):\n${diagnostics}")
endif()
file(RENAME "${partial}" "${OUTPUT}")
