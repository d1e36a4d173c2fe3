# The size and extent operations: arithmetic, maximum and minimum, the size casts, and the
# extent and rank queries, through their public classes.
norq_add_unit_test(NORQShapeSizeOpsTests
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/SizeOpsTest.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/ExtentQueriesTest.cpp
                   LIBS NORQShapeDialect)
target_include_directories(NORQShapeSizeOpsTests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
