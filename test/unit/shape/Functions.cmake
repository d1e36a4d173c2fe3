# Shape functions, function libraries with the "shape.lib" check, and reductions.
norq_add_unit_test(NORQShapeFunctionsTests
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/FunctionsTest.cpp
                   LIBS NORQShapeDialect)
target_include_directories(NORQShapeFunctionsTests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
