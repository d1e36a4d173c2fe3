# Symbols, the function and region-branch interfaces, and the neighbouring dialects (with the
# shape dialect, for the check that every class with properties writes them in bytecode).
norq_add_unit_test(NORQDialectsTests
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/DialectsTest.cpp
                   LIBS NORQIR NORQFuncDialect NORQArithDialect NORQTensorDialect NORQUBDialect
                        NORQBufferizationInterfaces NORQShapeDialect)
