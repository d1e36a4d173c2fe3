# The norq-opt driver's output files, run in-process.
norq_add_unit_test(NORQOptTests
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/NORQOptTest.cpp
                   LIBS NORQOptMain NORQArithDialect NORQFuncDialect)
