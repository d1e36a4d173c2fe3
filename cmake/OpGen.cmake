# norq_generate_ops(<target>
#     HEADER_DIR <dir> SOURCE_DIR <dir>
#     [LIST <file> MACRO <name> INCLUDE_PREFIX <prefix>]
#     DEFINITIONS <file.ops>...)
#
# Runs opgen on each definition file at build time: <Name>.h.inc goes to HEADER_DIR (for the
# headers that declare the operations) and <Name>.cpp.inc to SOURCE_DIR (for the hand-written
# .cpp beside the definition, which includes it). With LIST, also writes a header that
# includes every <INCLUDE_PREFIX><Name>.h.inc and defines MACRO as all the operation classes
# in alphabetical order. The outputs become sources of <target>, so they exist before any of
# its files compile; SOURCE_DIR is added to its private include path.
function(norq_generate_ops target)
  cmake_parse_arguments(ARG "" "HEADER_DIR;SOURCE_DIR;LIST;MACRO;INCLUDE_PREFIX" "DEFINITIONS"
                        ${ARGN})
  file(MAKE_DIRECTORY ${ARG_HEADER_DIR} ${ARG_SOURCE_DIR})
  set(outputs)
  set(list_includes)
  foreach(definition IN LISTS ARG_DEFINITIONS)
    get_filename_component(name ${definition} NAME_WE)
    set(header ${ARG_HEADER_DIR}/${name}.h.inc)
    set(source ${ARG_SOURCE_DIR}/${name}.cpp.inc)
    add_custom_command(
      OUTPUT ${header} ${source}
      COMMAND opgen ${definition} --header ${header} --source ${source}
      DEPENDS opgen ${definition}
      COMMENT "Generating the operations of ${name}.ops"
      VERBATIM)
    list(APPEND outputs ${header} ${source})
    list(APPEND list_includes --include ${ARG_INCLUDE_PREFIX}${name}.h.inc)
  endforeach()
  if(ARG_LIST)
    add_custom_command(
      OUTPUT ${ARG_LIST}
      COMMAND opgen --list ${ARG_LIST} --macro ${ARG_MACRO} ${list_includes} ${ARG_DEFINITIONS}
      DEPENDS opgen ${ARG_DEFINITIONS}
      COMMENT "Generating the list of operations"
      VERBATIM)
    list(APPEND outputs ${ARG_LIST})
  endif()
  target_sources(${target} PRIVATE ${outputs})
  target_include_directories(${target} PRIVATE ${ARG_SOURCE_DIR})
endfunction()
