# The textual printer's tests.
norq_add_unit_test(NORQPrinterTests
                   SOURCES ${CMAKE_CURRENT_LIST_DIR}/PrinterTest.cpp
                   LIBS NORQIR)
