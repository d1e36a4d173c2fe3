# The constant operations and the generated classes. The library's internal pieces (the
# shared checks, the generated-class support) are hidden, so the tests compile them in
# themselves, as they do the test-only operations of OpGenTestOps.ops.
include(${PROJECT_SOURCE_DIR}/cmake/OpGen.cmake)

norq_add_unit_test(NORQShapeConstantOpsTests
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConstantOpsTest.cpp
                   LIBS NORQShapeDialect)
target_include_directories(NORQShapeConstantOpsTests PRIVATE ${CMAKE_CURRENT_LIST_DIR})

norq_add_unit_test(NORQShapeOpGenTests
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/OpGenTest.cpp
                           ${PROJECT_SOURCE_DIR}/lib/core/SharedChecks.cpp
                           ${PROJECT_SOURCE_DIR}/lib/core/OpSupport.cpp
                   LIBS NORQShapeDialect)
target_include_directories(NORQShapeOpGenTests PRIVATE ${CMAKE_CURRENT_LIST_DIR}
                                                       ${PROJECT_SOURCE_DIR}/lib/core)
norq_generate_ops(NORQShapeOpGenTests
  HEADER_DIR ${CMAKE_CURRENT_BINARY_DIR}/opgen_test
  SOURCE_DIR ${CMAKE_CURRENT_BINARY_DIR}/opgen_test
  DEFINITIONS ${CMAKE_CURRENT_LIST_DIR}/OpGenTestOps.ops)
