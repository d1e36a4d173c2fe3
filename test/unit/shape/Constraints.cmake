# The constraint operations, "shape.assuming_all" and "shape.assuming", through their public
# classes.
norq_add_unit_test(NORQShapeConstraintsTests
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConstraintsTest.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/AssumingAllTest.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/AssumingTest.cpp
                   LIBS NORQShapeDialect)
target_include_directories(NORQShapeConstraintsTests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
