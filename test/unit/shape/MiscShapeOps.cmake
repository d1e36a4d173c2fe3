# Concatenation and splitting, values paired with shapes, debug printing, and shape.any,
# shape.meet and shape.shape_eq, through their public classes.
norq_add_unit_test(NORQShapeMiscShapeOpsTests
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/MiscShapeOpsTest.cpp
                   LIBS NORQShapeDialect)
target_include_directories(NORQShapeMiscShapeOpsTests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
