# norq_add_ir_tests(<dir>): registers one CTest test per `.norq` file under <dir>, named
# `ir/<path relative to test/ir>`, that runs the file's RUN lines through norq-opt with
# norq-ir-test. Needs the targets norq-opt and norq-ir-test.
option(NORQ_IR_BYTECODE_ROUNDTRIP "Also send the output of every IR test through bytecode and back"
       ON)

get_filename_component(NORQ_IR_TEST_ROOT "${CMAKE_CURRENT_LIST_DIR}/../test/ir" ABSOLUTE)

function(norq_add_ir_tests dir)
  get_filename_component(dir "${dir}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  file(GLOB_RECURSE test_files CONFIGURE_DEPENDS "${dir}/*.norq")
  list(SORT test_files)
  set(flags)
  if(NORQ_IR_BYTECODE_ROUNDTRIP)
    list(APPEND flags --bytecode-roundtrip)
  endif()
  foreach(test_file IN LISTS test_files)
    file(RELATIVE_PATH name "${NORQ_IR_TEST_ROOT}" "${test_file}")
    add_test(NAME "ir/${name}" COMMAND norq-ir-test ${flags} $<TARGET_FILE:norq-opt> "${test_file}")
    set_tests_properties("ir/${name}" PROPERTIES LABELS ir TIMEOUT 300)
  endforeach()
endfunction()
