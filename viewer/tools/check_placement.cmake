# Fails when the code of one of the viewer's objects is not where its source
# file's name says: a *.iwram.c or *.iwram.s has every function in IWRAM
# (sections .iwram*), any other file none there.
#
#   cmake -DOBJDUMP=arm-none-eabi-objdump -DOBJECT=x.o -DSOURCE=x.c -P check_placement.cmake
execute_process(COMMAND ${OBJDUMP} -h ${OBJECT} OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJECT}: objdump could not list its sections")
endif()
get_filename_component(file ${SOURCE} NAME)
string(REGEX MATCH "\\.iwram\\.[cs]$" in_iwram "${file}")
# The rows of the listing: index, name, size.
string(REGEX MATCHALL "\n +[0-9]+ [^ \n]+ +[0-9a-f]+" rows "${listing}")
foreach(row ${rows})
  string(REGEX REPLACE "^\n +[0-9]+ ([^ ]+) +([0-9a-f]+)$" "\\1" name "${row}")
  string(REGEX REPLACE "^\n +[0-9]+ ([^ ]+) +([0-9a-f]+)$" "\\2" size "${row}")
  if(size MATCHES "^0+$")
    continue()
  endif()
  if(in_iwram AND name MATCHES "^\\.text")
    message(FATAL_ERROR "${file}: ${name} is code in ROM; everything of a *.iwram.* file "
                        "belongs in IWRAM (IWRAM_CODE, viewer_port.h)")
  endif()
  if(NOT in_iwram AND name MATCHES "^\\.iwram")
    message(FATAL_ERROR "${file}: ${name} goes to IWRAM; only *.iwram.c and *.iwram.s files "
                        "put anything there")
  endif()
endforeach()
