# The dialect core. The shared checks are internal to the library (hidden), so the test
# compiles them in itself.
norq_add_unit_test(NORQShapeCoreTests
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShapeCoreTest.cpp
                           ${PROJECT_SOURCE_DIR}/lib/core/SharedChecks.cpp
                   LIBS NORQShapeDialect)
target_include_directories(NORQShapeCoreTests PRIVATE ${PROJECT_SOURCE_DIR}/lib/core)
