# The expected-diagnostics matcher's tests.
norq_add_unit_test(NORQExpectedDiagnosticsTests
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/ExpectedDiagnosticsTest.cpp
                   LIBS NORQIR)
