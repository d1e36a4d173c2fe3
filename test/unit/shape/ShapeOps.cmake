# The shape operations: shape_of and getShapeVec, broadcast, and the extent-tensor
# conversions, through their public classes.
norq_add_unit_test(NORQShapeShapeOpsTests
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShapeOpsTest.cpp
                   LIBS NORQShapeDialect)
target_include_directories(NORQShapeShapeOpsTests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
